; The Windows installer of 기초DB 생성 (kelvane.exe), for the user who runs it:
; the program in %LOCALAPPDATA%\Programs\Kelvane, a start-menu and a desktop
; shortcut and the uninstall entry of that user (HKCU), an uninstaller. It asks
; for no administrator rights and changes no folder's rights: the self-update
; replaces the program in a folder its user owns, and no other account can
; plant code there that an administrator would run. The shop's data in
; C:\Toran is never touched, by the installer nor by the uninstaller.
; Silent with /S. Made by scripts/build-windows.sh:
;   makensis -DVERSION=... -DPROGRAM=kelvane.exe -DOUTFILE=kelvane-setup.exe -DICON=kelvane.ico
; The folder is not asked for: a folder the user would pick (C:\Kelvane) could
; be one that every account of the PC may write.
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
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

Section "Install"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "/oname=kelvane.exe" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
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

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${APP_NAME}.lnk"
  Delete "$DESKTOP\${APP_NAME}.lnk"
  Delete "$INSTDIR\kelvane.exe"
  Delete "$INSTDIR\uninstall.exe"
  RMDir /r "$INSTDIR\.kelvane-update"
  Delete "$INSTDIR\.kelvane-update-failed"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; C:\Toran (the shop's tables and settings) stays.
SectionEnd
