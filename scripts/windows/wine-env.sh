# Sourced by the Wine scripts: a Wine prefix of the build's own (made fresh
# when missing), a virtual display, and clean-up at exit.
# Needs: $win (the Windows build folder).
case $win in
  /*) export WINEPREFIX="$win/wine" ;;
  *) export WINEPREFIX="$PWD/$win/wine" ;;
esac
# Quiet; KELVANE_WINEDEBUG gives Wine's channels for a run that needs them.
export WINEDEBUG=${KELVANE_WINEDEBUG:--all}
# The Windows build has only the Windows platform plugin.
unset QT_QPA_PLATFORM
# Wine resolves names through the system's resolver: an unknown name that its
# DNS server leaves unanswered (no network) gives up after a second.
export RES_OPTIONS="timeout:1 attempts:1"
# No Mono or Gecko installer dialogs: the program needs neither.
export WINEDLLOVERRIDES="mscoree=d;mshtml=d"

kelvane_cleanups=()
kelvane_cleanup() {
  for command in "${kelvane_cleanups[@]}"; do eval "$command" || true; done
}
trap kelvane_cleanup EXIT

# Starts a virtual display of a laptop's size, stopped at exit; its name is
# left in kelvane_display.
kelvane_start_display() {
  local n display_number=""
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display_number=$n; break; }
  done
  [ -n "$display_number" ] || { echo "no free display number" >&2; return 1; }
  Xvfb ":$display_number" -screen 0 1280x800x24 -nolisten tcp > /dev/null 2>&1 &
  kelvane_cleanups+=("kill $! 2>/dev/null; wait $! 2>/dev/null")
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$display_number" ] && break; sleep 0.1; done
  kelvane_display=":$display_number"
}

# A display of our own: Qt and wine's window system need one.
if [ -z "${KELVANE_WINE_DISPLAY:-}" ]; then
  kelvane_start_display
  export DISPLAY=$kelvane_display
else
  export DISPLAY=$KELVANE_WINE_DISPLAY
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making the Wine prefix $WINEPREFIX"
  wineboot -i > /dev/null 2>&1 || true
  wineserver -w
fi
# The virtual displays have no window manager. Wine leaves a window of its
# own to one (a managed window) and, at every hide of a top-level window (a
# message box answered, a dialog or the main window closed), waits for it to
# say the window is withdrawn, 2 s each time ("wait_for_withdrawn_state
# window ... wait timed out"): a widget test spent nearly all of its time
# there. The test programs (KELVANE_WINE_WINDOWS=own) have Wine handle their
# windows itself, frame included, as Windows does, and do not wait. The
# person of the installer's proof (xdotool) clicks into the client area as
# the display shows it without a frame: the default keeps managed windows.
case ${KELVANE_WINE_WINDOWS:-managed} in
  own) wine_managed=N ;;
  *) wine_managed=Y ;;
esac
if ! grep -q "^\"Managed\"=\"$wine_managed\"" "$WINEPREFIX/user.reg" 2> /dev/null; then
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d "$wine_managed" /f > /dev/null 2>&1
  wineserver -w
fi
kelvane_cleanups+=("wineserver -k 2>/dev/null")
