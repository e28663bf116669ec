#!/bin/sh
# Runs a test program on a private session bus of its own, on a virtual display of its own, with
# a real notification daemon (dunst). The bus knows only the services named here, never the
# system's (whose dunst it would start). The first argument may choose how the daemon is there:
#   (none)          it runs before the program starts, as `dunst -config /dev/null` (bodies are
#                   plain text);
#   --activatable   it does not run, it is only installed on the bus (a .service file): the first
#                   call to the notification service starts it, reading bodies as markup as
#                   Debian's own dunstrc has it; DUNST_CONFIG in the bus's activation environment
#                   names another config for the next start;
#   --no-service    nothing is there.
set -eu
mode=running
case "${1:-}" in
--activatable | --no-service)
    mode=${1#--}
    shift
    ;;
esac
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/services"
cat >"$dir/bus.conf" <<EOF
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$dir/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
if [ "$mode" = activatable ]; then
    printf '[global]\n    markup = full\n' >"$dir/markup.dunstrc"
    cat >"$dir/notifications" <<EOF
#!/bin/sh
exec dunst -config "\${DUNST_CONFIG:-$dir/markup.dunstrc}" >/dev/null 2>&1
EOF
    chmod +x "$dir/notifications"
    cat >"$dir/services/org.freedesktop.Notifications.service" <<EOF
[D-BUS Service]
Name=org.freedesktop.Notifications
Exec=$dir/notifications
EOF
fi
# The display first, so that the bus, and the daemon it starts, can show on it.
status=0
xvfb-run -a dbus-run-session --config-file="$dir/bus.conf" -- sh -c '
    if [ "$1" != running ]; then
        shift
        exec "$@"
    fi
    shift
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
' sh "$mode" "$@" || status=$?
exit "$status"
