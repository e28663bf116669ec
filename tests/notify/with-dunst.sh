#!/bin/sh
# Runs a test program on a private session bus of its own, with a real notification daemon
# (dunst) showing on a virtual display of its own; or, with --no-service first, on a private bus
# where no notification service is.
set -eu
if [ "${1:-}" = "--no-service" ]; then
    shift
    exec dbus-run-session -- "$@"
fi
exec dbus-run-session -- xvfb-run -a sh -c '
    dunst -config /dev/null >/dev/null 2>&1 &
    daemon=$!
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null |
            grep -q "boolean true"; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            echo "the notification daemon did not come up" >&2
            kill "$daemon" 2>/dev/null || true
            exit 1
        fi
        sleep 0.1
    done
    status=0
    "$@" || status=$?
    kill "$daemon" 2>/dev/null || true
    exit "$status"
' sh "$@"
