#include "lookup/view/addressf_view.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "common/view/grid_widget.h"
#include "common/view/window_fit.h"
#include "lookup/addressf.h"
#include "platform/view/hangul_input.h"

namespace kelvane {

namespace {

QString Qs(const char* text) { return QString::fromUtf8(text); }
QString Qs(const std::string& text) { return QString::fromStdString(text); }

QFont DialogFont() { return InterfaceFont(); }

// The box's text with the syllable the input method is still composing.
std::string SearchTextOf(QLineEdit* box) {
  auto* search = qobject_cast<GridSearchBox*>(box);
  return (search != nullptr ? search->SearchText() : box->text()).toStdString();
}

constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 30;
constexpr int kBoxWidth = 150;

}  // namespace

TaddressfView::TaddressfView(Taddressf& form, QWidget* parent) : QDialog(parent), form_(form) {
  setObjectName(QStringLiteral("addressf"));
  setWindowTitle(Qs(Taddressf::kCaption));
  setAccessibleName(Qs(Taddressf::kCaption));
  // Resizable: on a laptop at 125% the laid-out size fills the screen.
  resize(Taddressf::kClientWidth, Taddressf::kClientHeight);
  setModal(true);
  setFont(DialogFont());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  pnl_jibun_ = BuildSearchRow("pnl_jibun", "txt_jibun_search", "btn_jibun_search", "btn_jibun_save",
                              &txt_jibun_search_);
  pnl_road_ = BuildSearchRow("pnl_road", "txt_road_search", "btn_road_search", "btn_road_save",
                             &txt_road_search_);
  layout->addWidget(pnl_jibun_);
  layout->addWidget(pnl_road_);

  GridWidgetOptions options;
  options.accessible_name = QStringLiteral("검색 결과");
  grd_address_ = new GridWidget(form_.grd_address, options, this);
  layout->addWidget(grd_address_, 1);

  // Dong names are typed in Hangul: the keyboard switches to Hangul when the
  // box gets the focus (eventFilter). Predictive completion would split
  // syllables.
  txt_jibun_search_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);

  connect(txt_jibun_search_, &QLineEdit::textChanged, this,
          [this](const QString& text) { form_.txt_jibun_search = text.toStdString(); });
  connect(txt_road_search_, &QLineEdit::textChanged, this,
          [this](const QString& text) { form_.txt_road_search = text.toStdString(); });
  txt_jibun_search_->installEventFilter(this);
  txt_road_search_->installEventFilter(this);
  // Korean names are typed into the lot-number search box. Qt gives the
  // window its input context back only after the box's FocusIn (a button or
  // the grid takes it away), so the switch waits for the focus change to be
  // complete. The focus also changes while the dialog is destroyed, when
  // this view is one no longer: the handler holds the box alone, and goes
  // with it.
  QLineEdit* hangul_box = txt_jibun_search_;
  connect(qGuiApp, &QGuiApplication::focusObjectChanged, hangul_box,
          [hangul_box](QObject* focused) {
            if (focused == hangul_box) SwitchKeyboardToHangul(hangul_box);
          });

  const auto button = [this](const char* name) {
    return findChild<QPushButton*>(QString::fromLatin1(name));
  };
  connect(button("btn_jibun_search"), &QPushButton::clicked, this, [this] {
    form_.btn_jibun_searchClick();
    Refresh();
  });
  connect(button("btn_road_search"), &QPushButton::clicked, this, [this] {
    form_.btn_road_searchClick();
    Refresh();
  });
  for (const char* save : {"btn_jibun_save", "btn_road_save"}) {
    connect(button(save), &QPushButton::clicked, this, [this] { form_.btn_jibun_saveClick(); });
  }

  form_.SetCloseHandler([this] { done(QDialog::Rejected); });
}

TaddressfView::~TaddressfView() { form_.SetCloseHandler({}); }

QWidget* TaddressfView::BuildSearchRow(const char* panel, const char* box, const char* search,
                                       const char* save, QLineEdit** box_out) {
  auto* row = new QWidget(this);
  row->setObjectName(QString::fromLatin1(panel));
  row->setFixedHeight(Taddressf::kSearchRowHeight);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);

  auto* hint = new QLabel(Qs(Taddressf::kHint), row);
  hint->setObjectName(QString::fromLatin1(panel) + QStringLiteral("_hint"));
  hint->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  hint->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  hint->setMargin(4);
  layout->addWidget(hint, 1);

  // A syllable still being composed when Enter comes is part of the search.
  auto* edit = new GridSearchBox(row);
  edit->setObjectName(QString::fromLatin1(box));
  edit->setAccessibleName(QStringLiteral("시/구/군"));
  edit->setFixedSize(kBoxWidth, kButtonHeight);
  layout->addWidget(edit);
  hint->setBuddy(edit);
  *box_out = edit;

  for (const auto& [name, caption] : {std::pair{search, "주소찾기"}, std::pair{save, "주소저장"}}) {
    auto* button = new QPushButton(Qs(caption), row);
    button->setObjectName(QString::fromLatin1(name));
    button->setAccessibleName(Qs(caption));
    button->setFixedSize(kButtonWidth, kButtonHeight);
    // Enter belongs to the search box, not to a default button.
    button->setAutoDefault(false);
    button->setDefault(false);
    layout->addWidget(button);
  }
  return row;
}

void TaddressfView::done(int result) {
  if (closing_) return;
  closing_ = true;
  // Closed by the window's close box or Escape: nothing is saved.
  if (!form_.Closed()) form_.Close();
  QDialog::done(result);
  closing_ = false;
}

void TaddressfView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  PlaceOnScreen();
  form_.FormShow();
  Refresh();
}

bool TaddressfView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (watched == txt_jibun_search_) {
        form_.txt_jibun_search = SearchTextOf(txt_jibun_search_);
        form_.txt_jibun_searchKeyDown(Taddressf::kEnterKey);
        Refresh();
        return true;
      }
      if (watched == txt_road_search_) {
        form_.txt_road_search = SearchTextOf(txt_road_search_);
        form_.txt_road_searchKeyDown(Taddressf::kEnterKey);
        Refresh();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TaddressfView::Refresh() {
  for (auto [edit, text] : {std::pair{txt_jibun_search_, &form_.txt_jibun_search},
                            std::pair{txt_road_search_, &form_.txt_road_search}}) {
    const QString wanted = Qs(*text);
    if (edit->text() != wanted) {
      QSignalBlocker block(edit);
      edit->setText(wanted);
    }
  }
  pnl_jibun_->setVisible(form_.pnl_jibun_visible);
  pnl_road_->setVisible(form_.pnl_road_visible);
  switch (form_.focus) {
    case AddressFocus::JibunSearch:
      txt_jibun_search_->setFocus(Qt::OtherFocusReason);
      break;
    case AddressFocus::RoadSearch:
      txt_road_search_->setFocus(Qt::OtherFocusReason);
      break;
    case AddressFocus::None:
      break;
  }
  form_.focus = AddressFocus::None;
}

void TaddressfView::PlaceOnScreen() {
  FitOnScreen(*this, QSize(Taddressf::kClientWidth, Taddressf::kClientHeight),
              /*maximise_when_shrunk=*/false);
}

std::unique_ptr<QDialog> MakeTaddressfView(Form& form, QWidget* parent) {
  return std::make_unique<TaddressfView>(dynamic_cast<Taddressf&>(form), parent);
}

}  // namespace kelvane
