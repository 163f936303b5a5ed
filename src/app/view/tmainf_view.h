// TmainfView: the Qt main window that shows a Tmainf. It builds the top bar,
// the pager with its two pages of three panels each, the progress bar and the
// loading panel, mirrors the form's timer, progress bar and tick-all boxes,
// and forwards every click to the form's handler of the same name.
#pragma once

#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>

class QScreen;

#include "app/mainf.h"
#include "app/view/loading_panel.h"
#include "common/view/grid_widget.h"

namespace kelvane {

class TmainfView : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kTopBarHeight = 40;
  static constexpr int kTabHeight = 30;
  static constexpr int kCaptionHeight = 24;
  static constexpr int kButtonBarHeight = 40;
  static constexpr int kProgressHeight = 14;

  explicit TmainfView(Tmainf& form, QWidget* parent = nullptr);
  ~TmainfView() override;

  Tmainf& form() { return form_; }

  // The loading panel services behind QtUi.
  void ShowLoadingPanel();
  void HideLoadingPanel();
  void SetLoadingBytes(std::int64_t bytes);

  LoadingPanel* loadingPanel() const { return pnl_loading_; }
  QWidget* LoadingCancelButton() const;
  QTabWidget* pager() const { return pager_; }
  QProgressBar* progressBar() const { return progressbar1_; }
  QTimer* timer1() const { return timer1_; }
  GridWidget* gridWidget(const QString& name) const;
  QPushButton* button(const QString& name) const;

  // The operator closed the window during an exchange and chose to stop it:
  // the window closes once the exchange has ended and told what was kept.
  void CloseWhenExchangeEnds() { close_when_exchange_ends_ = true; }

  // The title bar: the program, its version, the signed-in shop and the
  // last exchange of the base DB with the head office.
  void RefreshTitle();

  // Places the window in the middle of its screen.
  void CenterOnScreen();
  // The first show of the program's window: sized and placed to fit the
  // available area of `screen` (the window's own when null), maximised when
  // its layout does not fit.
  void ShowOnScreen(QScreen* screen = nullptr);
  // Where the operator's layout (size, maximised, column widths) is kept:
  // read by ShowOnScreen, written when the window goes. Empty: none is.
  void RememberLayoutIn(const QString& path) { layout_path_ = path; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct ButtonDef {
    const char* name;
    const char* caption;
    void (Tmainf::*handler)();
  };
  struct PanelDef {
    const char* name;
    const char* caption;
    int width;  // 0: the rest of the page
    Grid* grid;
    GridWidgetOptions options;
    std::vector<ButtonDef> buttons;
  };

  QWidget* BuildTopBar();
  QWidget* BuildPage(const char* name, std::vector<PanelDef> panels);
  QWidget* BuildPanel(const PanelDef& def);
  QPushButton* MakeButton(const ButtonDef& def, QWidget* parent);
  void WireGrids();
  void BindShellWidgets();
  void PlaceLoadingPanel();
  void KeepLayout();
  // Runs a handler of the form; a handler lets no error out, but a Qt slot
  // must never throw, whatever a future handler does.
  void Call(const std::function<void()>& handler);
  void RunActivate();
  // "이전 자료 복원": the kept copies listed, the chosen one put back.
  void ShowKeptCopies();
  void MirrorProgressBar();
  void MirrorTimer();

  Tmainf& form_;
  QTabWidget* pager_ = nullptr;
  QProgressBar* progressbar1_ = nullptr;
  LoadingPanel* pnl_loading_ = nullptr;
  QTimer* timer1_ = nullptr;
  std::map<QString, GridWidget*> grids_;
  std::map<QString, QPushButton*> buttons_;
  bool shown_once_ = false;
  bool activated_once_ = false;
  bool activate_queued_ = false;
  bool closing_ = false;
  QString layout_path_;
  bool close_when_exchange_ends_ = false;
};

}  // namespace kelvane
