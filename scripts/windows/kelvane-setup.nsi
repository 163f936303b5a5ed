; The Windows installer of 기초DB 생성 (kelvane.exe): Program Files, a
; start-menu and a desktop shortcut, an uninstaller. The shop's data in
; C:\Toran is never touched, by the installer nor by the uninstaller.
; Silent with /S. Made by scripts/build-windows.sh:
;   makensis -DVERSION=... -DPROGRAM=kelvane.exe -DOUTFILE=kelvane-setup.exe
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!define APP_NAME "기초DB 생성"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvane"

Name "${APP_NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Kelvane"
RequestExecutionLevel admin
VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1042 "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=1042 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "FileDescription" "${APP_NAME} 설치"
VIAddVersionKey /LANG=1042 "LegalCopyright" "Kelvane"

!include "MUI2.nsh"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

Section "Install"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "/oname=kelvane.exe" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The program updates itself in its own folder, run by the shop's ordinary
  ; user: that user may change the folder's files.
  nsExec::Exec 'icacls "$INSTDIR" /grant *S-1-5-32-545:(OI)(CI)M /T /Q'
  Pop $0
  CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\kelvane.exe"
  CreateShortcut "$DESKTOP\${APP_NAME}.lnk" "$INSTDIR\kelvane.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Kelvane"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kelvane.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\${APP_NAME}.lnk"
  Delete "$DESKTOP\${APP_NAME}.lnk"
  Delete "$INSTDIR\kelvane.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir /r "$INSTDIR\.kelvane-update"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; C:\Toran (the shop's tables and settings) stays.
SectionEnd
