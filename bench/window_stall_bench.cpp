// The exchanges as the window sees them: the real main window, offscreen,
// signed in to a kelvane-office, through a fetch and a save of 200,000 detail
// addresses and the download of a zone of 10,000 addresses. Each reports the
// longest time the GUI thread's event loop did not turn (longest_stall_ms):
// while it does not turn, the window does not paint and the loading panel's
// animation stands still. Goal: never over 50 ms. The 취소 benchmarks press
// the loading panel's button in the middle of each exchange, as the mouse
// does, and report how long the window took to take the press
// (press_answered_ms, goal: 50 ms) and the exchange to end after it.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/mainf.h"
#include "app/view/program.h"
#include "app/view/qt_ui.h"
#include "app/view/tmainf_view.h"
#include "bench_office.h"
#include "shop_data.h"
#include "store/store.h"

namespace kelvane {
namespace {

using bench::BenchDir;
using bench::LoadOfficeAccount;
using bench::MakeAccount;
using bench::Office;
using bench::OfficeSettings;

constexpr int kAccountDetails = 200000;
constexpr int kZoneAddresses = 10000;
constexpr const char* kZoneCode = "A9000";

QApplication& Application() {
  static int argc = 1;
  static char name[] = "kelvane-bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(argc, argv);
  static const bool set_up = [] {
    SetUpApplication();
    return true;
  }();
  (void)set_up;
  return app;
}

// The office's address data with one town of kZoneAddresses complexes: the
// real list of legal dongs, and trades of generated complexes in 역삼동.
std::filesystem::path MakeZoneData(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(std::filesystem::path(KELVANE_DATA_DIR) / "legal-dong-codes.csv",
                             folder / "legal-dong-codes.csv");
  std::ofstream trades(folder / "apartment-trades-2023-08.csv", std::ios::binary);
  trades << "시군구,번지,본번,부번,단지명,전용면적,계약년월,계약일,거래금액,층,건축년도,도로명,"
            "해제사유발생일,등기신청일자,거래유형,중개사소재지\n";
  for (int i = 1; i <= kZoneAddresses; ++i) {
    trades << "서울특별시 강남구 역삼동," << i << "-1," << i << ",1,역삼 " << i
           << "단지,84.9,202308,1,\"100,000\",5,2001,테헤란로 " << i << ",, ,중개거래,강남구\n";
  }
  return folder;
}

// The person in front of the window answers every question with OK.
class AnsweringUi : public QtUi {
 public:
  MsgButton MessageBox(const std::string&, MsgKind kind, const std::string& text) override {
    if (kind != MsgKind::Question) last_message = text;
    return MsgButton::Ok;
  }
  std::string last_message;
};

// The longest time between two turns of the GUI thread's event loop, seen by
// a timer that asks to run every millisecond.
class LoopWatch {
 public:
  LoopWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Turn(); });
  }
  void Start() {
    longest_ns_ = 0;
    clock_.start();
    last_ns_ = 0;
    timer_.start();
  }
  // Turns the loop a little longer first, so that the layout and paint of
  // the grids the operation refilled, which come after it returns, count.
  double StopMs() {
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 200) QApplication::processEvents(QEventLoop::AllEvents, 5);
    Turn();
    timer_.stop();
    return static_cast<double>(longest_ns_) / 1e6;
  }

 private:
  void Turn() {
    const qint64 now = clock_.nsecsElapsed();
    longest_ns_ = std::max(longest_ns_, now - last_ns_);
    last_ns_ = now;
  }
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ns_ = 0;
  qint64 longest_ns_ = 0;
};

// One office with the account and the big zone, a store and the signed-in
// window, shown; made once for the three benchmarks.
struct Window {
  Window()
      : office(dir.path(), MakeZoneData(dir.path() / "data")), store(dir.path() / "root" / "ROAD") {
    LoadOfficeAccount(dir.path() / "office.db", MakeAccount(kAccountDetails));
    const Settings settings = OfficeSettings(dir.path(), office);
    form = std::make_unique<Tmainf>(store, ui, settings);
    form->UserId = "demo";
    form->Company = "켈베인 데모점";
    form->ChangeIp = "127.0.0.1";
    form->DbServer = settings.db_server;
    view = std::make_unique<TmainfView>(*form);
    ui.SetMainView(view.get());
    view->show();
    // The start-up runs to its end (the first activation and its update
    // check) with the sign-in timer kept off: nobody signs in here, and its
    // tick would close the window.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 1500) {
      form->Timer1.SetEnabled(false);
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    form->Timer1.SetEnabled(false);
  }

  bool Shown() const { return view->isVisible(); }
  ~Window() { ui.SetMainView(nullptr); }

  int Count(const std::string& sql) {
    Query query(store);
    store.OpenQuery(query, sql, "Bench: ");
    return std::stoi(query.Field(0));
  }

  BenchDir dir;
  Office office;
  TDMF store;
  AnsweringUi ui;
  std::unique_ptr<Tmainf> form;
  std::unique_ptr<TmainfView> view;
};

Window& TheWindow() {
  Application();
  static Window window;
  return window;
}

void Report(benchmark::State& state, double longest_ms) {
  state.counters["longest_stall_ms"] = longest_ms;
}

// A stall of a window nobody sees measures nothing: the window must have
// been on screen for the whole run.
bool StillShown(benchmark::State& state, const Window& w) {
  if (w.Shown()) return true;
  state.SkipWithError("the main window was not shown for the whole run");
  return false;
}

void BM_WindowStallFetch(benchmark::State& state) {
  Window& w = TheWindow();
  LoopWatch watch;
  double longest = 0;
  for (auto _ : state) {
    watch.Start();
    w.form->btn_receive_jibunClick();
    longest = std::max(longest, watch.StopMs());
    if (!StillShown(state, w)) return;
  }
  if (w.Count("SELECT count(*) FROM JIBUN") != bench_shop::kZones + kAccountDetails) {
    state.SkipWithError("the fetch did not replace the tables");
  }
  Report(state, longest);
}

void BM_WindowStallSave(benchmark::State& state) {
  Window& w = TheWindow();
  if (w.Count("SELECT count(*) FROM JIBUN WHERE PART <> 'JUSO'") < kAccountDetails) {
    w.form->ReceiveJibunDB();
  }
  LoopWatch watch;
  double longest = 0;
  for (auto _ : state) {
    w.ui.last_message.clear();
    watch.Start();
    w.form->btn_send_jibunClick();
    longest = std::max(longest, watch.StopMs());
    if (!StillShown(state, w)) return;
    if (!w.ui.last_message.empty()) {
      state.SkipWithError(("the save said: " + w.ui.last_message).c_str());
      break;
    }
  }
  Report(state, longest);
}

void BM_WindowStallZoneDownload(benchmark::State& state) {
  Window& w = TheWindow();
  Query query(w.store);
  w.store.ExecQuery(query, "DELETE FROM JIBUN WHERE PART = 'JUSO' AND CODE = ?",
                    "Bench: ", {kZoneCode});
  w.store.ExecQuery(query,
                    "INSERT INTO JIBUN (PART, CODE, BIGO, SIDO, GUGUN, DONG, RI) "
                    "VALUES ('JUSO', ?, '서울특별시 강남구 역삼동', '서울특별시', '강남구', "
                    "'역삼동', '')",
                    "Bench: ", {kZoneCode});
  w.form->LoadJibunMaster();
  const Grid& zones = w.form->grd_jibun_master;
  int zone_row = -1;
  for (int row = zones.FirstDataRow(); row < zones.DataRowsEnd(); ++row) {
    if (zones.Cell(row, jibun_master_col::kCode) == kZoneCode) zone_row = row;
  }
  if (zone_row < 0) {
    state.SkipWithError("the zone is not in the grid");
    return;
  }
  LoopWatch watch;
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.store.ExecQuery(query, "DELETE FROM JIBUN WHERE PART = ?",
                      "Bench: ", {std::string("JU") + kZoneCode});
    state.ResumeTiming();
    watch.Start();
    w.form->grd_jibun_masterClickCell(zone_row, 1);
    longest = std::max(longest, watch.StopMs());
    if (!StillShown(state, w)) return;
    if (w.form->grd_jibun_detail.DataRowCount() != kZoneAddresses) {
      state.SkipWithError("the zone's addresses were not shown");
      break;
    }
  }
  Report(state, longest);
}

// Presses 취소 `after` into the exchange, from another thread, as the
// window system queues a click; notes when the button took it.
class CancelPress {
 public:
  CancelPress(Window& w, std::chrono::milliseconds after) : w_(w) {
    button_ = qobject_cast<QAbstractButton*>(w.view->LoadingCancelButton());
    connection_ = QObject::connect(button_, &QAbstractButton::clicked,
                                   [this] { answered_ns_ = clock_.nsecsElapsed(); });
    // Made here: the window's objects belong to the GUI thread.
    const QPointF middle(button_->width() / 2.0, button_->height() / 2.0);
    const QPointF global = button_->mapToGlobal(middle);
    const QPointingDevice* mouse = QPointingDevice::primaryPointingDevice();
    clock_.start();
    presser_ = std::thread([this, after, middle, global, mouse] {
      std::this_thread::sleep_for(after);
      pressed_ns_ = clock_.nsecsElapsed();
      for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QCoreApplication::postEvent(
            button_, new QMouseEvent(type, middle, middle, global, Qt::LeftButton, held,
                                     Qt::NoModifier, mouse));
      }
    });
  }
  ~CancelPress() {
    if (presser_.joinable()) presser_.join();
    // A press that came after the exchange must not stop the next one.
    QCoreApplication::removePostedEvents(button_, QEvent::MouseButtonPress);
    QCoreApplication::removePostedEvents(button_, QEvent::MouseButtonRelease);
    QObject::disconnect(connection_);
  }
  // Once the exchange has returned.
  void Report(benchmark::State& state) {
    presser_.join();
    const qint64 ended_ns = clock_.nsecsElapsed();
    if (answered_ns_ < 0) {
      state.SkipWithError("the exchange ended before 취소 was taken");
      return;
    }
    state.counters["press_answered_ms"] = static_cast<double>(answered_ns_ - pressed_ns_) / 1e6;
    state.counters["press_to_end_ms"] = static_cast<double>(ended_ns - pressed_ns_) / 1e6;
    if (!w_.form->ExchangeCancelled()) state.SkipWithError("the exchange was not stopped");
  }

 private:
  Window& w_;
  QAbstractButton* button_ = nullptr;
  QElapsedTimer clock_;
  std::atomic<qint64> pressed_ns_{0};
  std::atomic<qint64> answered_ns_{-1};
  QMetaObject::Connection connection_;
  std::thread presser_;
};

// `exchange` is stopped with 취소 `after` into it, once per phase: while the
// head office sends (or takes) the rows, and while the store works.
template <typename Exchange>
void CancelIn(benchmark::State& state, Exchange exchange, std::chrono::milliseconds after) {
  Window& w = TheWindow();
  for (auto _ : state) {
    CancelPress press(w, after);
    exchange(w);
    press.Report(state);
    if (!StillShown(state, w)) return;
  }
}

void BM_CancelFetch(benchmark::State& state) {
  CancelIn(
      state, [](Window& w) { w.form->btn_receive_jibunClick(); },
      std::chrono::milliseconds(state.range(0)));
}

void BM_CancelSave(benchmark::State& state) {
  Window& w = TheWindow();
  if (w.Count("SELECT count(*) FROM JIBUN WHERE PART <> 'JUSO'") < kAccountDetails) {
    w.form->ReceiveJibunDB();
  }
  CancelIn(
      state, [](Window& w) { w.form->btn_send_jibunClick(); },
      std::chrono::milliseconds(state.range(0)));
}

BENCHMARK(BM_WindowStallFetch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_WindowStallSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WindowStallZoneDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CancelFetch)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Arg(200)
    ->Arg(800);
BENCHMARK(BM_CancelSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Arg(300);

}  // namespace
}  // namespace kelvane
