// "엑셀문서변환": the details of the zone on screen written to a CSV file.
#include <exception>
#include <string>

#include "app/mainf.h"
#include "common/global_module.h"
#include "common/text.h"
#include "zones/csv.h"

namespace kelvane {

namespace {

// The folder the file name is proposed in: the program's root folder
// (C:\Toran on Windows), with the system's separator at its end.
std::string ProposedFolder(const Settings& settings) {
  return PathToUtf8((settings.root / "").make_preferred());
}

}  // namespace

void Tmainf::btn_excel_jibunClick() {
  if (ExchangeRunning()) return;
  try {
    const Grid& details = grd_jibun_detail;
    if (Trim(details.Cell(details.FirstDataRow(), jibun_detail_col::kPart)).empty()) return;
    const Grid& zones = grd_jibun_master;
    const int zone = zones.CurrentRow();
    const std::string place = Trim(Trim(zones.Cell(zone, jibun_master_col::kDong)) + " " +
                                   Trim(zones.Cell(zone, jibun_master_col::kRi)));
    const std::optional<std::string> chosen =
        ui.SaveFileDialog(ProposedFolder(settings) + place + ".csv");
    if (!chosen) return;
    const std::string file = CsvFileName(*chosen);
    std::string error;
    if (!WriteFileReplacing(PathFromUtf8(file), GridToCsv(details), &error)) {
      // Nothing is shown, as before; the log keeps why the file is missing.
      WriteLog("ExcelJibun: " + file + ": " + error);
      return;
    }
    ShowMessageBox(ui, "엑셀/문서", MsgKind::Information, "변환 작업이 완료 되었습니다.");
  } catch (const std::exception&) {
  }
}

}  // namespace kelvane
