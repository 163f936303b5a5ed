// The sign-in dialog as the core sees it: the id and password boxes, the
// administrator-app check box, which box has the focus, and the handlers.
// The Qt view (TloginfView) mirrors these fields and forwards each event.
//
// The password lives only in txt_pass while the dialog is open and in the
// request while it is being sent. It is never written to the settings file or
// the log, and it is wiped when the dialog closes.
#pragma once

#include <filesystem>
#include <string>

#include "common/form.h"
#include "net/web_post.h"

namespace kelvane {

class Tmainf;

// The box that has the keyboard focus, as far as the handlers decide it.
enum class LoginFocus { None, Id, Password };

class Tloginf : public Form {
 public:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 304;
  static constexpr int kPictureHeight = 179;
  static constexpr int kIdBoxWidth = 140;

  static constexpr const char* kCaption = "사용인증";
  static constexpr const char* kIniSection = "ON";
  static constexpr const char* kIniId = "C_I";
  static constexpr const char* kIniAdmin = "C_A";

  static constexpr int kEnterKey = 13;

  explicit Tloginf(Tmainf& owner);
  ~Tloginf() override;
  Tloginf(const Tloginf&) = delete;
  Tloginf& operator=(const Tloginf&) = delete;

  // The dialog is shown: the remembered account comes back from the ini file.
  void FormShow();
  // "사용인증", or Enter in the password box.
  void btn_loginClick();
  void txt_idKeyDown(int key);
  void txt_passKeyDown(int key);
  // "종 료".
  void btn_cancelClick();
  // The dialog closes, however it was closed: the password is wiped.
  void FormClose();

  Tmainf& owner;
  std::filesystem::path IniPath;

  std::string txt_id;
  std::string txt_pass;
  bool chk_adm_login = false;
  LoginFocus focus = LoginFocus::None;

  TWebPost WebPost1;

 private:
  // Sends the request and, on success, copies the account's values into the
  // owner; false when the sign-in did not succeed. Throws for a reply that
  // cannot be read.
  bool SignIn();
  void RememberAccount();

  bool signing_in_ = false;
};

// Overwrites the bytes of a secret before it is emptied, so that the text does
// not linger in freed memory.
void WipeSecret(std::string& secret);

}  // namespace kelvane
