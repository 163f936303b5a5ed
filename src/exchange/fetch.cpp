// "기초DB가져오기": the local lot-number (or road-name) data replaced by the
// head office's copy. The whole reply is read and checked (while the old rows
// are deleted) before the new ones are inserted, in one transaction, so a
// reply that cannot be read, or a store that fails half-way, leaves the local
// data exactly as it was. Before anything is replaced, the PC's data of the
// system is kept as a dated copy ("이전 자료 복원" puts it back); it is written
// while the head office builds its reply, a copy that fails stops the request,
// and without the copy nothing is replaced.
#include <atomic>
#include <ctime>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "app/last_exchange.h"
#include "app/mainf.h"
#include "common/global_module.h"
#include "common/text.h"
#include "exchange/exchange_support.h"
#include "exchange/fetch_reply.h"
#include "exchange/row_inserter.h"
#include "net/envelope.h"
#include "platform/file_system.h"
#include "store/kept_copies.h"
#include "zones/zone_ops.h"

namespace kelvane {

namespace {

struct FetchKind {
  AddressSystem system;
  const CopyKind* copy;
  const char* caption;
  const char* command;
  const char* delete_table_sql;
  const char* group_part;
  const char* zone_tag;    // followed by the statement
  const char* detail_tag;  // followed by the statement when detail_tag_with_sql
  bool detail_tag_with_sql;
  Grid Tmainf::*group_grid;
  Grid Tmainf::*master_grid;
  Grid Tmainf::*detail_grid;
  void (Tmainf::*load_master)();
  void (Tmainf::*load_groups)();
};

constexpr FetchKind kJibunFetch{AddressSystem::Jibun,
                                &kJibunCopy,
                                "지번DB가져오기",
                                "zoneaddresslist",
                                "DELETE FROM JIBUN",
                                "JUSO",
                                "InsertJibunM:",
                                "InsertJibunD: ",
                                false,
                                &Tmainf::grd_group1,
                                &Tmainf::grd_jibun_master,
                                &Tmainf::grd_jibun_detail,
                                &Tmainf::LoadJibunMaster,
                                &Tmainf::LoadGroup1};

constexpr FetchKind kRoadFetch{AddressSystem::Road,
                               &kRoadCopy,
                               "도로DB가져오기",
                               "kelvanelist",
                               "DELETE FROM ROAD",
                               "ROAD",
                               "SaveRoad:",
                               "InsertRoadD:",
                               true,
                               &Tmainf::grd_group2,
                               &Tmainf::grd_road_master,
                               &Tmainf::grd_road_detail,
                               &Tmainf::LoadRoadMaster,
                               &Tmainf::LoadGroup2};

constexpr const char* kGroupTag = "InsertGroup1:";
constexpr const char* kNothingOnServer = "서버에 등록된 자료가 없습니다.";
// The operator was told the data would be replaced; a reply that cannot be
// used must not look like a fetch that went through.
constexpr const char* kNotReplaced =
    "서버 자료를 가져오지 못했습니다. 현재 PC의 자료는 그대로 유지됩니다.";
constexpr const char* kStopped =
    "서버 자료 가져오기를 취소했습니다. 현재 PC의 자료는 그대로 유지됩니다.";
// Without a copy of the PC's data there would be no way back from a wrong
// fetch: the reply is not used then.
constexpr const char* kNoCopy =
    "현재 PC 자료의 사본을 만들지 못해 서버 자료를 가져오지 않았습니다. 현재 PC의 자료는 "
    "그대로 유지됩니다.";
constexpr const char* kNoCopyDiskFull =
    "디스크 공간이 부족하여 현재 PC 자료의 사본을 만들지 못했습니다. 서버 자료를 가져오지 "
    "않았으며 현재 PC의 자료는 그대로 유지됩니다.\n디스크 공간을 확보한 뒤 다시 시도해 "
    "주십시오.";
constexpr const char* kNotReplacedDiskFull =
    "디스크 공간이 부족하여 서버 자료를 가져오지 못했습니다. 현재 PC의 자료는 그대로 "
    "유지됩니다.\n디스크 공간을 확보한 뒤 다시 시도해 주십시오.";

// The copy of the PC's data could not be made; nothing was replaced.
class CopyNotMade : public std::runtime_error {
 public:
  CopyNotMade(const std::string& why, bool disk_full)
      : std::runtime_error(why), disk_full_(disk_full) {}
  bool DiskFull() const { return disk_full_; }

 private:
  bool disk_full_;
};

// Writes the dated copy of the PC's data on a thread of its own while the
// head office is asked: the copy reads the store and writes a file, the
// request only waits on the network, so the copy costs the operator no time
// where the head office takes longer to answer. The thread holds the store
// as OffGuiThread's work does; nothing else reaches the store during an
// exchange.
class CopyWhileAsking {
 public:
  CopyWhileAsking(Tmainf& form, const CopyKind& kind)
      : form_(form), thread_([this, &kind, now = form.clock.Now()] { Copy(kind, now); }) {}
  CopyWhileAsking(const CopyWhileAsking&) = delete;
  CopyWhileAsking& operator=(const CopyWhileAsking&) = delete;
  // Only reached when the request itself threw: the copy is short, and the
  // thread must not outlive what it writes to.
  ~CopyWhileAsking() {
    if (thread_.joinable()) thread_.join();
  }

  // Set once the copy has failed: the reply is of no use then, and the
  // request can stop.
  const std::atomic<bool>* Failed() const { return &failed_; }

  // The copy, once made or failed; the window keeps painting meanwhile.
  const CopyResult& Wait() {
    form_.ui.RunBlocking([this] { thread_.join(); });
    return result_;
  }

 private:
  void Copy(const CopyKind& kind, std::time_t now) {
    const std::lock_guard<std::mutex> lock(form_.dm.WorkerLock());
    try {
      result_ = MakeKeptCopy(form_.dm, kind, now);
    } catch (const std::exception& error) {
      result_ = CopyResult{};
      result_.error = error.what();
    }
    if (!result_.made) failed_ = true;
  }

  Tmainf& form_;
  CopyResult result_;
  std::atomic<bool> failed_{false};
  std::thread thread_;
};

// Inserts each row as the reply is walked, straight from the received bytes:
// no second copy of the account is ever held.
class InsertingSink : public FetchRowSink {
 public:
  InsertingSink(Tmainf& form, const FetchKind& kind)
      : form_(form),
        kind_(kind),
        zone_sql_(ZoneInsertSql(kind.system)),
        detail_sql_(DetailInsertSql(kind.system)),
        group_sql_(GroupInsertSql(kind.system)),
        zones_(form.dm, zone_sql_, kind.zone_tag + zone_sql_),
        details_(form.dm, detail_sql_,
                 kind.detail_tag_with_sql ? kind.detail_tag + detail_sql_ : kind.detail_tag),
        groups_(form.dm, group_sql_, kGroupTag + group_sql_) {}

  void Zone(const FetchedValues<6>& values) override { zones_.Insert(values); }
  void Detail(const FetchedValues<7>& values) override { details_.Insert(values); }
  void Group(const FetchedValues<2>& values) override { groups_.Insert(values); }
  void Skipped(const SkippedRow& skipped) override {
    const char* tag = skipped.list == "rows"          ? kind_.zone_tag
                      : skipped.list == "rows_detail" ? kind_.detail_tag
                                                      : kGroupTag;
    form_.WriteLog(std::string(tag) + skipped.list + "[" + std::to_string(skipped.index) +
                   "] skipped: " + skipped.reason);
  }

 private:
  Tmainf& form_;
  const FetchKind& kind_;
  const std::string zone_sql_;
  const std::string detail_sql_;
  const std::string group_sql_;
  RowInserter zones_;
  RowInserter details_;
  RowInserter groups_;
};

// The reply's check (ReadFetchHead), on a thread of its own while the store
// deletes the rows the reply is to replace: the check only reads the
// received bytes and the deletion only the store, so neither waits for the
// other. Without a thread to be had, the check runs where it is asked for.
class ReplyCheck {
 public:
  explicit ReplyCheck(ReplyStream& reply) : reply_(reply) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      Run();
    }
  }
  ReplyCheck(const ReplyCheck&) = delete;
  ReplyCheck& operator=(const ReplyCheck&) = delete;
  ~ReplyCheck() {
    if (thread_.joinable()) thread_.join();
  }

  // The head of the checked reply; throws as ReadFetchHead does.
  FetchHead Head() {
    if (thread_.joinable()) thread_.join();
    if (failure_) std::rethrow_exception(failure_);
    return head_;
  }

 private:
  void Run() {
    try {
      head_ = ReadFetchHead(reply_);
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  ReplyStream& reply_;
  FetchHead head_;
  std::exception_ptr failure_;
  std::thread thread_;
};

// Checks the whole reply and, when it replaces the local data, deletes the
// address system's rows and inserts the reply's, all in one transaction. The
// deletion runs beside the check, inside the transaction: a reply that
// cannot be read (it throws ReplyError) or has nothing to replace rolls the
// deletion back, and nothing is inserted before the whole reply has passed.
// Nothing changes when the transaction cannot begin, a deletion fails, the
// disk fails in the middle or the commit fails; then it throws StoreError,
// with SQLite's code of the disk's fault when there was one. Rows the table
// refuses are skipped and logged.
FetchHead ReplaceLocalData(Tmainf& form, const FetchKind& kind, ReplyStream& reply,
                           const std::function<void(const ReplyError&)>& unreadable) {
  // Every page of the table changes: a large cache would only hold them twice.
  TDMF::SmallCache small_cache(form.dm);
  // The zone table and the group table are two files: a kill must not keep
  // one of them replaced and the other not.
  TDMF::Transaction transaction(form.dm, TDMF::Span::kSeveralTables);
  Query query(form.dm);
  std::optional<StoreError> failed;
  const auto fail = [&](const char* what) {
    return StoreError(std::string("fetch: ") + what, transaction.FaultCode());
  };
  // Declared after the transaction, so joined before it ends, whichever way.
  ReplyCheck check(reply);
  if (!form.ExecQuery(query, kind.delete_table_sql, "DeleteJibun: ")) {
    failed = fail("delete failed");
  } else if (!form.ExecQuery(query, "DELETE FROM \"GROUP\" WHERE PART = ?",
                             "DeleteRoad: ", {kind.group_part})) {
    failed = fail("group delete failed");
  }
  // A reply that cannot be read is told as such, whatever the store did.
  const FetchHead head = [&] {
    try {
      return check.Head();
    } catch (const ReplyError& error) {
      unreadable(error);
      throw;
    }
  }();
  if (!head.replace) return head;
  if (failed) throw *failed;
  {
    InsertingSink sink(form, kind);
    WalkFetchRows(reply, head, kind.system, sink);
  }
  if (!transaction.Commit()) throw fail("commit failed");
  return head;
}

// Asks the head office and, when it has data, replaces the local rows. False
// when the data was not replaced for a reason nobody has told the operator
// yet; a failed transfer has been reported by the client, an empty account by
// its own message. Throws for a reply that cannot be read, and StoreError for
// a store that could not take it.
bool FetchAndReplace(Tmainf& form, const FetchKind& kind) {
  TWebPost& post = form.WebPost_Server();
  PrepareRequest(post, form.settings, kind.command, {{"param4", form.UserId}}, {}, form.clock);
  post.Operation = kind.caption;
  post.TimeOut = Timeouts().fetch_ms;
  CopyWhileAsking copying(form, *kind.copy);
  // A copy that fails stops the request: the operator hears of it at once,
  // not after a reply that would not be used.
  struct StopWith {
    TWebPost& post;
    StopWith(TWebPost& p, const std::atomic<bool>* flag) : post(p) { post.Stop = flag; }
    ~StopWith() { post.Stop = nullptr; }
  };
  bool posted = false;
  {
    const StopWith stop(post, copying.Failed());
    posted = PostShowingBytes(post, form.ui);
  }
  const CopyResult& copy = copying.Wait();
  if (!copy.made) throw CopyNotMade(copy.error, copy.disk_full);
  form.WriteLog("ReceiveBaseDb: the PC's data kept in " + PathToUtf8(copy.file.filename()));
  // A failed post has been reported by the client itself.
  if (!posted) {
    if (post.LastCancelled()) throw OperationStopped();
    return post.LastFailureReported();
  }
  std::int64_t results = 0;
  bool replace = false;
  OffGuiThread(
      form.ui, form.dm,
      [&] {
        // The reply is read where it was received and let go here, whatever
        // happens to it: the grids that are refilled next need the memory more
        // than anyone needs these bytes.
        const std::size_t size = post.ReplyText.size();
        ReplyStream reply(std::exchange(post.ReplyText, std::string()));
        const FetchHead head = ReplaceLocalData(form, kind, reply, [&](const ReplyError& error) {
          LogUnreadableReply(post, size, error.what());
        });
        results = head.results;
        replace = head.replace;
      },
      form.CancelFlag());
  if (replace) NoteLastExchange(form.settings, ExchangeKind::Fetched, form.clock);
  if (!replace) {
    if (results == 0 || results == 1) {
      ShowMessageBox(form.ui, kind.caption, MsgKind::Information, kNothingOnServer);
    }
  }
  return true;
}

void ReceiveBaseDb(Tmainf& form, const FetchKind& kind) {
  bool not_replaced = false;
  bool stopped = false;
  bool disk_full = false;
  bool no_copy = false;
  try {
    ClearGrid(form.*kind.group_grid);
    ClearGrid(form.*kind.master_grid);
    ClearGrid(form.*kind.detail_grid);
    LoadingPanelScope panel(form);
    not_replaced = !FetchAndReplace(form, kind);
  } catch (const OperationStopped&) {
    // Whatever the store had begun was rolled back on the way out.
    form.WriteLog("ReceiveBaseDb: stopped by the operator");
    stopped = true;
  } catch (const CopyNotMade& error) {
    form.WriteLog(std::string("ReceiveBaseDb: no copy of the PC's data could be made: ") +
                  error.what());
    no_copy = true;
    disk_full = error.DiskFull();
  } catch (const StoreError& error) {
    form.WriteLog(std::string("ReceiveBaseDb: ") + error.what());
    not_replaced = true;
    disk_full = error.DiskFull();
  } catch (const std::exception&) {
    // A reply that cannot be read, or a store that cannot begin the
    // replacement: the local data is as it was.
    not_replaced = true;
  }
  // The grids show the tables whatever happened above.
  try {
    (form.*kind.load_master)();
    (form.*kind.load_groups)();
  } catch (const std::exception&) {
  }
  if (no_copy) {
    ShowMessageBox(form.ui, kind.caption, MsgKind::Warning, disk_full ? kNoCopyDiskFull : kNoCopy);
  } else if (stopped) {
    ShowMessageBox(form.ui, kind.caption, MsgKind::Information, kStopped);
  } else if (not_replaced) {
    ShowMessageBox(form.ui, kind.caption, MsgKind::Warning,
                   disk_full ? kNotReplacedDiskFull : kNotReplaced);
  }
}

// The question before a fetch says what on this PC the server's copy replaces.
std::string ReplaceQuestion(Tmainf& form, const FetchKind& kind) {
  const std::string table = kind.system == AddressSystem::Jibun ? "JIBUN" : "ROAD";
  const std::string zone_part = kind.system == AddressSystem::Jibun ? "JUSO" : "ROAD";
  const std::int64_t zones = CountRows(form.dm, "SELECT COUNT(*) FROM " + table + " WHERE PART = ?",
                                       {zone_part}, "CountRows: ");
  const std::int64_t details = CountRows(
      form.dm, "SELECT COUNT(*) FROM " + table + " WHERE PART <> ?", {zone_part}, "CountRows: ");
  const std::int64_t groups = CountRows(form.dm, "SELECT COUNT(*) FROM \"GROUP\" WHERE PART = ?",
                                        {kind.group_part}, "CountRows: ");
  return "예를 클릭하면 현재 등록된 자료가 서버자료로 대체 됩니다.\n이 PC의 구역 " +
         CountText(zones) + ", 상세주소 " + CountText(details) + ", 그룹 " + CountText(groups) +
         "이 지워지고 서버 자료로 바뀝니다.";
}

void ReceiveButton(Tmainf& form, const FetchKind& kind) {
  Tmainf::ExchangeScope exchange(form);
  if (!exchange.acquired()) return;
  try {
    if (Trim(form.UserId).empty()) return;
    // Assignments not yet saved would go with the rest; the operator may
    // still stay and save them first.
    if (!form.SettleUnsavedGroups()) return;
    if (form.ui.AskDestructive(kind.caption, ReplaceQuestion(form, kind)) != MsgButton::Ok) return;
    ReceiveBaseDb(form, kind);
  } catch (const std::exception&) {
  }
}

}  // namespace

void Tmainf::btn_receive_jibunClick() { ReceiveButton(*this, kJibunFetch); }

void Tmainf::btn_receive_roadClick() { ReceiveButton(*this, kRoadFetch); }

void Tmainf::ReceiveJibunDB() {
  ExchangeScope exchange(*this);
  if (exchange.acquired()) ReceiveBaseDb(*this, kJibunFetch);
}

void Tmainf::ReceiveRoadDB() {
  ExchangeScope exchange(*this);
  if (exchange.acquired()) ReceiveBaseDb(*this, kRoadFetch);
}

}  // namespace kelvane
