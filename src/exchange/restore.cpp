// "이전 자료 복원": one of the copies that a fetch (or an earlier restore)
// kept of an address system's data put back in its place. The copy is read
// and checked whole first; then what it replaces is kept as a copy of its
// own, so that a wrong restore can be undone the same way; then the system's
// rows are replaced in one transaction, so that a failure anywhere leaves the
// PC's data exactly as it was.
#include <exception>
#include <string>

#include "app/mainf.h"
#include "common/global_module.h"
#include "exchange/exchange_support.h"
#include "platform/file_system.h"
#include "store/tables.h"
#include "zones/zone_ops.h"

namespace kelvane {
namespace {

constexpr const char* kCaption = "이전 자료 복원";
constexpr const char* kUnchanged = "현재 PC의 자료는 그대로 유지됩니다.";
constexpr const char* kDiskFull = "디스크 공간이 부족하여 ";

std::string CountsText(const RowCounts& counts) {
  return "구역 " + std::to_string(counts.zones) + ", 상세 " + std::to_string(counts.details) +
         ", 그룹 " + std::to_string(counts.groups);
}

// What stopped a restore before anything changed.
struct Refused {
  enum class Why { kNone, kDamaged, kNoCopy, kStore } why = Why::kNone;
  std::string detail;
  bool disk_full = false;
};

// Copies the rows of `table` on the scratch connection into the live table
// of the same name. Throws StoreError at the first row that does not go in:
// the caller's transaction then takes back every row before it.
void CopyRows(TDMF& store, sqlite3* scratch, const TableDef& table) {
  const std::string fields = FieldList(table);
  std::string marks;
  for (std::size_t i = 0; i < table.fields.size(); ++i) marks += i == 0 ? "?" : ", ?";
  SqliteStmt rows = Prepare(scratch, "SELECT " + fields + " FROM main." +
                                         QuoteIdentifier(table.name) + " ORDER BY rowid");
  SqliteStmt insert = Prepare(store.Connection(), "INSERT INTO " + QuoteIdentifier(table.name) +
                                                      " (" + fields + ") VALUES (" + marks + ")");
  const auto fail = [&](const char* what) {
    const int code = sqlite3_extended_errcode(store.Connection());
    throw StoreError(std::string("restore: ") + what + " " + std::string(table.name) + ": " +
                         sqlite3_errmsg(store.Connection()),
                     IsStoreFault(code) ? code : 0);
  };
  if (!rows || !insert) fail("cannot prepare the rows of");
  const int columns = static_cast<int>(table.fields.size());
  int rc;
  while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
    sqlite3_reset(insert.get());
    for (int i = 0; i < columns; ++i) {
      if (sqlite3_column_type(rows.get(), i) == SQLITE_NULL) {
        sqlite3_bind_null(insert.get(), i + 1);
      } else {
        sqlite3_bind_text64(insert.get(), i + 1,
                            reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), i)),
                            static_cast<sqlite3_uint64>(sqlite3_column_bytes(rows.get(), i)),
                            SQLITE_TRANSIENT, SQLITE_UTF8);
      }
    }
    if (sqlite3_step(insert.get()) != SQLITE_DONE) fail("cannot insert into");
  }
  if (rc != SQLITE_DONE) throw StoreError("restore: cannot read the copy's rows");
}

// The system's rows replaced by the checked copy's, in one transaction over
// the zone table's file and the group table's.
void ReplaceWithCopy(Tmainf& form, const CopyKind& kind, const CheckedCopy& copy) {
  const TableDef* zone_def = nullptr;
  for (const TableDef& def : StoreTables()) {
    if (def.name == kind.table) zone_def = &def;
  }
  TDMF::SmallCache small_cache(form.dm);
  TDMF::Transaction transaction(form.dm, TDMF::Span::kSeveralTables);
  Query query(form.dm);
  const auto fail = [&](const char* what) {
    throw StoreError(std::string("restore: ") + what, transaction.FaultCode());
  };
  if (!form.ExecQuery(query, "DELETE FROM " + QuoteIdentifier(kind.table), "RestoreCopy: ")) {
    fail("delete failed");
  }
  if (!form.ExecQuery(query, "DELETE FROM \"GROUP\" WHERE PART = ?",
                      "RestoreCopy: ", {std::string(kind.zone_part)})) {
    fail("group delete failed");
  }
  CopyRows(form.dm, copy.rows.get(), *zone_def);
  CopyRows(form.dm, copy.group_rows.get(), StoreTables()[2]);
  if (!transaction.Commit()) fail("commit failed");
}

}  // namespace

std::vector<KeptCopy> Tmainf::KeptCopies() const { return ListKeptCopies(dm.Folder()); }

void Tmainf::RestoreKeptCopy(const KeptCopy& copy) {
  ExchangeScope exchange(*this);
  if (!exchange.acquired()) return;
  try {
    if (copy.kind == nullptr) return;
    const CopyKind& kind = *copy.kind;
    const std::string label = std::string(kind.label);
    if (!copy.readable) {
      ShowMessageBox(ui, kCaption, MsgKind::Warning,
                     "선택한 사본(" + copy.when + ", " + label +
                         ")은 손상되었거나 이 프로그램이 만든 사본이 아니어서 복원할 수 "
                         "없습니다. " +
                         kUnchanged);
      return;
    }
    if (ui.AskDestructive(kCaption, copy.when + "에 보관한 " + label + " 자료(" +
                                        CountsText(copy.counts) + ")로 현재 PC의 " + label +
                                        " 자료를 모두 대체합니다.\n대체되는 현재 자료는 사본으로 "
                                        "보관됩니다.\n복원하시겠습니까?") != MsgButton::Ok) {
      return;
    }
    Refused refused;
    RowCounts restored;
    {
      LoadingPanelScope panel(*this);
      OffGuiThread(ui, dm, [&] {
        CheckedCopy checked = ReadKeptCopy(copy);
        if (!checked.rows) {
          refused = {Refused::Why::kDamaged, checked.error, false};
          return;
        }
        const CopyResult kept = MakeKeptCopy(dm, kind, clock.Now());
        if (!kept.made) {
          refused = {Refused::Why::kNoCopy, kept.error, kept.disk_full};
          return;
        }
        try {
          ReplaceWithCopy(*this, kind, checked);
          restored = checked.counts;
        } catch (const StoreError& error) {
          refused = {Refused::Why::kStore, error.what(), error.DiskFull()};
        }
      });
    }
    try {
      if (&kind == &kJibunCopy) {
        LoadGroup1();
        LoadJibunMaster();
      } else {
        LoadGroup2();
        LoadRoadMaster();
      }
    } catch (const std::exception&) {
    }
    const std::string full = refused.disk_full ? kDiskFull : "";
    switch (refused.why) {
      case Refused::Why::kNone:
        WriteLog("RestoreCopy: " + PathToUtf8(copy.file.filename()) + " restored");
        ShowMessageBox(ui, kCaption, MsgKind::Information,
                       copy.when + "에 보관한 " + label + " 자료를 복원했습니다.\n" +
                           CountsText(restored) + "\n복원 전의 자료는 사본으로 보관했습니다.");
        return;
      case Refused::Why::kDamaged:
        WriteLog("RestoreCopy: " + PathToUtf8(copy.file.filename()) +
                 " refused: " + refused.detail);
        ShowMessageBox(ui, kCaption, MsgKind::Warning,
                       "선택한 사본(" + copy.when + ", " + label +
                           ")은 손상되어 복원할 수 없습니다. " + kUnchanged);
        return;
      case Refused::Why::kNoCopy:
        WriteLog("RestoreCopy: no copy of the PC's data could be made: " + refused.detail);
        ShowMessageBox(
            ui, kCaption, MsgKind::Warning,
            full + "현재 PC 자료의 사본을 만들지 못해 복원하지 않았습니다. " + kUnchanged);
        return;
      case Refused::Why::kStore:
        WriteLog("RestoreCopy: " + refused.detail);
        ShowMessageBox(ui, kCaption, MsgKind::Warning, full + "복원하지 못했습니다. " + kUnchanged);
        return;
    }
  } catch (const std::exception& error) {
    WriteLog(std::string("RestoreCopy: ") + error.what());
    ShowMessageBox(ui, kCaption, MsgKind::Warning,
                   std::string("복원하지 못했습니다. ") + kUnchanged);
  }
}

}  // namespace kelvane
