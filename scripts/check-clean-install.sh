#!/bin/sh
# Installs the package with apt on a clean Debian 12 (a minimal debootstrap root), starts the
# program from its desktop entry as a launcher does (gio launch, in Xvfb), checks its window and
# data file, then purges the package and checks that nothing of it is left but the user's data.
# Needs root, debootstrap and the Debian mirror of the machine's apt sources; takes a few minutes. Not part of `make test`.
#   scripts/check-clean-install.sh [PACKAGE.deb]
set -eu
command -v debootstrap >/dev/null || { echo "debootstrap is needed: apt-get install debootstrap" >&2; exit 2; }
deb=$(realpath "${1:-build/quillary_1.0.0_amd64.deb}")
root=$(mktemp -d /tmp/quillary-clean-XXXXXX)
chmod 755 "$root"
cleanup() {
    for m in dev/pts dev proc; do umount "$root/$m" 2>/dev/null || true; done
    rm -rf "$root"
}
trap cleanup EXIT
# The machine's own Debian mirror, as its apt sources name it (MIRROR overrides): the first source
# of the bookworm suite, in the deb822 form or the one-line form.
mirror=${MIRROR:-$(
    { cat /etc/apt/sources.list.d/*.sources 2>/dev/null; echo; } | awk '
        /^URIs:/ { uri = $2 } /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") found = uri }
        /^$/ { if (found) { print found; exit } uri = "" }'
)}
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true)
[ -n "$mirror" ] || { echo "no bookworm source in the apt sources: set MIRROR" >&2; exit 2; }
debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/quillary.deb"
cat >"$root/tmp/check.sh" <<'INNER'
#!/bin/sh
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq /tmp/quillary.deb >/dev/null
grep -q com.quillary.app /usr/share/icons/hicolor/icon-theme.cache
apt-get install -y -qq --no-install-recommends xvfb xauth x11-utils libglib2.0-bin >/dev/null
cat >/tmp/launch.sh <<'LAUNCH'
#!/bin/sh
export XDG_CONFIG_HOME=/tmp/home/.config
mkdir -p "$XDG_CONFIG_HOME"
gio launch /usr/share/applications/com.quillary.app.desktop
window=""
for i in $(seq 1 150); do
    window=$(xwininfo -root -children | grep '("quillary" "com.quillary.app")' | grep -v ' 1x1+' || true)
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || { echo "no window"; exit 1; }
[ -f "$XDG_CONFIG_HOME/com.quillary.app/quillary.db" ] || { echo "no data file"; exit 1; }
kill -TERM "$(pidof quillary)"
LAUNCH
chmod +x /tmp/launch.sh
xvfb-run -a /tmp/launch.sh
sleep 1
dpkg -L quillary >/tmp/files
apt-get purge -y -qq quillary >/dev/null
left=0
while read -r f; do [ -f "$f" ] && { echo "left behind: $f"; left=1; }; done </tmp/files
[ -f /tmp/home/.config/com.quillary.app/quillary.db ] || { echo "the data folder went"; exit 1; }
exit "$left"
INNER
chmod +x "$root/tmp/check.sh"
chroot "$root" /tmp/check.sh
echo "clean install: the program started from its desktop entry; purged, nothing left but the data"
