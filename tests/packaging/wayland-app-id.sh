#!/bin/sh
# Starts the program given on Qt's Wayland platform under a headless Weston of its own and prints
# the app id its window gives the compositor (read from the client's own protocol log), by which a
# Wayland desktop matches the window with its desktop entry.
#   wayland-app-id.sh PROGRAM
set -eu
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR="$runtime"
weston --backend=headless-backend.so --socket=quillary-test --idle-time=0 >"$runtime/weston.log" 2>&1 &
weston=$!
tries=0
until [ -S "$runtime/quillary-test" ] || [ "$tries" -ge 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
WAYLAND_DISPLAY=quillary-test QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 "$1" >"$runtime/program.log" 2>&1 &
program=$!
tries=0
until grep -q 'xdg_toplevel@[0-9]*\.set_app_id(' "$runtime/program.log" || [ "$tries" -ge 300 ] ||
    ! kill -0 "$program" 2>/dev/null; do
    sleep 0.1
    tries=$((tries + 1))
done
status=0
grep -o 'xdg_toplevel@[0-9]*\.set_app_id("[^"]*")' "$runtime/program.log" | sed 's/^xdg_toplevel@[0-9]*\.//' |
    head -n 1 | grep . || {
    echo "the window gave no app id"
    grep -v '^\[' "$runtime/program.log" | head -n 10
    status=1
}
kill -TERM "$program" 2>/dev/null || true
wait "$program" || true
kill -TERM "$weston" 2>/dev/null || true
wait "$weston" || true
rm -rf "$runtime"
exit "$status"
