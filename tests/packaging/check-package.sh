#!/bin/sh
# Builds the Debian package from the build folder and checks it as a distribution would: the
# desktop entry and the AppStream metainfo validate, lintian finds no error, the package holds
# exactly the files it should. Installed from it into a throwaway root, the program starts, makes
# its data file and ends with status 0 on SIGTERM; its window carries the desktop entry's id as
# its class in an X server and as its app id under Wayland, so that the desktop groups it with its
# launcher; and purging the package leaves nothing of it but the user's data folder.
#   check-package.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build_dir=$2
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
need() { command -v "$1" >/dev/null 2>&1 || { echo "SKIP: $1 is not installed (scripts/setup.sh installs it)"; exit 77; }; }
for tool in desktop-file-validate appstreamcli lintian dpkg dpkg-deb cpack xvfb-run xwininfo xprop weston; do
    need "$tool"
done
dpkg-query -W -f='${Status}' qt6-wayland 2>/dev/null | grep -q 'ok installed' ||
    { echo "SKIP: qt6-wayland is not installed (scripts/setup.sh installs it)"; exit 77; }

desktop="$source_dir/packaging/com.quillary.app.desktop"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate says: $out"

out=$(appstreamcli validate --no-net --pedantic "$source_dir/packaging/com.quillary.app.metainfo.xml" 2>&1) ||
    fail "appstreamcli: $out"
# Infos are allowed (its capitalisation check does not read Cyrillic); warnings and errors not.
echo "$out" | grep -E '^(W|E):' && fail "appstreamcli warns: $out"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build_dir" && cpack -G DEB -B "$work/package" >/dev/null) || fail "cpack could not make the package"
deb=$(ls "$work"/package/quillary_*_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { fail "no package"; exit 1; }

tags=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'root privileges' || true)
echo "$tags" | grep -E '^E:' && fail "lintian errors: $tags"

expected='./usr/bin/quillary
./usr/share/applications/com.quillary.app.desktop
./usr/share/doc/quillary/changelog.gz
./usr/share/doc/quillary/copyright
./usr/share/icons/hicolor/128x128/apps/com.quillary.app.png
./usr/share/icons/hicolor/256x256/apps/com.quillary.app.png
./usr/share/icons/hicolor/32x32/apps/com.quillary.app.png
./usr/share/icons/hicolor/scalable/apps/com.quillary.app.svg
./usr/share/man/man1/quillary.1.gz
./usr/share/metainfo/com.quillary.app.metainfo.xml'
files=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | sort)
[ "$files" = "$expected" ] || fail "the package holds:
$files"

# Installed into a throwaway root with a package database of its own (its dependencies are the
# host's), started offscreen with a data folder of its own; purged at the end.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg_root() { dpkg --root="$root" --log=/dev/null --force-depends --force-not-root "$@"; }
dpkg_root -i "$deb" >"$work/dpkg.out" 2>&1 || fail "dpkg could not install it: $(cat "$work/dpkg.out")"
home="$root/home/user/.config"
mkdir -p "$home"
XDG_CONFIG_HOME="$home" QT_QPA_PLATFORM=offscreen "$root/usr/bin/quillary" >"$work/out" 2>&1 &
pid=$!
tries=0
until [ -f "$home/com.quillary.app/quillary.db" ] || [ "$tries" -gt 200 ]; do
    tries=$((tries + 1))
    sleep 0.1
done
[ -f "$home/com.quillary.app/quillary.db" ] || fail "the installed program made no data file"
sleep 0.5
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "the installed program ended with status $status: $(cat "$work/out")"

# The window as an X11 desktop sees it.
grep -qx 'StartupWMClass=com.quillary.app' "$desktop" || fail "the desktop entry names no StartupWMClass"
out=$(XDG_CONFIG_HOME="$home" xvfb-run -a "$source_dir/tests/packaging/window-identity.sh" \
    "$root/usr/bin/quillary" 2>&1) || fail "window: $out"
echo "$out" | grep -qx 'WM_CLASS(STRING) = "quillary", "com.quillary.app"' || fail "window class: $out"
echo "$out" | grep -q '^_NET_WM_ICON(CARDINAL) = ' || fail "the window has no icon: $out"

# And as a Wayland desktop sees it: the app id the window gives a (headless) compositor.
out=$(XDG_CONFIG_HOME="$home" "$source_dir/tests/packaging/wayland-app-id.sh" "$root/usr/bin/quillary" 2>&1) ||
    fail "wayland: $out"
[ "$out" = 'set_app_id("com.quillary.app")' ] || fail "wayland app id: $out"

# Purging takes every file of the package and leaves the user's data folder.
dpkg_root -P quillary >"$work/dpkg.out" 2>&1 || fail "dpkg could not purge it: $(cat "$work/dpkg.out")"
left=$(cd "$root" && find . -mindepth 1 | grep -v -e '^\./var$' -e '^\./var/lib$' -e '^\./var/lib/dpkg' \
    -e '^\./home$' -e '^\./home/user$' -e '^\./home/user/\.config$' \
    -e '^\./home/user/\.config/com\.quillary\.app' || true)
[ -z "$left" ] || fail "purging left behind: $left"
[ -f "$home/com.quillary.app/quillary.db" ] || fail "purging took the data folder"
exit "$failed"
