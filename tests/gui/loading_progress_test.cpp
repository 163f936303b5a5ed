// The loading panel's line of progress: plain Korean, what went out during a
// save and what came in during a fetch, with the share of the whole when its
// size is known; set from the exchange's worker thread.
#include <QLabel>
#include <QtTest>
#include <thread>
#include <vector>

#include "app/mainf.h"
#include "app/view/loading_panel.h"
#include "app/view/qt_ui.h"
#include "app/view/tmainf_view.h"
#include "store/store.h"
#include "support/temp_dir.h"
#include "support/thread_warnings.h"

namespace kelvane::test {

class LoadingProgressTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { WatchThreadWarnings(); }
  void cleanup() {
    const QString warning = TakeThreadWarning();
    QVERIFY2(warning.isEmpty(), qPrintable(warning));
  }

  void TheLineSaysWhichWayHowMuchAndHowFar() {
    using Direction = LoadingProgress::Direction;
    struct TextCase {
      LoadingProgress progress;
      QString text;
    };
    const std::vector<TextCase> cases = {
        {{Direction::Sending, 34'603'008, 37}, QStringLiteral("33,792 KB 보냄 (37%)")},
        {{Direction::Sending, 1, 0}, QStringLiteral("1 KB 보냄 (0%)")},
        {{Direction::Receiving, 2'048, 100}, QStringLiteral("2 KB 받음 (100%)")},
        {{Direction::Receiving, 4'097, -1}, QStringLiteral("5 KB 받음")},
        {{Direction::Receiving, 0, -1}, QStringLiteral("0 KB 받음")},
    };
    for (const TextCase& c : cases) QCOMPARE(LoadingPanel::ProgressText(c.progress), c.text);
  }

  // From the worker thread, as a save's transfer reports it.
  void AWorkerThreadsProgressReachesThePanel() {
    TempDir temp;
    Settings settings;
    settings.root = temp.path();
    TDMF dm(temp.path() / "ROAD");
    QtUi ui;
    Tmainf form(dm, ui, settings);
    TmainfView view(form);
    ui.SetMainView(&view);
    form.ShowLoadingPanel();
    std::thread worker([&ui] {
      for (int percent = 0; percent <= 100; percent += 10) {
        ui.SetLoadingProgress({LoadingProgress::Direction::Sending, percent * 1024, percent});
      }
    });
    worker.join();
    QVERIFY(QTest::qWaitFor(
        [&] {
          return view.loadingPanel()->bytesLabel()->text() == QStringLiteral("100 KB 보냄 (100%)");
        },
        10000));
    form.HideLoadingPanel();
    ui.SetMainView(nullptr);
  }
};

}  // namespace kelvane::test

QTEST_MAIN(kelvane::test::LoadingProgressTest)
#include "loading_progress_test.moc"
