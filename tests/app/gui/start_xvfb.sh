# Sourced by the scripts that show a window on a virtual X display.
#
# start_xvfb WORK SIZE [SECONDS]: starts Xvfb with one screen of SIZE
# (1024x768) on a display number nobody uses, which Xvfb picks and writes
# to fd 3 (WORK/display); its messages go to WORK/xvfb.log. Sets xvfb_pid
# and DISPLAY, and unsets what would lead Qt elsewhere. Without -noreset
# the server starts over whenever its last client leaves, and a program
# connecting just then fails. Returns 1, with the reason on stderr, when
# the server does not start within SECONDS (default 10).
start_xvfb() {
  local work=$1 size=$2 limit=${3:-10} i
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.log" &
  xvfb_pid=$!
  for ((i = 0; i < limit * 10; i++)); do
    [ -s "$work/display" ] && break
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2
      return 1
    fi
    sleep 0.1
  done
  if [ ! -s "$work/display" ]; then
    echo "Xvfb gave no display number" >&2
    return 1
  fi
  export DISPLAY=":$(head -n 1 "$work/display")"
  unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}
