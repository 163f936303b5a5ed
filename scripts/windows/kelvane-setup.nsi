; The Windows installer of 기초DB 생성 (kelvane.exe), for the user who runs it:
; the program in %LOCALAPPDATA%\Programs\Kelvane, a start-menu and a desktop
; shortcut and the uninstall entry of that user (HKCU), an uninstaller. It asks
; for no administrator rights and changes no folder's rights: the self-update
; replaces the program in a folder its user owns, and no other account can
; plant code there that an administrator would run. The shop's data in
; C:\Toran is never touched, by the installer nor by the uninstaller.
; Silent with /S. Made by scripts/build-windows.sh:
;   makensis -DVERSION=... -DPROGRAM=kelvane.exe -DOUTFILE=kelvane-setup.exe -DICON=kelvane.ico
;            -DLICENSES=packaging/licenses
; The head office's servers go into servers.ini beside the program (the user's
; own folder, which no other account can write): from a file the installer is
; built with (-DSERVERS_INI=servers.ini, KELVANE_SERVERS_INI of
; build-windows.sh), then from options of the install, each naming one key:
;   kelvane-setup.exe /S /HEAD_HTTPS=https://... /HEAD_HTTP=http://... /ADMIN_APP=https://...
;                        /DB_SERVER=host:port /UPDATE_URL=http://... /CA_FILE=C:\...\ca.pem
; An install with neither keeps the servers.ini an earlier install left.
; The folder is not asked for: a folder the user would pick (C:\Kelvane) could
; be one that every account of the PC may write.
; With -DSIGN_CMD=command the uninstaller and the installer are signed as they
; are written (the program comes signed).
!ifdef SIGN_CMD
!finalize '${SIGN_CMD} "%1"' = 0
!uninstfinalize '${SIGN_CMD} "%1"' = 0
!endif
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!define APP_NAME "기초DB 생성"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvane"

Name "${APP_NAME}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kelvane"
RequestExecutionLevel user
VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1042 "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=1042 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "FileDescription" "${APP_NAME} 설치"
VIAddVersionKey /LANG=1042 "LegalCopyright" "Kelvane"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

; The value of the option $R2 ("/KEY=") in the install's options $R0, in $R1:
; from after the "=" to the next option (" /", or ' "/' for a quoted one) or
; the end, without the quotes around it
; (/CA_FILE="C:\My Files\ca.pem", or the whole option quoted as a program
; passes an argument with a space). The error flag is set when it is not
; there. (FileFunc's GetOptions ends a value at any "/", which every URL has.)
Function OptionValue
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  StrCpy $R7 ""
  StrLen $R3 $R2
  StrLen $R4 $R0
  StrCpy $R5 0
  ${Do}
    ${If} $R5 >= $R4
      SetErrors
      Goto option_done
    ${EndIf}
    StrCpy $R6 $R0 $R3 $R5
    ; An option starts the options, or follows a space or the quote that
    ; opens it.
    ${If} $R6 == $R2
      ${If} $R5 == 0
        ${Break}
      ${EndIf}
      IntOp $R6 $R5 - 1
      StrCpy $R6 $R0 1 $R6
      ${If} $R6 == " "
        ${Break}
      ${EndIf}
      ${If} $R6 == '"'
        StrCpy $R7 '"'
        ${Break}
      ${EndIf}
    ${EndIf}
    IntOp $R5 $R5 + 1
  ${Loop}
  IntOp $R5 $R5 + $R3
  StrCpy $R1 $R0 "" $R5
  StrCpy $R6 $R1 1
  ${If} $R6 == '"'
    StrCpy $R7 '"'
    StrCpy $R1 $R1 "" 1
  ${EndIf}
  ${If} $R7 == '"'
    ; Quoted: up to the closing quote.
    StrCpy $R5 0
    StrLen $R4 $R1
    ${Do}
      ${IfThen} $R5 >= $R4 ${|} ${Break} ${|}
      StrCpy $R6 $R1 1 $R5
      ${IfThen} $R6 == '"' ${|} ${Break} ${|}
      IntOp $R5 $R5 + 1
    ${Loop}
    StrCpy $R1 $R1 $R5
  ${Else}
    StrCpy $R5 0
    StrLen $R4 $R1
    ${Do}
      ${IfThen} $R5 >= $R4 ${|} ${Break} ${|}
      StrCpy $R6 $R1 2 $R5
      ${IfThen} $R6 == " /" ${|} ${Break} ${|}
      StrCpy $R6 $R1 3 $R5
      ${IfThen} $R6 == ' "/' ${|} ${Break} ${|}
      IntOp $R5 $R5 + 1
    ${Loop}
    StrCpy $R1 $R1 $R5
    ; Without the spaces at its end.
    ${Do}
      StrCpy $R6 $R1 1 -1
      ${IfThen} $R6 != " " ${|} ${Break} ${|}
      StrCpy $R1 $R1 -1
    ${Loop}
  ${EndIf}
  option_done:
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
FunctionEnd

; [SERVER] KEY of servers.ini, when the install's options ($R0) have /KEY=value.
!macro ServerOption KEY
  ClearErrors
  StrCpy $R2 "/${KEY}="
  Call OptionValue
  ${IfNot} ${Errors}
    WriteINIStr "$INSTDIR\servers.ini" "SERVER" "${KEY}" "$R1"
  ${EndIf}
!macroend
; A running kelvane.exe cannot be replaced nor removed: Windows refuses to
; write to a program while it runs. The installer (and the uninstaller) waits
; for it to end: asking the operator to close it, or, silent, for up to two
; minutes, after which it ends with exit code 2 and has changed nothing.
!macro WaitForProgramFunction UN
Function ${UN}WaitForProgramToEnd
  Push $R8
  Push $R9
  StrCpy $R8 0
  ${Do}
    ${IfNot} ${FileExists} "$INSTDIR\kelvane.exe"
      ${Break}
    ${EndIf}
    ClearErrors
    FileOpen $R9 "$INSTDIR\kelvane.exe" a
    ${IfNot} ${Errors}
      FileClose $R9
      ${Break}
    ${EndIf}
    ${If} ${Silent}
      ${If} $R8 >= 120
        SetErrorLevel 2
        Quit
      ${EndIf}
      IntOp $R8 $R8 + 1
      Sleep 1000
    ${Else}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "기초DB 생성이 실행 중입니다.$\r$\n프로그램을 닫은 뒤 [다시 시도]를 눌러 주세요." \
        /SD IDCANCEL IDRETRY try_again
      SetErrorLevel 2
      Quit
    ${EndIf}
    try_again:
  ${Loop}
  Pop $R9
  Pop $R8
FunctionEnd
!macroend
!insertmacro WaitForProgramFunction ""
!insertmacro WaitForProgramFunction "un."

!insertmacro MUI_PAGE_INSTFILES
; At its end the installer offers to start the program (not when silent).
!define MUI_FINISHPAGE_RUN "$INSTDIR\kelvane.exe"
!define MUI_FINISHPAGE_RUN_TEXT "기초DB 생성 실행"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

Section "Install"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  Call WaitForProgramToEnd
  File "/oname=kelvane.exe" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The licences of the libraries linked into the program (its 정보 box names
  ; this folder).
  SetOutPath "$INSTDIR\licenses"
  File "${LICENSES}/*.txt"
  SetOutPath "$INSTDIR"
!ifdef SERVERS_INI
  File "/oname=servers.ini" "${SERVERS_INI}"
!endif
  ${GetParameters} $R0
  !insertmacro ServerOption HEAD_HTTPS
  !insertmacro ServerOption HEAD_HTTP
  !insertmacro ServerOption ADMIN_APP
  !insertmacro ServerOption DB_SERVER
  !insertmacro ServerOption UPDATE_URL
  !insertmacro ServerOption CA_FILE
  !insertmacro ServerOption KEY2_OFFSET
  CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\kelvane.exe"
  CreateShortcut "$DESKTOP\${APP_NAME}.lnk" "$INSTDIR\kelvane.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Kelvane"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kelvane.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Files an update brought beside the program, which the installer did not put
; there: the program lists them in .kelvane-update-files (src/update/
; update_added_files.h), one name a line. Only a plain name as the update
; takes them (ASCII letters, digits and ._-+, not starting with a dot) is
; deleted, so a line can name nothing outside the program's folder, nor a
; wildcard.
Function un.DeleteUpdateAddedFiles
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  ClearErrors
  FileOpen $R0 "$INSTDIR\.kelvane-update-files" r
  ${IfNot} ${Errors}
    ${Do}
      ClearErrors
      FileRead $R0 $R1
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      ; The line without its CR LF.
      ${Do}
        StrCpy $R2 $R1 1 -1
        ${If} $R2 == "$\n"
        ${OrIf} $R2 == "$\r"
          StrCpy $R1 $R1 -1
        ${Else}
          ${Break}
        ${EndIf}
      ${Loop}
      ; Plain: every character allowed, the first no dot.
      StrCpy $R2 $R1 1
      ${If} $R1 == ""
      ${OrIf} $R2 == "."
        ${Continue}
      ${EndIf}
      StrCpy $R3 0
      ${Do}
        StrCpy $R2 $R1 1 $R3
        ${If} $R2 == ""
          Delete "$INSTDIR\$R1"
          ${Break}
        ${EndIf}
        ; StrCmp ignores case: the lower-case letters stand for both.
        StrCpy $R4 0
        ${Do}
          StrCpy $R5 "abcdefghijklmnopqrstuvwxyz0123456789._-+" 1 $R4
          ${If} $R5 == ""
          ${OrIf} $R5 == $R2
            ${Break}
          ${EndIf}
          IntOp $R4 $R4 + 1
        ${Loop}
        ${If} $R5 == ""
          ${Break}
        ${EndIf}
        IntOp $R3 $R3 + 1
      ${Loop}
    ${Loop}
    FileClose $R0
  ${EndIf}
  Delete "$INSTDIR\.kelvane-update-files"
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.WaitForProgramToEnd
  Delete "$SMPROGRAMS\${APP_NAME}.lnk"
  Delete "$DESKTOP\${APP_NAME}.lnk"
  Call un.DeleteUpdateAddedFiles
  Delete "$INSTDIR\kelvane.exe"
  Delete "$INSTDIR\uninstall.exe"
  Delete "$INSTDIR\servers.ini"
  RMDir /r "$INSTDIR\licenses"
  RMDir /r "$INSTDIR\.kelvane-update"
  Delete "$INSTDIR\.kelvane-update-failed"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; C:\Toran (the shop's tables and settings) stays.
SectionEnd
