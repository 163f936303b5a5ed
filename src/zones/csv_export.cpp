// "엑셀문서변환": the details of the zone on screen written to a CSV file.
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/mainf.h"
#include "common/global_module.h"
#include "common/text.h"
#include "zones/csv.h"

namespace kelvane {

namespace {

constexpr const char* kExportCaption = "엑셀/문서";

// The folder the file name is proposed in: the program's root folder
// (C:\Toran on Windows), with the system's separator at its end.
std::string ProposedFolder(const Settings& settings) {
  return PathToUtf8((settings.root / "").make_preferred());
}

// An existing file (not a folder) under that name, which a write replaces.
bool IsReplaceableFile(const std::string& file) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(PathFromUtf8(file), error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool ConfirmReplace(Ui& ui, const std::string& file) {
  return ui.AskDestructive(kExportCaption, file + " 파일이 이미 있습니다.\n바꾸시겠습니까?") ==
         MsgButton::Ok;
}

std::string WriteFailureText(const FileWriteFailure& failure, const std::string& file) {
  if (failure.held_elsewhere) {
    return "파일이 다른 프로그램(엑셀 등)에서 열려 있어 저장하지 못했습니다.\n" + file +
           "\n그 프로그램에서 파일을 닫은 뒤 다시 변환해 주십시오.";
  }
  if (failure.disk_full) return "디스크 공간이 부족하여 파일을 저장하지 못했습니다.\n" + file;
  return "파일을 저장하지 못했습니다.\n" + file + "\n" + failure.error;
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
    // The dialog asks about no file, since the name written may not be the
    // name chosen; the file that is about to be replaced is asked about here,
    // once, under the name it has. Cancel writes nothing and shows nothing.
    if (IsReplaceableFile(file) && !ConfirmReplace(ui, file)) return;
    FileWriteFailure failure;
    if (!WriteFileReplacing(PathFromUtf8(file), GridToCsv(details), failure)) {
      // The old file, if any, is as it was; the log keeps the system's words.
      WriteLog("ExcelJibun: " + file + ": " + failure.error);
      ShowMessageBox(ui, kExportCaption, MsgKind::Warning, WriteFailureText(failure, file));
      return;
    }
    ShowMessageBox(ui, kExportCaption, MsgKind::Information, "변환 작업이 완료 되었습니다.");
  } catch (const std::exception&) {
  }
}

}  // namespace kelvane
