#!/bin/sh
# The Debian package on a clean Debian 12 root: a copy of a root made by
# `debootstrap --variant=minbase bookworm` gets the package with
# `apt-get install ./groupsim_….deb` (its Depends only, no Recommends);
# there groupsim-cli must print what the build tree's prints and write both
# pictures, and the window must show on an X server; then `apt-get remove`
# and `purge` must leave nothing of the package behind.
#     package_test.sh DEB_DIR BUILD_CLI
# The clean root is made once and kept (for 30 days) in
# $GROUPSIM_TEST_ROOT_CACHE (default /var/cache/groupsim-test-root) with the
# packages apt downloaded; each run works on a copy of it in a tmpfs. The
# test runs in a mount namespace of its own, and everything that runs in the
# root in mount and PID namespaces of their own: the tmpfs and the mounts in
# the root (/proc, the X socket directory) go away with them, and so do the
# processes started there, however the test ends. Every step has a time
# limit. Needs root; skipped (77) otherwise.
set -eu
deb_dir=$1
build_cli=$2
cache=${GROUPSIM_TEST_ROOT_CACHE:-/var/cache/groupsim-test-root}
mirror=http://deb.debian.org/debian
# The cached root is remade when this changes, or when it is older than 30 days.
root_recipe="debootstrap --variant=minbase bookworm $mirror; bookworm-updates; bookworm-security"

if [ "$(id -u)" -ne 0 ]; then
    echo "package_test: skipped: debootstrap, chroot and mounts need root" >&2
    exit 77
fi
for program in debootstrap unshare chroot flock dpkg-deb Xvfb xdotool; do
    if ! command -v "$program" >/dev/null; then
        echo "package_test: $program is missing; scripts/install-deps installs it" >&2
        exit 1
    fi
done
set -- "$deb_dir"/groupsim_*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "package_test: expected one groupsim_*.deb in $deb_dir, found: $*" >&2
    exit 1
fi
deb=$1

if [ -z "${GROUPSIM_PACKAGE_TEST_NAMESPACE:-}" ]; then
    GROUPSIM_PACKAGE_TEST_NAMESPACE=1 exec unshare --mount --propagation private sh "$0" "$deb_dir" "$build_cli"
fi

fail() {
    echo "package_test: $*" >&2
    exit 1
}

# Seconds since the test began, for the record of where the time goes.
began=$(date +%s)
step() { echo "[$(($(date +%s) - began)) s] $*"; }

mkdir -p "$cache"
work=$(mktemp -d "${TMPDIR:-/tmp}/groupsim-package-XXXXXX")
mount -t tmpfs -o mode=0755 groupsim-package "$work"
root=$work/root
xvfb=""
window=""

# Runs a command in $root for at most $1 seconds, in namespaces of its own
# and a clean environment: /proc, and the X socket directory once there is an
# X server, are mounted there for it alone. When the command ends, or
# unshare is killed (as it is when this script dies), every process in the
# namespace ends, and the mounts go away with it. It runs in the background
# and is waited for, so that a signal to this script ends the wait at once.
display=""
child=""
in_root() {
    seconds=$1
    shift
    # shellcheck disable=SC2016
    setpriv --pdeathsig KILL -- unshare --mount --pid --fork --kill-child --propagation private \
        sh -c 'root=$1 display=$2 seconds=$3
               shift 3
               mount -t proc proc "$root/proc" || exit
               [ -z "$display" ] || mount --bind -o ro /tmp/.X11-unix "$root/tmp/.X11-unix" || exit
               exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
                   LC_ALL=C DEBIAN_FRONTEND=noninteractive ${display:+DISPLAY=$display} \
                   timeout -k 5 "$seconds" "$@"' \
        in_root "$root" "$display" "$seconds" "$@" &
    child=$!
    result=0
    wait "$child" || result=$?
    child=""
    return "$result"
}

finish() {
    status=$?
    trap - EXIT INT TERM HUP
    [ -z "$child" ] || kill -KILL "$child" 2>/dev/null || true
    [ -z "$window" ] || kill -KILL "$window" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    { umount "$work" && rmdir "$work"; } || true
    exit "$status"
}
trap finish EXIT
trap 'exit 143' INT TERM HUP

# The clean root: made by debootstrap in a namespace of its own (it mounts
# /proc and /sys in the root while it works), with the sources of an
# installed Debian 12.
make_clean_root() {
    rm -rf --one-file-system "$cache/root" "$cache/root.new" "$cache/archives" "$cache/recipe"
    timeout 1200 unshare --mount --propagation private \
        debootstrap --variant=minbase bookworm "$cache/root.new" "$mirror" >"$work/debootstrap.log" 2>&1 ||
        {
            tail -n 20 "$work/debootstrap.log" >&2
            fail "debootstrap failed"
        }
    cat >"$cache/root.new/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
    rm -rf "$cache/root.new/var/cache/apt/archives/"*.deb
    mkdir -p "$cache/archives"
    mv "$cache/root.new" "$cache/root"
    echo "$root_recipe" >"$cache/recipe"
}

# One test at a time makes, refreshes or copies the cache.
exec 9>"$cache/lock"
flock -w 1200 9 || fail "gave up waiting for the lock on $cache"
if [ ! -d "$cache/root" ] || [ ! -f "$cache/recipe" ] || [ "$(cat "$cache/recipe")" != "$root_recipe" ] ||
    [ -n "$(find "$cache/recipe" -mtime +30)" ]; then
    step "making the clean Debian 12 root in $cache"
    make_clean_root
fi
step "copying the clean root"
cp -a "$cache/root" "$root"
cp -a "$cache/archives/." "$root/var/cache/apt/archives/"
flock -u 9
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/tmp/.X11-unix"
cp "$deb" "$root/tmp/"
deb_name=$(basename "$deb")

step "installing $deb_name"
in_root 300 apt-get -q update >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2 && fail "apt-get update failed"; }
in_root 600 sh -c "cd /tmp && apt-get install -y -q --no-install-recommends ./$deb_name" \
    >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2 && fail "apt-get install ./$deb_name failed"; }
flock -w 1200 9 || fail "gave up waiting for the lock on $cache"
cp -n "$root/var/cache/apt/archives/"*.deb "$cache/archives/" 2>/dev/null || true
flock -u 9

in_root 30 dpkg -L groupsim >"$work/files"
for file in /usr/bin/groupsim /usr/bin/groupsim-cli /usr/lib/groupsim/libgroupsim-pictures.so \
    /usr/share/applications/groupsim.desktop /usr/share/icons/hicolor/scalable/apps/groupsim.svg \
    /usr/share/metainfo/io.github.groupsim.groupsim.metainfo.xml /usr/share/man/man1/groupsim-cli.1.gz \
    /usr/share/man/man1/groupsim.1.gz /usr/share/doc/groupsim/README.md.gz /usr/share/doc/groupsim/changelog.gz \
    /usr/share/doc/groupsim/copyright /usr/share/groupsim/scenarios/4-polarized.toml; do
    grep -qxF "$file" "$work/files" || fail "the package does not hold $file"
    [ -f "$root$file" ] || fail "$file is not installed"
done
version=$(dpkg-deb -f "$deb" Version)
[ "$(in_root 30 groupsim-cli --version | head -n 1)" = "groupsim-cli $version" ] ||
    fail "groupsim-cli --version does not give the package's version $version"

step "groupsim-cli with pictures"
in_root 60 groupsim-cli --seed 1 --map-png /tmp/m.png --chart-png /tmp/c.png >"$work/log" 2>"$work/errors" ||
    { cat "$work/errors" >&2 && fail "groupsim-cli with pictures failed"; }
[ ! -s "$work/errors" ] || { cat "$work/errors" >&2 && fail "groupsim-cli wrote to standard error"; }
LC_ALL=C "$build_cli" --seed 1 --map-png "$work/m.png" --chart-png "$work/c.png" >"$work/build-log"
cmp "$work/log" "$work/build-log" || fail "the installed groupsim-cli prints another log than the build tree's"
png_signature=$(printf '\211PNG\r\n\032\n' | od -An -tx1)
for picture in m.png c.png; do
    [ "$(head -c 8 "$root/tmp/$picture" | od -An -tx1)" = "$png_signature" ] || fail "/tmp/$picture is not a PNG file"
    # The same fonts are installed in the root as here, so the pictures are the same too.
    cmp "$root/tmp/$picture" "$work/$picture" || fail "/tmp/$picture differs from the build tree's"
done

step "the window on an X server"
setpriv --pdeathsig TERM -- Xvfb -displayfd 8 -nolisten tcp -screen 0 1024x800x24 8>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=:$(cat "$work/display")
in_root 60 env QT_QPA_PLATFORM=xcb groupsim >"$work/window.log" 2>&1 &
window=$!
windows=$(DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible --name '^groupsim$') ||
    { cat "$work/window.log" >&2 && fail "no groupsim window showed within 30 s"; }
shown=$(echo "$windows" | head -n 1)
DISPLAY=$display xdotool windowclose "$shown"
window_status=0
wait "$window" || window_status=$?
window=""
[ "$window_status" -eq 0 ] ||
    { cat "$work/window.log" >&2 && fail "the window ended with status $window_status once closed"; }
kill "$xvfb"
wait "$xvfb" 2>/dev/null || true
xvfb=""
display=""

step "removing the package"
in_root 120 apt-get remove -y -q groupsim >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2 && fail "apt-get remove failed"; }
# What is left of the package's list must be directories that other
# packages hold too, such as /usr/bin. (After a remove, dpkg still counts
# groupsim among the owners until the purge.)
held_by_others() {
    in_root 30 dpkg-query -S "$1" 2>/dev/null | sed 's/: .*//' | tr ',' '\n' | sed 's/^ *//; s/:.*//' |
        grep -qvx groupsim
}
left_over() {
    while read -r path; do
        [ -e "$root$path" ] || [ -L "$root$path" ] || continue
        [ -d "$root$path" ] && [ ! -L "$root$path" ] && held_by_others "$path" && continue
        echo "$path"
    done <"$work/files"
}
left=$(left_over)
[ -z "$left" ] || fail "apt-get remove left: $left"
in_root 120 apt-get purge -y -q groupsim >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2 && fail "apt-get purge failed"; }
left=$(left_over)
[ -z "$left" ] || fail "apt-get purge left: $left"
# shellcheck disable=SC2016
[ -z "$(in_root 30 dpkg-query -W -f='${db:Status-Abbrev}' groupsim 2>/dev/null)" ] ||
    fail "dpkg still knows groupsim after the purge"
left=$(find "$root" -path "$root/tmp" -prune -o -name '*groupsim*' -print)
[ -z "$left" ] || fail "left after the purge: $left"
step "done"
