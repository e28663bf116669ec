#!/bin/sh
# Inside an X server (run under xvfb-run): starts the program given and prints what a desktop
# reads of its main window to match it with its launcher: WM_CLASS and whether it has an icon.
#   window-identity.sh PROGRAM
set -eu
QT_QPA_PLATFORM=xcb "$1" >/dev/null 2>&1 &
pid=$!
window=""
tries=0
while [ -z "$window" ] && [ "$tries" -lt 300 ]; do
    sleep 0.1
    tries=$((tries + 1))
    # The main window: the top-level window of our class that has a size of its own.
    window=$(xwininfo -root -children 2>/dev/null |
        awk '/\("quillary" "com\.quillary\.app"\)/ && $0 !~ / 1x1\+/ { print $1; exit }')
done
status=0
if [ -n "$window" ]; then
    xprop -id "$window" WM_CLASS
    xprop -id "$window" _NET_WM_ICON | head -n 1
else
    echo "no window of the program appeared"
    xwininfo -root -children 2>&1 | head -n 20
    status=1
fi
kill -TERM "$pid"
wait "$pid" || true
exit "$status"
