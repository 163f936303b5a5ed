#!/usr/bin/env bash
# The Windows program as a shop gets it, under Wine: installs kelvane-setup.exe
# silently and checks that it installed for its user only (the program under
# the user's local programs folder, nothing under Program Files, shortcuts and
# the uninstall entry of the user, no administrator rights asked for, no
# folder's rights changed, C:\Toran not touched), starts the installed
# kelvane.exe against a kelvane-office on loopback, signs in with the demo
# account, sees the eight default groups, downloads one zone's addresses,
# closes the window, checks the tables in Wine's C:\Toran\ROAD, and uninstalls
# it, which leaves those tables as they were. Pictures of the screen go to
# $win/proof/.
#
# The person at the keyboard is xdotool on the virtual display. The zone to open
# is put in the PC's lot-number script beforehand (typing Hangul into Wine from
# a virtual keyboard does not work), which also proves that a table is rebuilt
# from its script on Windows.
set -euo pipefail
cd "$(dirname "$0")/../.."
native=${KELVANE_BUILD_DIR:-build}
win=${KELVANE_WIN_BUILD_DIR:-build-win}
proof="$win/proof"
rm -rf "$proof"; mkdir -p "$proof"
source scripts/windows/wine-env.sh

shot() { import -window root "$proof/$1.png" 2> /dev/null || true; }
fail() {
  echo "prove-installer: $*" >&2
  shot failure
  echo "prove-installer: the screen is in $proof/failure.png" >&2
  exit 1
}
# Waits up to $2 seconds for a window whose name matches $1; prints its id.
wait_window() {
  local id=""
  for _ in $(seq 1 $(($2 * 5))); do
    id=$(xdotool search --onlyvisible --name "$1" 2> /dev/null | head -1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

# --- install, for this user only ------------------------------------------------
drive_c="$WINEPREFIX/drive_c"
# The folders of the user as Wine names them.
user_folder() { winepath -u "$(wine cmd /c echo "%$1%" 2> /dev/null | tr -d '\r')" 2> /dev/null; }
local_appdata=$(user_folder LOCALAPPDATA)
appdata=$(user_folder APPDATA)
desktop=$(winepath -u 'C:\users\'"$(wine cmd /c echo %USERNAME% 2> /dev/null | tr -d '\r')"'\Desktop')
[ -d "$local_appdata" ] && [ -d "$appdata" ] || fail "Wine names no user's AppData folders"
install_dir="$local_appdata/Programs/Kelvane"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvane'
rm -rf "$drive_c/Toran" "$install_dir"
wine reg delete "$uninstall_key" /f > /dev/null 2>&1 || true
wineserver -w

# The rights of every folder as Wine keeps them: the Unix mode and the
# security descriptor that Wine stores beside a file when its rights are set.
folder_rights() {
  python3 - "$drive_c" << 'PY'
import os, sys
root = sys.argv[1]
for folder, dirs, _ in os.walk(root):
    dirs[:] = [d for d in dirs if not os.path.islink(os.path.join(folder, d))]
    try:
        sd = os.getxattr(folder, "user.wine.sd").hex()
    except OSError:
        sd = "-"
    print(oct(os.stat(folder).st_mode), sd, os.path.relpath(folder, root))
PY
}
program_files() { ls -aR "$drive_c/Program Files" "$drive_c/Program Files (x86)" 2> /dev/null; }
folder_rights > "$proof/rights-before"
program_files > "$proof/program-files-before"

# The installer's manifest asks to run as its caller: no elevation prompt.
grep -aq 'level="asInvoker"' "$win/kelvane-setup.exe" ||
  fail "kelvane-setup.exe asks for more than its user's rights"
# Every process the installer starts is traced, so a tool that changes rights
# (icacls, cacls, takeown, PowerShell) is seen even where Wine only pretends
# to run it.
WINEDEBUG=+process wine "$win/kelvane-setup.exe" /S 2> "$proof/install-processes.log"
wineserver -w
if grep -i 'cmdline' "$proof/install-processes.log" |
  grep -Ei '(icacls|cacls|takeown|powershell|setacl)'; then
  fail "the installer ran a tool that changes rights"
fi

program="$install_dir/kelvane.exe"
[ -f "$program" ] || fail "the installer put no kelvane.exe in the user's Programs folder"
[ -f "$install_dir/uninstall.exe" ] || fail "no uninstaller"
program_files > "$proof/program-files-after"
cmp -s "$proof/program-files-before" "$proof/program-files-after" ||
  fail "the installer changed Program Files: $(diff "$proof/program-files-before" "$proof/program-files-after")"
[ ! -e "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/기초DB 생성.lnk" ] &&
  ! ls "$drive_c"/users/Public/Desktop/*.lnk 2> /dev/null | grep -q "기초DB 생성.lnk" ||
  fail "a shortcut was made for all users"
[ -f "$appdata/Microsoft/Windows/Start Menu/Programs/기초DB 생성.lnk" ] ||
  fail "no start-menu shortcut 기초DB 생성 of the user"
[ -f "$desktop/기초DB 생성.lnk" ] || fail "no desktop shortcut 기초DB 생성 of the user"
uninstall_string=$(wine reg query "$uninstall_key" /v UninstallString 2> /dev/null | tr -d '\r' |
  sed -n 's/.*REG_SZ *//p')
[ "$uninstall_string" = "\"$(winepath -w "$install_dir/uninstall.exe" 2> /dev/null)\"" ] ||
  fail "no uninstall entry under HKCU naming the uninstaller (found: '$uninstall_string')"
wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kelvane' > /dev/null 2>&1 &&
  fail "an uninstall entry for all users under HKLM"
folder_rights > "$proof/rights-after"
# The folders that were there keep their rights; the new ones carry no rights
# of their own (they inherit the user's).
python3 - "$proof/rights-before" "$proof/rights-after" << 'PY' || fail "the installer changed a folder's rights"
import sys
def read(name):
    out = {}
    for line in open(name, encoding="utf-8", errors="surrogateescape"):
        mode, sd, path = line.rstrip("\n").split(" ", 2)
        out[path] = (mode, sd)
    return out
before, after = read(sys.argv[1]), read(sys.argv[2])
bad = [p for p, r in after.items() if (p in before and before[p] != r) or (p not in before and r[1] != "-")]
for p in bad:
    print("rights changed:", p, before.get(p), after[p], file=sys.stderr)
sys.exit(1 if bad else 0)
PY
[ ! -e "$drive_c/Toran" ] || fail "the installer touched C:\\Toran"

# --- the office and the PC's script with one zone --------------------------------
office_dir="$proof/office"
mkdir -p "$office_dir/update"
"$native/kelvane-office" --http-port 0 --https-port 0 --admin-port 0 \
  --db "$office_dir/office.db" --cert-dir "$office_dir/certs" --update-dir "$office_dir/update" \
  --data data > "$office_dir/out.log" 2> "$office_dir/office.log" &
office=$!
kelvane_cleanups+=("kill $office 2>/dev/null; wait $office 2>/dev/null")
for _ in $(seq 1 100); do grep -q listening "$office_dir/out.log" && break; sleep 0.1; done
read -r http https admin < <(sed -n 's/.*http=\([0-9]*\) https=\([0-9]*\) admin=\([0-9]*\).*/\1 \2 \3/p' \
  "$office_dir/out.log")
[ -n "${admin:-}" ] || fail "kelvane-office did not start: $(cat "$office_dir/office.log")"

# The lot-number script as the program writes it (its CREATE statements come
# from a run of the Linux program), with the zone 여의도동 added.
seed="$proof/seed"
mkdir -p "$seed"
QT_QPA_PLATFORM=offscreen "$native/kelvane" --root "$seed" > /dev/null 2>&1 &
seeder=$!
for _ in $(seq 1 100); do [ -f "$seed/ROAD/JIBUN.bin" ] && break; sleep 0.1; done
sleep 1
kill -TERM $seeder; wait $seeder || true
[ -f "$seed/ROAD/JIBUN.sql" ] || fail "the Linux program wrote no JIBUN.sql"
mkdir -p "$drive_c/Toran/ROAD"
{
  cat "$seed/ROAD/JIBUN.sql"
  printf "INSERT INTO \"JIBUN\" VALUES ('JUSO', 'A0001', '서울특별시 영등포구 여의도동', '서울특별시', '영등포구', '여의도동', '', '1156011000', '', '');\r\n" |
    iconv -f UTF-8 -t CP949
} > "$drive_c/Toran/ROAD/JIBUN.sql"

# --- the operator ---------------------------------------------------------------
ca="Z:$(cd "$office_dir/certs" && pwd)/ca.pem"
started=$(date +%s.%N)
wine "$program" --head-office-https "https://127.0.0.1:$https" --head-office-http "http://127.0.0.1:$http" \
  --admin-app "https://127.0.0.1:$admin" --db-server "127.0.0.1:$http" --update-url "http://127.0.0.1:$http" \
  --ca-file "$ca" > "$proof/program.log" 2>&1 &
kelvane_pid=$!
login=$(wait_window "사용인증" 60) || fail "no sign-in window within 60 s"
echo "prove-installer: sign-in window after $(echo "$(date +%s.%N) - $started" | bc) s"
sleep 1
shot 1-sign-in
xdotool windowfocus --sync "$login" 2> /dev/null || true
xdotool type --delay 60 demo
xdotool key Tab
xdotool type --delay 60 demo
xdotool key Return

main=$(wait_window "^기초DB 생성$" 60) || fail "no main window after the sign-in"
sleep 2
shot 2-signed-in
# The eight default groups are in the group table once the sign-in is through.
groups() {
  python3 -c 'import sqlite3,sys; print(sqlite3.connect("file:"+sys.argv[1]+"?mode=ro", uri=True).execute(
    "SELECT count(*) FROM \"GROUP\" WHERE PART = ?", ("JUSO",)).fetchone()[0])' "$1"
}
details() {
  python3 -c 'import sqlite3,sys; print(sqlite3.connect("file:"+sys.argv[1]+"?mode=ro", uri=True).execute(
    "SELECT count(*) FROM JIBUN WHERE PART = ?", ("JUA0001",)).fetchone()[0])' "$1"
}

# The zone's row is the first of the zone grid, at the left under its caption:
# a click on it opens the zone and, the zone having no addresses yet, they download.
xdotool mousemove --window "$main" 185 130 click 1
for _ in $(seq 1 60); do
  [ "$(details "$drive_c/Toran/ROAD/JIBUN.bin" 2> /dev/null || echo 0)" -gt 0 ] && break
  sleep 0.5
done
sleep 2
shot 3-zone-opened

# The operator closes the window: the program writes its tables and ends.
wine taskkill /im kelvane.exe > /dev/null 2>&1 || true
for _ in $(seq 1 60); do kill -0 "$kelvane_pid" 2> /dev/null || break; sleep 0.5; done
kill -0 "$kelvane_pid" 2> /dev/null && fail "the program did not end after its window was closed"
wineserver -w

# --- what the shop's PC holds now ----------------------------------------------------
road="$drive_c/Toran/ROAD"
for name in JIBUN.bin JIBUN.sql ROAD.bin GROUP.bin GROUP.sql; do
  [ -s "$road/$name" ] || fail "C:\\Toran\\ROAD\\$name is missing"
done
got_groups=$(groups "$road/GROUP.bin")
got_details=$(details "$road/JIBUN.bin")
[ "$got_groups" = 8 ] || fail "the group table holds $got_groups lot-number groups, not the eight defaults"
[ "$got_details" -gt 0 ] || fail "no detail address of the zone was downloaded"
iconv -f CP949 -t UTF-8 "$road/JIBUN.sql" | grep -q "JUA0001" ||
  fail "the lot-number script was not written at the end"

# --- uninstall: the program goes, the shop's data stays --------------------------
(cd "$road" && sha256sum ./*) > "$proof/toran-before-uninstall"
wine "$install_dir/uninstall.exe" /S
wineserver -w
for _ in $(seq 1 50); do [ -e "$program" ] || break; sleep 0.2; done
[ ! -e "$install_dir" ] || fail "the uninstaller left $(ls -A "$install_dir")"
wine reg query "$uninstall_key" > /dev/null 2>&1 && fail "the uninstall entry stayed under HKCU"
[ ! -e "$desktop/기초DB 생성.lnk" ] || fail "the desktop shortcut stayed"
(cd "$road" && sha256sum ./*) | cmp -s - "$proof/toran-before-uninstall" ||
  fail "the uninstaller changed C:\\Toran\\ROAD"
echo "prove-installer: installed for the user in $(winepath -w "$install_dir"), signed in, 8 groups," \
  "zone 여의도동 with $got_details addresses, tables in C:\\Toran\\ROAD; uninstalled, the tables kept"
