#!/bin/bash
# Runs the program in a real X window (a virtual display) on a private session bus with the
# accessibility bus of its own, over a seeded journal in a private data folder, and the stress
# clients of stress.py beside it. Usage: run-stress.sh PROGRAM [SECONDS]
# Passes when the program is still running after the actions and then ends with status 0 on
# SIGTERM, with nothing an address sanitiser would report on its standard error.
set -u
here=$(cd "$(dirname "$0")" && pwd)

if [[ ${1:-} == --session ]]; then
    program=$2 home=$3 seconds=$4
    /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    launcher=$!
    tries=0
    # Asked without starting it: a second launcher activated by the bus would outlive the test.
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null |
            grep -q "boolean true"; do
        tries=$((tries + 1))
        if ((tries > 100)); then
            echo "FAIL: the accessibility bus did not come up" >&2
            exit 1
        fi
        sleep 0.1
    done
    env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DOWNLOAD_DIR="$home/Downloads" \
        XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" >"$home/stdout.txt" 2>"$home/stderr.txt" &
    app=$!
    PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$here" TMPDIR="$home" /usr/bin/python3 -u "$here/stress.py" "$app" "$seconds"
    rc=$?
    if kill -0 "$app" 2>/dev/null; then
        kill -TERM "$app"
    fi
    wait "$app"
    status=$?
    kill "$launcher" 2>/dev/null
    if ((status != 0)); then
        echo "FAIL: the program ended with status $status" >&2
        rc=1
    fi
    if grep -q "AddressSanitizer\|LeakSanitizer\|runtime error:" "$home/stderr.txt"; then
        echo "FAIL: the sanitiser reported on the program" >&2
        rc=1
    fi
    if ((rc != 0)); then
        echo "--- the program's standard error:" >&2
        tail -c 20000 "$home/stderr.txt" >&2
    fi
    exit $rc
fi

program=$(realpath "$1")
seconds=${2:-40}
home=$(mktemp -d "${TMPDIR:-/tmp}/quillary-a11y.XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config" "$home/Downloads" "$home/runtime"
chmod 700 "$home/runtime"
/usr/bin/python3 "$here/seed_journal.py" "$home/config/com.quillary.app" || exit 1
dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1200x24" \
    "$here/run-stress.sh" --session "$program" "$home" "$seconds"
