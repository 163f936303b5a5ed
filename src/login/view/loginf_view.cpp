#include "login/view/loginf_view.h"

#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include "common/view/fonts.h"
#include "common/view/window_fit.h"
#include "login/loginf.h"

// The picture lives in a resource file of the static view library, which must
// be registered by name from outside any namespace.
static void InitLoginResources() { Q_INIT_RESOURCE(login); }

namespace kelvane {

namespace {

QString Qs(const std::string& text) { return QString::fromStdString(text); }

// The white panel's rows, in pixels from the dialog's top left corner.
constexpr int kLabelX = 40;
constexpr int kBoxX = 112;
constexpr int kIdRowY = 192;
constexpr int kPassRowY = 224;
constexpr int kRowHeight = 24;
constexpr int kButtonY = 262;
constexpr int kButtonWidth = 86;
constexpr int kButtonHeight = 28;

}  // namespace

TloginfView::TloginfView(Tloginf& form, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), form_(form) {
  InitLoginResources();
  setObjectName("loginf");
  setWindowTitle(Qs(Tloginf::kCaption));
  setAccessibleName(Qs(Tloginf::kCaption));
  setFixedSize(Tloginf::kWidth, Tloginf::kHeight);
  setModal(true);
  QPalette frame = palette();
  frame.setColor(QPalette::Window, QColor(0x5a, 0x73, 0x91));
  setPalette(frame);
  setAutoFillBackground(true);

  setFont(InterfaceFont());

  img_top_ = new QLabel(this);
  img_top_->setObjectName("img_top");
  img_top_->setAccessibleName(QStringLiteral("기초DB 생성 Kelvane"));
  img_top_->setGeometry(0, 0, Tloginf::kWidth, Tloginf::kPictureHeight);
  img_top_->setPixmap(QPixmap(QStringLiteral(":/login/banner.png")));
  img_top_->setScaledContents(true);

  auto* panel = new QWidget(this);
  panel->setObjectName("pnl_login");
  panel->setAccessibleName(QStringLiteral("사용인증"));
  // One pixel of the dialog's frame line shows around the panel: without a
  // title bar the white panel would otherwise melt into the window behind.
  panel->setGeometry(1, Tloginf::kPictureHeight, Tloginf::kWidth - 2,
                     Tloginf::kHeight - Tloginf::kPictureHeight - 1);
  panel->setAutoFillBackground(true);
  QPalette white = panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  panel->setPalette(white);

  // The rows below are placed in the dialog's coordinates; the panel sits
  // behind them.
  auto* lbl_id = new QLabel(QStringLiteral("아이디"), this);
  lbl_id->setObjectName("lbl_id");
  lbl_id->setGeometry(kLabelX, kIdRowY, kBoxX - kLabelX - 8, kRowHeight);
  txt_id_ = new QLineEdit(this);
  txt_id_->setObjectName("txt_id");
  txt_id_->setAccessibleName(QStringLiteral("아이디"));
  txt_id_->setGeometry(kBoxX, kIdRowY, Tloginf::kIdBoxWidth, kRowHeight);
  lbl_id->setBuddy(txt_id_);

  auto* lbl_pass = new QLabel(QStringLiteral("비밀번호"), this);
  lbl_pass->setObjectName("lbl_pass");
  lbl_pass->setGeometry(kLabelX, kPassRowY, kBoxX - kLabelX - 8, kRowHeight);
  txt_pass_ = new QLineEdit(this);
  txt_pass_->setObjectName("txt_pass");
  txt_pass_->setAccessibleName(QStringLiteral("비밀번호"));
  txt_pass_->setGeometry(kBoxX, kPassRowY, Tloginf::kIdBoxWidth, kRowHeight);
  txt_pass_->setEchoMode(QLineEdit::Password);
  txt_pass_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  lbl_pass->setBuddy(txt_pass_);

  chk_adm_login_ = new QCheckBox(QStringLiteral("관리자앱 계정로그인"), this);
  chk_adm_login_->setObjectName("chk_adm_login");
  chk_adm_login_->setAccessibleName(QStringLiteral("관리자앱 계정로그인"));
  const int check_x = kBoxX + Tloginf::kIdBoxWidth + 8;
  chk_adm_login_->setGeometry(check_x, kPassRowY, Tloginf::kWidth - check_x - 4, kRowHeight);

  btn_login_ = new QPushButton(QStringLiteral("사용인증"), this);
  btn_login_->setObjectName("btn_login");
  btn_login_->setAccessibleName(QStringLiteral("사용인증"));
  btn_cancel_ = new QPushButton(QStringLiteral("종 료"), this);
  btn_cancel_->setObjectName("btn_cancel");
  btn_cancel_->setAccessibleName(QStringLiteral("종료"));
  const int buttons_x = (Tloginf::kWidth - 2 * kButtonWidth - 10) / 2;
  btn_login_->setGeometry(buttons_x, kButtonY, kButtonWidth, kButtonHeight);
  btn_cancel_->setGeometry(buttons_x + kButtonWidth + 10, kButtonY, kButtonWidth, kButtonHeight);
  // Enter belongs to the boxes: in the id box it moves on, in the password
  // box it signs in. No button takes it as the dialog's default.
  for (QPushButton* button : {btn_login_, btn_cancel_}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }

  setTabOrder(txt_id_, txt_pass_);
  setTabOrder(txt_pass_, btn_login_);
  setTabOrder(btn_login_, btn_cancel_);
  setTabOrder(btn_cancel_, chk_adm_login_);

  txt_id_->installEventFilter(this);
  txt_pass_->installEventFilter(this);

  connect(txt_id_, &QLineEdit::textChanged, this,
          [this](const QString& text) { form_.txt_id = text.toStdString(); });
  connect(txt_pass_, &QLineEdit::textChanged, this,
          [this](const QString& text) { form_.txt_pass = text.toStdString(); });
  connect(chk_adm_login_, &QCheckBox::toggled, this,
          [this](bool checked) { form_.chk_adm_login = checked; });
  connect(btn_login_, &QPushButton::clicked, this, [this] {
    form_.btn_loginClick();
    Refresh();
  });
  connect(btn_cancel_, &QPushButton::clicked, this, [this] { form_.btn_cancelClick(); });

  form_.SetCloseHandler([this] { done(QDialog::Accepted); });
}

TloginfView::~TloginfView() {
  // The form may be shown again without this view; it keeps wiping the
  // password when it closes.
  form_.SetCloseHandler([form = &form_] { form->FormClose(); });
}

void TloginfView::done(int result) {
  if (closing_) return;
  closing_ = true;
  {
    QSignalBlocker block(txt_pass_);
    txt_pass_->clear();
  }
  form_.FormClose();
  // Closed by the window's close command: the form closes too, and
  // LoginState stays as it was. (Escape does not close it; keyPressEvent.)
  if (!form_.Closed()) form_.Close();
  QDialog::done(result);
  closing_ = false;
}

void TloginfView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (shown_) return;
  shown_ = true;
  PlaceOnScreen();
  form_.FormShow();
  Refresh();
}

void TloginfView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Cancel)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TloginfView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (watched == txt_id_) {
        form_.txt_idKeyDown(Tloginf::kEnterKey);
        Refresh();
        return true;
      }
      if (watched == txt_pass_) {
        form_.txt_passKeyDown(Tloginf::kEnterKey);
        Refresh();
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TloginfView::Refresh() {
  const QString id = Qs(form_.txt_id);
  if (txt_id_->text() != id) {
    QSignalBlocker block(txt_id_);
    txt_id_->setText(id);
  }
  const QString password = Qs(form_.txt_pass);
  if (txt_pass_->text() != password) {
    QSignalBlocker block(txt_pass_);
    txt_pass_->setText(password);
  }
  if (chk_adm_login_->isChecked() != form_.chk_adm_login) {
    QSignalBlocker block(chk_adm_login_);
    chk_adm_login_->setChecked(form_.chk_adm_login);
  }
  // A handler's move of the focus is applied once; afterwards the person
  // moves it as they like.
  switch (form_.focus) {
    case LoginFocus::Id:
      txt_id_->setFocus(Qt::OtherFocusReason);
      break;
    case LoginFocus::Password:
      txt_pass_->setFocus(Qt::OtherFocusReason);
      break;
    case LoginFocus::None:
      break;
  }
  form_.focus = LoginFocus::None;
}

void TloginfView::PlaceOnScreen() {
  FitOnScreen(*this, QSize(Tloginf::kWidth, Tloginf::kHeight), /*maximise_when_shrunk=*/false);
}

std::unique_ptr<QDialog> MakeTloginfView(Form& form, QWidget* parent) {
  return std::make_unique<TloginfView>(dynamic_cast<Tloginf&>(form), parent);
}

}  // namespace kelvane
