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
# The office also publishes a signed newer version, the installed program's own
# bytes with a trailer: the program finds it at its start, closes itself, and
# the new program replaces the installed kelvane.exe and starts it, so the
# operator signs in to the new program. A start after that removes what the
# update left in the staging folder.
#
# The person at the keyboard is xdotool on the virtual display. The zone to open
# is put in the PC's lot-number script beforehand (typing Hangul into Wine from
# a virtual keyboard does not work), which also proves that a table is rebuilt
# from its script on Windows.
set -euo pipefail
trap 'echo "prove-installer: line $LINENO failed: $BASH_COMMAND" >&2' ERR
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

# Seconds since $1 (a `date +%s.%N`), to a tenth.
seconds_since() { printf '%.1f' "$(echo "$(date +%s.%N) - $1" | bc)"; }
# The processes of this Wine prefix whose program is a kelvane.exe: the
# program, and the new program's copy that puts an update in place. Another
# Wine prefix on this machine may run its own.
kelvane_processes() {
  local p
  for p in /proc/[0-9]*; do
    tr '\0' '\n' 2> /dev/null < "$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    tr '\0' ' ' 2> /dev/null < "$p/cmdline" | grep -qi 'kelvane\.exe' && echo "${p#/proc/}"
  done
  return 0
}
# Waits up to $1 seconds until no kelvane.exe of this prefix runs.
wait_programs_end() {
  for _ in $(seq 1 $(($1 * 2))); do
    [ -z "$(kelvane_processes)" ] && return 0
    sleep 0.5
  done
  return 1
}
# The windows on screen with their names, for a failure's report.
windows_on_screen() {
  local id
  for id in $(xdotool search --onlyvisible --name '' 2> /dev/null); do
    echo "$id $(xdotool getwindowname "$id" 2> /dev/null)"
  done
}
sha() { sha256sum < "$1" | cut -d' ' -f1; }

# --- the head office, whose servers the installer is given ---------------------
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
# The servers come as the installer's options, as a head office's deployment
# tool would give them; the shortcut starts the program with none.
# The authority's file in a folder whose name has a space, as "My Files"
# would: the option then comes quoted, and servers.ini must hold it whole.
mkdir -p "$office_dir/head office ca"
cp "$office_dir/certs/ca.pem" "$office_dir/head office ca/ca.pem"
ca="Z:$(cd "$office_dir/head office ca" && pwd)/ca.pem"
server_options=("/HEAD_HTTPS=https://127.0.0.1:$https" "/HEAD_HTTP=http://127.0.0.1:$http"
  "/ADMIN_APP=https://127.0.0.1:$admin" "/DB_SERVER=127.0.0.1:$http"
  "/UPDATE_URL=http://127.0.0.1:$http" "/CA_FILE=$ca")
WINEDEBUG=+process wine "$win/kelvane-setup.exe" /S "${server_options[@]}" 2> "$proof/install-processes.log"
wineserver -w
if grep -i 'cmdline' "$proof/install-processes.log" |
  grep -Ei '(icacls|cacls|takeown|powershell|setacl)'; then
  fail "the installer ran a tool that changes rights"
fi

program="$install_dir/kelvane.exe"
[ -f "$program" ] || fail "the installer put no kelvane.exe in the user's Programs folder"
[ -f "$install_dir/uninstall.exe" ] || fail "no uninstaller"
# The static Qt's prefix field names the program's resources, not the build
# folder of the libraries (a path any account may create on the drive).
qt_prefix=$(perl -0777 -ne 'print $1 while /qt_prfxpath=([^\0]*)/g' "$program")
[ "$qt_prefix" = ":/qt" ] || fail "the installed program's Qt prefix is '$qt_prefix', not :/qt"
# Its version resource, icon and manifest, read by the test that reads the
# built program's, survived the packing.
identity_program="$(winepath -w "$program")"
KELVANE_IDENTITY_PROGRAM="$identity_program" wine "$win/tests/windows/platform_tests.exe" \
  --gtest_filter='ProgramIdentityTest.*' > "$proof/identity.log" 2>&1 ||
  fail "the installed program's version resource, icon or manifest: $(grep -E 'Failure|Expected|Which|no ' "$proof/identity.log" | head -5)"
grep -q '\[  PASSED  \] 2 tests' "$proof/identity.log" ||
  fail "the identity tests of the installed program did not run: $(tail -3 "$proof/identity.log")"
for licence in README.txt Qt.txt LGPL-3.0-only.txt SQLite.txt libsodium.txt curl.txt simdjson.txt; do
  cmp -s "$install_dir/licenses/$licence" "packaging/licenses/$licence" ||
    fail "the installer did not put the licence $licence beside the program"
done
# Every option is in the installation's servers.ini, under [SERVER].
servers_ini="$install_dir/servers.ini"
[ -f "$servers_ini" ] || fail "the installer wrote no servers.ini"
for option in "${server_options[@]}"; do
  line=${option#/}
  tr -d '\r' < "$servers_ini" | grep -qxF "$line" || fail "servers.ini lacks $line: $(cat "$servers_ini")"
done
tr -d '\r' < "$servers_ini" | sed -n '1p' | grep -qx '\[SERVER\]' ||
  fail "servers.ini does not start with [SERVER]: $(cat "$servers_ini")"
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

# --- the PC's script with one zone ---------------------------------------------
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

# --- a newer version, published by the office -----------------------------------
# The installed program's bytes with a trailer (a PE file runs with data after
# it): the new program is known by its hash, and runs like the old one.
version=$(sed -n 's/^project(Kelvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
new_version="${version%.*}.$((${version##*.} + 1))"
publisher="$proof/publisher"
mkdir -p "$publisher/new"
update_key=$("$native/kelvane-sign-update" keygen --key "$publisher/secret.key") ||
  fail "kelvane-sign-update made no key pair"
cp "$program" "$publisher/new/kelvane.exe"
printf '\nkelvane %s, published by prove-installer\n' "$new_version" >> "$publisher/new/kelvane.exe"
# A file the installer never put there, which the uninstaller must remove too.
printf 'brought by the update %s\n' "$new_version" > "$publisher/new/kelvane-update-notes.txt"
"$native/kelvane-sign-update" sign --key "$publisher/secret.key" --version "$new_version" \
  --out "$office_dir/update" "$publisher/new/kelvane.exe" "$publisher/new/kelvane-update-notes.txt" \
  > /dev/null || fail "the update was not signed"
old_sha=$(sha "$program")
new_sha=$(sha "$publisher/new/kelvane.exe")
staging="$install_dir/.kelvane-update"
failed_record="$install_dir/.kelvane-update-failed"
update_log() { grep -c "GET /smartupdate/kelvane/$1 -> $2 " "$office_dir/office.log" || true; }

# --- another account of the PC plants its servers ------------------------------
# C:\Toran is writable by every account: one writes its own sign-in, exchange
# and update servers, its authority and its update key into the shared
# kelvane.ini. Its "servers" note every connection; none may come.
planted_dir="$proof/planted"
mkdir -p "$planted_dir"
python3 - "$planted_dir/connections" > "$planted_dir/port" 2> "$planted_dir/err" << 'PY' &
import socket, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(16)
print(server.getsockname()[1], flush=True)
while True:
    connection, peer = server.accept()
    with open(sys.argv[1], "a") as log:
        log.write(f"{peer}\n")
    connection.close()
PY
planted=$!
kelvane_cleanups+=("kill $planted 2>/dev/null; wait $planted 2>/dev/null")
for _ in $(seq 1 50); do [ -s "$planted_dir/port" ] && break; sleep 0.1; done
planted_port=$(cat "$planted_dir/port")
[ -n "$planted_port" ] || fail "the planted server did not start: $(cat "$planted_dir/err")"
planted_key=$("$native/kelvane-sign-update" keygen --key "$planted_dir/secret.key") ||
  fail "kelvane-sign-update made no key pair for the planted key"
printf '[SERVER]\r\nHEAD_HTTPS=https://127.0.0.1:%s\r\nHEAD_HTTP=http://127.0.0.1:%s\r\nADMIN_APP=https://127.0.0.1:%s\r\nDB_SERVER=127.0.0.1:%s\r\nUPDATE_URL=http://127.0.0.1:%s\r\nCA_FILE=Z:%s\r\nUPDATE_KEY=%s\r\n' \
  "$planted_port" "$planted_port" "$planted_port" "$planted_port" "$planted_port" \
  "$(pwd)/$planted_dir/ca.pem" "$planted_key" > "$drive_c/Toran/kelvane.ini"
planted_connections() { [ -f "$planted_dir/connections" ] && wc -l < "$planted_dir/connections" || echo 0; }

# --- the operator ---------------------------------------------------------------
# As the shortcut starts it, with one exception: the key of this run's
# publisher, which a shop's program has built in.
program_options=(--update-key "$update_key")
started=$(date +%s.%N)
wine "$program" "${program_options[@]}" > "$proof/program.log" 2>&1 &
old_pid=$!
# The program finds the newer version at its start, stages it and closes
# itself before any sign-in; the new program puts itself in place and starts
# the installed program. That program checks again with the same compiled-in
# version, so the office stops publishing once the old one has the files.
downloaded="" old_ended="" login=""
# What the staging folder holds on the way, for the report.
declare -A seen_staged=()
for _ in $(seq 1 1200); do
  while IFS= read -r -d '' name; do seen_staged[$name]=1; done < <(
    cd "$staging" 2> /dev/null && find . -type f -printf '%P\0')
  if [ -z "$downloaded" ] && [ "$(update_log kelvane.exe 200)" -gt 0 ]; then
    rm -f "$office_dir/update/kelvane.inf" "$office_dir/update/kelvane.exe"
    downloaded=$(seconds_since "$started")
  fi
  if [ -z "$old_ended" ] && ! kill -0 "$old_pid" 2> /dev/null; then
    old_ended=$(date +%s.%N)
  fi
  login=$(xdotool search --onlyvisible --name "사용인증" 2> /dev/null | head -1 || true)
  if [ -n "$login" ]; then
    [ -n "$old_ended" ] && break
    fail "the program went on to its sign-in without the newer version (office: $(update_log kelvane.inf 200) lists served)"
  fi
  sleep 0.1
done
[ -n "$downloaded" ] || fail "the program did not download the update within 120 s"
[ -n "$old_ended" ] || fail "the program did not close itself for the update"
[ -n "$login" ] || fail "no sign-in window of the new program within 120 s of the start"
signed_in_after=$(seconds_since "$old_ended")
echo "prove-installer: update $new_version downloaded ${downloaded} s after the start, the old program" \
  "ended $(printf '%.1f' "$(echo "$old_ended - $started" | bc)") s after it, the new program's" \
  "sign-in window ${signed_in_after} s after its end; seen in the staging folder on the way:" \
  "$( ((${#seen_staged[@]})) && printf '%s\n' "${!seen_staged[@]}" | sort | paste -sd ' ' || echo nothing)"
sleep 1
shot 1-sign-in

# --- the update in place ---------------------------------------------------------
[ "$(sha "$program")" = "$new_sha" ] ||
  fail "the installed kelvane.exe is not the new version (sha256 $(sha "$program"))"
# The sign-in window is the installed program's, started again by the update.
login_pid=$(xdotool getwindowpid "$login" 2> /dev/null || true)
[ -n "$login_pid" ] && [ "$login_pid" != "$old_pid" ] && kelvane_processes | grep -qx "$login_pid" ||
  fail "the sign-in window belongs to no new kelvane.exe (pid '$login_pid'; running: $(kelvane_processes | tr '\n' ' '))"
login_command=$(tr '\0' ' ' < "/proc/$login_pid/cmdline")
case $login_command in
  *'\Programs\Kelvane\kelvane.exe'*) ;;
  *) fail "the new program runs from elsewhere than the installed kelvane.exe: $login_command" ;;
esac
[ ! -e "$failed_record" ] || fail "the update is recorded as failed: $(cat "$failed_record")"
info_log="$drive_c/Toran/ROAD/Info.log"
if [ -f "$info_log" ] && iconv -f CP949 -t UTF-8 "$info_log" | grep -q "업데이트 실패"; then
  fail "Info.log tells of a failed update: $(iconv -f CP949 -t UTF-8 "$info_log" | grep "업데이트 실패")"
fi
# The main window's caption carries the version (and, once signed in, the
# shop); a message box with no caption of its own is titled with the program's
# name alone. Nothing but the main window may stand beside the sign-in.
# (xdotool search fails when it finds nothing, hence the `|| true`.)
main_windows=$(xdotool search --onlyvisible --name "^기초DB 생성 [0-9]" 2> /dev/null | wc -l || true)
boxes=$(xdotool search --onlyvisible --name "^기초DB 생성$" 2> /dev/null | wc -l || true)
[ "$main_windows" = 1 ] && [ "$boxes" = 0 ] ||
  fail "not the main window alone beside the sign-in: $(windows_on_screen)"
# The office served the update once; the new program's own check found none,
# and said nothing, or there would be no sign-in window.
[ "$(update_log kelvane.inf 200)" = 1 ] || fail "the list of the update was served $(update_log kelvane.inf 200) times"
[ "$(update_log kelvane.inf 404)" -ge 1 ] || fail "the new program did not check for an update"
# What the update leaves in the staging folder, where it could not remove it:
# the new program's copy that put the files in place, while it still ran, and
# the backup of the old program. The staged program itself was moved in place.
left_by_update=()
while IFS= read -r -d '' file; do
  name=${file#"$install_dir/"}
  case $name in
    .kelvane-update/.finish-kelvane.exe) want=$new_sha ;;
    .kelvane-update/.backup/kelvane.exe) want=$old_sha ;;
    *) fail "the update left $name in the staging folder" ;;
  esac
  [ "$(sha "$file")" = "$want" ] || fail "$name in the staging folder is not the file it should be"
  left_by_update+=("$name")
done < <(find "$staging" -type f -print0 2> /dev/null)
xdotool windowfocus --sync "$login" 2> /dev/null || true
xdotool type --delay 60 demo
xdotool key Tab
xdotool type --delay 60 demo
xdotool key Return

# Signed in, the main window's caption names the shop.
main=$(wait_window "^기초DB 생성 [0-9.]* - 켈베인 데모점" 60) || fail "no main window of the shop after the sign-in: $(windows_on_screen)"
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
wait_programs_end 30 || fail "the program did not end after its window was closed"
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
# The planted servers heard nothing: the sign-in, the exchange and the update
# check went where the installation says. Info.log tells what was not used.
[ "$(planted_connections)" = 0 ] ||
  fail "the planted servers were reached $(planted_connections) times: $(cat "$planted_dir/connections")"
iconv -f CP949 -t UTF-8 "$road/Info.log" | grep -q 'kelvane.ini의 \[SERVER\] 설정(.*UPDATE_KEY.*)은 쓰지 않았습니다' ||
  fail "Info.log does not tell that the planted [SERVER] keys were not used"

# --- the next start: what the update left goes -----------------------------------
next_started=$(date +%s.%N)
wine "$program" "${program_options[@]}" > "$proof/program-next.log" 2>&1 &
next_pid=$!
wait_window "사용인증" 60 > /dev/null || fail "no sign-in window at the next start within 60 s"
next_signed_in_after=$(seconds_since "$next_started")
shot 4-next-start
[ ! -e "$staging" ] || fail "the next start left $(cd "$install_dir" && find .kelvane-update | tr '\n' ' ')"
[ "$(sha "$program")" = "$new_sha" ] || fail "the installed kelvane.exe changed at the next start"
cmp -s "$install_dir/kelvane-update-notes.txt" "$publisher/new/kelvane-update-notes.txt" ||
  fail "the update did not put its second file beside the program"
[ "$(update_log kelvane.inf 404)" -ge 2 ] || fail "the next start did not check for an update"
[ ! -e "$failed_record" ] || fail "the next start recorded a failed update: $(cat "$failed_record")"
[ "$(planted_connections)" = 0 ] || fail "the next start reached the planted servers"

# --- an install over the running program waits for it to end ----------------------
# Windows refuses to write to a running program: the installer, silent, waits
# for it to end instead of failing on the copy. It is still there after five
# seconds (a silent install takes about two here), the program untouched; it
# ends, with its program in place, once the program has.
wine "$win/kelvane-setup.exe" /S > "$proof/reinstall.log" 2>&1 &
reinstall=$!
sleep 5
kill -0 "$reinstall" 2> /dev/null || fail "the installer did not wait for the running program"
[ "$(sha "$program")" = "$new_sha" ] || fail "the installer changed the program while it ran"
wine taskkill /im kelvane.exe > /dev/null 2>&1 || true
wait_programs_end 30 || fail "the program of the next start did not end after its window was closed"
wait "$next_pid" 2> /dev/null || true
program_ended=$(date +%s.%N)
reinstall_status=0
wait "$reinstall" || reinstall_status=$?
reinstalled_after=$(seconds_since "$program_ended")
[ "$reinstall_status" = 0 ] || fail "the install over the running program ended with $reinstall_status"
[ "$(sha "$program")" = "$(sha "$win/kelvane-stripped.exe")" ] ||
  fail "the install did not put its program in place once the running one had ended"
tr -d '\r' < "$servers_ini" | grep -qxF "HEAD_HTTPS=https://127.0.0.1:$https" ||
  fail "an install without options did not keep servers.ini: $(cat "$servers_ini")"
wineserver -w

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
echo "prove-installer: installed for the user in $(winepath -w "$install_dir"), updated to $new_version" \
  "at the start (the new program's sign-in ${signed_in_after} s after the old one ended; left in the" \
  "staging folder: ${left_by_update[*]:-nothing}, gone at the next start, whose sign-in came after" \
  "${next_signed_in_after} s), signed in through the servers its installer was given (none of those planted in" \
  "C:\\Toran\\kelvane.ini reached), 8 groups, zone 여의도동 with $got_details addresses, tables in" \
  "C:\\Toran\\ROAD; an install over the running program waited for it and ended ${reinstalled_after} s" \
  "after it; uninstalled, the tables kept"
