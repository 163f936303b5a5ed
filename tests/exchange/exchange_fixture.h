// A main window on a real store, signed in as the demo shop of a kelvane-office
// running on loopback, with a scripted person in front of it.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/mainf.h"
#include "common/global_module.h"
#include "common/text.h"
#include "exchange/exchange_support.h"
#include "store/store.h"
#include "support/fake_ui.h"
#include "support/office_process.h"
#include "support/store_probe.h"
#include "support/temp_dir.h"

namespace kelvane::test {

// The person, who may also click while a transfer is under way: `on_bytes`
// runs at every read of a reply.
class ExchangeUi : public FakeUi {
 public:
  void SetLoadingBytes(std::int64_t bytes) override {
    FakeUi::SetLoadingBytes(bytes);
    if (on_bytes) on_bytes(bytes);
  }
  std::function<void(std::int64_t)> on_bytes;

  // With `worker_threads` set, blocking work runs on a thread of its own, as
  // in the desktop program (work that is already there runs in place), and
  // the calls that only the window's thread may make count where they came
  // from.
  bool worker_threads = false;
  int calls_off_window_thread = 0;
  const std::thread::id window_thread = std::this_thread::get_id();

  // Called as each piece of blocking work (a transfer) begins.
  std::function<void()> on_blocking_work;

  void RunBlocking(const std::function<void()>& work) override {
    if (on_blocking_work) on_blocking_work();
    if (!worker_threads || std::this_thread::get_id() != window_thread) {
      work();
      return;
    }
    std::exception_ptr failure;
    std::thread worker([&] {
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
    });
    worker.join();
    if (failure) std::rethrow_exception(failure);
  }
  MsgButton MessageBox(const std::string& caption, MsgKind kind, const std::string& text) override {
    NoteThread();
    return FakeUi::MessageBox(caption, kind, text);
  }
  void ShowLoadingPanel() override {
    NoteThread();
    FakeUi::ShowLoadingPanel();
  }
  void HideLoadingPanel() override {
    NoteThread();
    FakeUi::HideLoadingPanel();
  }
  void ProcessEvents() override {
    NoteThread();
    FakeUi::ProcessEvents();
  }

 private:
  void NoteThread() {
    if (std::this_thread::get_id() != window_thread) ++calls_off_window_thread;
  }
};

class ExchangeTest : public ::testing::Test {
 protected:
  explicit ExchangeTest(std::vector<std::string> office_args = {})
      : office_(std::make_unique<OfficeProcess>(std::move(office_args))) {
    settings_.root = dir_.path();
    dm_ = std::make_unique<TDMF>(settings_.StoreDir());
    MakeForm();
  }

  ~ExchangeTest() override {
    Timeouts().fetch_ms = 240000;
    Timeouts().other_ms = 120000;
  }

  // A window pointed at the office as it runs now (its ports change on a restart).
  void MakeForm() {
    settings_.head_http = office_->http_url();
    settings_.db_server = office_->db_server();
    settings_.ca_file = office_->ca_path().string();
    form_ = std::make_unique<Tmainf>(*dm_, ui_, settings_, *clock_);
    form_->UserId = "demo";
    form_->Company = "켈베인 데모점";
    form_->ChangeIp = "127.0.0.1";
    form_->DbServer = office_->db_server();
  }

  // The window's clock from now on (a new window on the same store).
  void UseClock(const Clock& clock) {
    clock_ = &clock;
    MakeForm();
  }

  // Restarts the office on the same database with other faults and points the
  // window at it again.
  void RestartOffice(std::vector<std::string> args) {
    office_->Restart(std::move(args));
    MakeForm();
  }

  // Ends the store as the program's end does and opens it again, as the next
  // start would; `between` runs while no store is open (another program
  // taking a table file, say).
  void ReopenStore(const std::function<void()>& between = {}) {
    form_.reset();
    dm_.reset();
    if (between) between();
    dm_ = std::make_unique<TDMF>(settings_.StoreDir());
    MakeForm();
  }

  // Drops the store as a power cut does (no orderly end), lets `set_files`
  // leave the files as the restart finds them, and opens the store again.
  void RestartAfterPowerCut(const std::function<void()>& set_files) {
    form_.reset();
    dm_->CloseWithoutEnd();
    dm_.reset();
    set_files();
    dm_ = std::make_unique<TDMF>(settings_.StoreDir());
    MakeForm();
  }

  Tmainf& form() { return *form_; }
  TDMF& dm() { return *dm_; }
  ExchangeUi& ui() { return ui_; }
  OfficeProcess& office() { return *office_; }
  const Settings& settings() const { return settings_; }

  void Exec(const std::string& sql, const std::vector<std::string>& params = {}) {
    ExecOrFail(dm(), sql, params);
  }

  // NULL shows as "<null>", so that a dump tells NULL from the empty text.
  Rows Select(const std::string& sql, const std::vector<std::string>& params = {}) {
    return SelectRows(dm(), sql, params, "<null>");
  }

  // The three tables, whole.
  Rows Dump() {
    Rows all;
    for (const char* table : {"JIBUN", "ROAD", "\"GROUP\""}) {
      Rows rows = Select(std::string("SELECT '") + (table[0] == '"' ? "GROUP" : table) +
                         "', * FROM " + table + " ORDER BY PART, CODE");
      all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
  }

  Rows SelectFromFile(const std::string& file, const std::string& sql,
                      int open_flags = SQLITE_OPEN_READONLY) {
    return SelectFromTableFile(settings_.StoreDir() / file, sql, open_flags);
  }

  // Info.log, which is kept in the Korean code page, as UTF-8.
  std::string Log() const {
    std::ifstream in(settings_.LogPath(), std::ios::binary);
    return Cp949ToUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
  }

  // How many requests of a command the office has answered (or left
  // unanswered) so far, by its request log.
  int Requests(const std::string& command) const {
    const std::string log = office_->log();
    const std::string needle = " key1=" + command + " ";
    int count = 0;
    for (std::size_t at = log.find(needle); at != std::string::npos;
         at = log.find(needle, at + 1)) {
      ++count;
    }
    return count;
  }

 private:
  TempDir dir_;
  Settings settings_;
  ExchangeUi ui_;
  std::unique_ptr<OfficeProcess> office_;
  std::unique_ptr<TDMF> dm_;
  std::unique_ptr<Tmainf> form_;
  const Clock* clock_ = &SystemClock();
};

}  // namespace kelvane::test
