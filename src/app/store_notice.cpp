/*
 * Turns the store's record of what went wrong into Korean text for the operator and shows it in a
 * warning box. At the start, each entry of Troubles() becomes one bullet, built from the table's
 * name, the state of its file and the origin of its rows, and the files an earlier run left behind
 * follow. At the end, the store is closed first and Unsaved() is read afterwards. The text
 * builders only read the store and return an empty string when there is nothing to tell, which the
 * two showing functions take as "no box".
 */
#include "app/store_notice.h"

#include "app/mainf.h"
#include "common/global_module.h"

namespace kelvane {

namespace {

using Trouble = TDMF::TableTrouble;

// The table as the operator knows it.
std::string TableWords(const std::string& table) {
  // The table's internal name is matched exactly. Any other name is shown as it is with the same
  // ending, so a new table still gets a readable bullet before it has words of its own here.
  if (table == "JIBUN") return "지번주소 자료";
  if (table == "ROAD") return "도로명주소 자료";
  if (table == "GROUP") return "주소 그룹 자료";
  return table + " 자료";
}

std::string FileName(const std::filesystem::path& path) { return path.filename().string(); }

// What is wrong with the table file.
std::string FileWords(const Trouble& t) {
  const std::string bin = t.table + ".bin";
  switch (t.problem) {
    case Trouble::FileProblem::kBusy:
      return bin + " 파일을 다른 프로그램이 사용하고 있어 열 수 없습니다.";
    case Trouble::FileProblem::kDamaged:
      // A damaged file has three endings, tested in this order: it was moved aside and its new
      // name is told, it could not be moved because the folder is not writable, or it could not be
      // moved although the folder is writable.
      if (!t.moved_aside.empty()) {
        return bin + " 파일이 손상되었거나 이 프로그램이 만든 파일이 아니어서 " +
               FileName(t.moved_aside) + " 이름으로 옮겨 두었습니다.";
      }
      if (!t.folder_writable) {
        return bin + " 파일을 열 수 없고, 폴더에 쓸 수 없어 옮겨 둘 수도 없습니다.";
      }
      return bin + " 파일이 손상되었는데 옮겨 둘 수 없습니다.";
    case Trouble::FileProblem::kMissing:
      return bin + " 파일이 없습니다.";
    case Trouble::FileProblem::kCannotMake:
      if (!t.folder_writable) return bin + " 파일이 없고, 폴더에 쓸 수 없어 새로 만들 수 없습니다.";
      return bin + " 파일이 없고, 새로 만들 수 없습니다.";
    case Trouble::FileProblem::kCannotOpen:
      return bin + " 파일을 새로 만들었지만 열 수 없습니다.";
    case Trouble::FileProblem::kUnreadable:
      return bin + " 파일을 열거나 읽을 수 없습니다(접근 권한이 없거나, 다른 프로그램이 쓰고 " +
             "있거나, 디스크 오류). 파일은 그대로 두었습니다.";
    case Trouble::FileProblem::kReadOnly:
      return bin + " 파일은 읽을 수만 있고 쓸 수 없습니다(읽기 전용 파일).";
  }
  // Reached only by a value without a case above; it keeps the sentence complete if the
  // enumeration grows.
  return bin + " 파일을 사용할 수 없습니다.";
}

// Where the rows of this run come from.
std::string RowsWords(const Trouble& t) {
  const std::string sql = t.table + ".sql";
  if (t.source == Trouble::Source::kFile) return "파일의 자료를 불러왔습니다.";
  if (t.source == Trouble::Source::kScript) {
    std::string words = "지난번 정상 종료 때 저장한 사본(" + sql + ")에서 자료를 불러왔습니다.";
    // The script copy dates from the last orderly end, so edits made after it can exist only in
    // the damaged file. The hint is added only when that file was really moved aside and so can be
    // looked into.
    if (t.problem == Trouble::FileProblem::kDamaged && !t.moved_aside.empty()) {
      words += " 그 뒤에 바꾼 내용은 옮겨 둔 파일에만 남아 있을 수 있습니다.";
    }
    return words;
  }
  // From here on no rows were loaded. The text tells apart a copy that does not exist, one that
  // was unreadable and moved aside, and one that was unreadable and stayed where it is.
  if (!t.script_present) return "사본(" + sql + ")도 없어 빈 목록으로 시작합니다.";
  if (!t.script_moved_aside.empty()) {
    return "사본(" + sql + ")도 읽을 수 없어 " + FileName(t.script_moved_aside) +
           " 이름으로 옮겨 두고 빈 목록으로 시작합니다.";
  }
  return "사본(" + sql + ")도 읽을 수 없어 빈 목록으로 시작합니다.";
}

// What an earlier run that did not end in order left, and where it is now.
std::string LeftBehindText(const TDMF& dm) {
  std::string text;
  for (const TDMF::LeftFile& left : dm.LeftBehind()) {
    // Each entry starts with a line break, so the result can be appended directly after the folder
    // line or the trouble list. The path is given in full here, while the trouble bullets name
    // files without their folder.
    text += "\n· " + TableWords(left.table) +
            ": 지난번 실행이 정상적으로 끝나지 않아 자료 파일에 저장하지 못한 변경 내용을 다음 " +
            "파일에 따로 보관했습니다.\n  " + left.file.string();
  }
  if (!text.empty()) text += "\n\n보관한 파일은 지우지 말고 본사로 문의바랍니다.";
  return text;
}

}  // namespace

std::string StoreTroublesText(const TDMF& dm) {
  const auto& troubles = dm.Troubles();
  const std::string left = LeftBehindText(dm);
  if (troubles.empty() && left.empty()) return {};
  // The headline depends on troubles alone. When every table opened well and only files of an
  // earlier run remain, the milder sentence is used, and the loop below adds nothing.
  std::string text = troubles.empty() ? "지난번 실행에서 저장하지 못한 기초DB 변경 내용이 있습니다."
                                      : "기초DB 자료를 제대로 열지 못했습니다.";
  text += "\n자료 폴더: " + dm.Folder().string() + "\n";
  bool unkept = false;
  bool set_aside = false;
  for (const Trouble& t : troubles) {
    // For ROAD with a missing file and rows from the script, the bullet reads "도로명주소 자료", then
    // that ROAD.bin is missing, then that the rows came from ROAD.sql.
    text += "\n· " + TableWords(t.table) + ": " + FileWords(t) + " " + RowsWords(t);
    if (!t.kept && !t.side_file.empty()) {
      text += " 이번 실행에서 바꾸는 내용은 이 파일에 저장되지 않고, 바꿀 때마다 " +
              FileName(t.side_file) + " 파일에 따로 보관합니다.";
    } else if (!t.kept) {
      text += " 이번 실행에서 바꾸는 내용은 이 파일에 저장되지 않습니다.";
    }
    // Both flags collect over all tables, so the advice below appears once however many tables
    // need it.
    unkept = unkept || !t.kept;
    set_aside = set_aside || t.source == Trouble::Source::kNone || !t.moved_aside.empty();
  }
  if (!troubles.empty()) text += "\n";
  if (unkept) {
    text +=
        "\n바꾼 내용은 프로그램을 닫을 때 따로 보관하고 알려 드립니다. 프로그램을 닫고, 다른 "
        "프로그램이 위 폴더의 파일을 쓰고 있지 않은지, 폴더와 파일에 쓸 수 있는지(읽기 전용이 "
        "아닌지) 확인한 뒤 다시 시작해 주십시오.";
  }
  if (set_aside) {
    text += "\n옮겨 둔 파일은 지우지 말고 본사로 문의바랍니다.";
  }
  return text + left;
}

std::string UnsavedChangesText(const TDMF& dm) {
  const auto& unsaved = dm.Unsaved();
  if (unsaved.empty()) return {};
  std::string text =
      "이번에 바꾼 기초DB 자료 일부를 자료 파일에 저장하지 못했습니다.\n자료 폴더: " +
      dm.Folder().string() + "\n";
  bool lost = false;
  for (const TDMF::UnsavedTable& table : unsaved) {
    text += "\n· " + TableWords(table.table) + ": ";
    if (table.rescued.empty()) {
      text += "바꾼 내용을 보관할 파일도 만들 수 없어 이번에 바꾼 내용은 남지 않습니다.";
      // One table without a rescue file is enough to choose the closing sentence that asks for the
      // folder to be checked.
      lost = true;
    } else {
      text += "바꾼 내용을 다음 파일에 따로 보관했습니다.\n  " + table.rescued.string();
    }
  }
  text += "\n\n";
  text += lost ? "폴더에 쓸 수 있는지 확인해 주십시오. 본사로 문의바랍니다."
               : "보관한 파일은 지우지 말고 본사로 문의바랍니다.";
  return text;
}

void TellStoreTroubles(const TDMF& dm, Ui& ui) {
  const std::string text = StoreTroublesText(dm);
  if (!text.empty()) ShowMessageBox(ui, Tmainf::kCaption, MsgKind::Warning, text);
}

void CloseStore(TDMF& dm, Ui& ui) {
  // The order matters: the text must describe what the store could not write while closing, so
  // Unsaved() is read only after this call. The object itself has to stay alive until the box is
  // closed.
  dm.DataModuleDestroy();
  const std::string text = UnsavedChangesText(dm);
  if (!text.empty()) ShowMessageBox(ui, Tmainf::kCaption, MsgKind::Warning, text);
}

}  // namespace kelvane
