#!/usr/bin/env bash
# The package as Debian builds it: dpkg-buildpackage (debhelper, whose
# dh_strip strips the program after it was installed) on a copy of the
# sources, lintian clean of errors and warnings, the shipped program's
# self-check against its message file on the bundled sample, then install,
# remove and purge in a dpkg root of its own: removing leaves the profile and
# the state directory, purging leaves nothing.
#
# Usage: debian_package_test.sh SAMPLE_PROGRAM   (from CI: .ci/run)
set -euo pipefail
cd "$(dirname "$0")/../.."
sample=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/sentrine-debian.XXXXXX")
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
# shellcheck source=tests/install/sample_check.sh
. tests/install/sample_check.sh

echo "== dpkg-buildpackage on a copy of the sources"
mkdir -p "$work/src/sentrine"
git ls-files -z --cached --others --exclude-standard | tar --null -cf - -T - | tar -xf - -C "$work/src/sentrine"
(cd "$work/src/sentrine" && dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 ||
  fail "dpkg-buildpackage: $(tail -n 30 "$work/build.log")"
deb=$(ls "$work"/src/sentrine_*_*.deb)

echo "== lintian"
tags=$(lintian --no-tag-display-limit "$deb" 2>&1 | grep -E '^(E|W): ' || true)
[ -z "$tags" ] || fail "lintian: $tags"

echo "== the shipped program on the sample"
dpkg-deb -x "$deb" "$work/unpacked"
file "$work/unpacked/usr/bin/sentrine" | grep -q 'not stripped' && fail "the shipped program is not stripped"
check_sample "$work/unpacked"

echo "== install, remove and purge"
root=$work/root
mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
touch "$root/var/lib/dpkg/status"
in_root() { dpkg --root="$root" --force-script-chrootless --force-depends "$@" >>"$work/dpkg.log" 2>&1; }
in_root -i "$deb" || fail "dpkg -i: $(cat "$work/dpkg.log")"
[ -x "$root/usr/bin/sentrine" ] || fail "not installed"
[ "$(stat -c %a "$root/var/lib/sentrine")" = 700 ] || fail "the state directory is not root's alone"
# What runs and an administrator leave behind.
echo database >"$root/var/lib/sentrine/FINGERP.SNF"
echo secret >"$root/etc/sentrine/password"
echo "; changed" >>"$root/etc/sentrine/sentrine.ini"
in_root -r sentrine || fail "dpkg -r: $(cat "$work/dpkg.log")"
[ ! -e "$root/usr/bin/sentrine" ] || fail "the program stays after remove"
for f in var/lib/sentrine/FINGERP.SNF etc/sentrine/password etc/sentrine/sentrine.ini; do
  [ -f "$root/$f" ] || fail "remove took $f"
done
in_root -P sentrine || fail "dpkg -P: $(cat "$work/dpkg.log")"
left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o ! -type d -print)
[ -z "$left" ] || fail "left after purge: $left"
for d in var/lib/sentrine etc/sentrine; do
  [ ! -e "$root/$d" ] || fail "left after purge: $d"
done
echo "debian package test passed"
