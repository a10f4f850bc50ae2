#!/usr/bin/env bash
# Installs sentrine into a staging prefix and builds its Debian package, then
# uses both as a person would: the bundled sample checked from another
# directory, the findings as JSON Lines against the report, the manual page,
# the systemd units and their sandbox, the service's own command with its
# profile and password credential, and lintian on the package.
#
# Usage: install_test.sh BUILD_DIR SAMPLE_PROGRAM [HARDENED]
#   HARDENED: ON when the build carries Debian's hardening (an optimised
#   build without sanitizers), and the test checks it.
set -euo pipefail
build=$(cd "$1" && pwd)
sample=$(realpath "$2")
hardened=${3:-OFF}
work=$(mktemp -d "${TMPDIR:-/tmp}/sentrine-install.XXXXXX")
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
# shellcheck source=tests/install/sample_check.sh
. "$(dirname "$0")/sample_check.sh"

echo "== cmake --install --strip into $work/stage/usr"
cmake --install "$build" --prefix "$work/stage/usr" --strip >/dev/null
for f in bin/sentrine share/sentrine/MESSAGES.DRV share/man/man1/sentrine.1.gz share/doc/sentrine/README.md \
         share/doc/sentrine/copyright share/doc/sentrine/changelog.gz etc/sentrine/sentrine.ini \
         lib/systemd/system/sentrine-verify.service lib/systemd/system/sentrine-verify.timer; do
  [ -f "$work/stage/usr/$f" ] || fail "not installed: $f"
done
[ ! -e "$work/stage/usr/bin/MESSAGES.DRV" ] || fail "the message file is beside the installed program"
file "$work/stage/usr/bin/sentrine" | grep -q 'not stripped' && fail "the installed program is not stripped"
# Debian's hardening: every symbol bound at start, checked string functions.
if [ "$hardened" = ON ]; then
  # Read whole first: grep -q ends the pipe before the listings are done.
  dynamic=$(readelf -d "$work/stage/usr/bin/sentrine")
  symbols=$(nm -D "$work/stage/usr/bin/sentrine")
  grep -q 'BIND_NOW' <<<"$dynamic" || fail "the program is not linked with -z now"
  grep -q '__[a-z]*_chk' <<<"$symbols" || fail "the program has no fortified functions"
fi
# The changelog's version is the program's.
version=$("$work/stage/usr/bin/sentrine" --version | sed 's/.* //')
head -n 1 "$(dirname "$0")/../../debian/changelog" | grep -q "^sentrine ($version) " ||
  fail "debian/changelog does not start with version $version"

echo "== the installed program on the sample"
check_sample "$work/stage"

echo "== the manual page"
warnings=$(MANWIDTH=80 man --warnings -l "$work/stage/usr/share/man/man1/sentrine.1.gz" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page warnings: $warnings"
page=$(MANWIDTH=80 man -l "$work/stage/usr/share/man/man1/sentrine.1.gz" 2>/dev/null)
for section in NAME SYNOPSIS OPTIONS ENVIRONMENT "EXIT STATUS" FILES EXAMPLES; do
  grep -q "^$section" <<<"$page" || fail "the man page has no $section"
done

echo "== systemd-analyze verify"
(cd "$work" && MANPATH=$work/stage/usr/share/man systemd-analyze verify \
  "$work/stage/usr/lib/systemd/system/sentrine-verify.timer" \
  "$work/stage/usr/lib/systemd/system/sentrine-verify.service") || fail "systemd-analyze verify"

echo "== systemd-analyze security --offline: the service's sandbox"
unit=$work/stage/usr/lib/systemd/system/sentrine-verify.service
security=$(cd "$work" && systemd-analyze security --offline=yes --no-pager "$unit" 2>&1) ||
  fail "systemd-analyze security: $security"
exposure=$(sed -n 's/.*Overall exposure level for sentrine-verify.service: \([0-9.]*\).*/\1/p' <<<"$security")
echo "exposure $exposure"
awk -v e="$exposure" 'BEGIN { exit !(e != "" && e <= 2.5) }' || fail "exposure ${exposure:-unknown} above 2.5: $security"
grep -q '^LoadCredential=password:' "$unit" || fail "the service takes no password credential"
grep -q '^ExecStart=.* --config=.*/sentrine/sentrine.ini' "$unit" || fail "the service does not run with the profile"
grep -Eq '^ExecStart=.*/X=' "$unit" && fail "the service passes a password on its command line"
grep -q '^REQUIREAUTH=1$' "$work/stage/usr/etc/sentrine/sentrine.ini" || fail "the profile does not set REQUIREAUTH"

echo "== the service's command with the installed profile and a password credential"
# The profile's start points, C:\usr and C:\etc, are a small tree here
# whose programs have no extensions; its databases, report and findings go
# to this test's state directory.
service_run() {
  local tree=$work/service
  mkdir -p "$tree/root/usr/bin" "$tree/root/etc" "$tree/state" "$tree/credentials"
  printf '#!/bin/sh\necho tool\n' >"$tree/root/usr/bin/tool"
  chmod 755 "$tree/root/usr/bin/tool"
  cp "$work/stage/usr/bin/sentrine" "$tree/root/usr/bin/elf-program"
  chmod 644 "$tree/root/usr/bin/elf-program"
  echo "not a program" >"$tree/root/etc/notes"
  printf 'service-password\n' >"$tree/credentials/password"
  chmod 400 "$tree/credentials/password"
  local profile=$work/stage/usr/etc/sentrine/sentrine.ini
  sed -i "s|/var/lib/sentrine/|$tree/state/|" "$profile"
  local command
  command=$(sed -n 's/^ExecStart=//p' "$unit")
  command=${command% \$SENTRINE_OPTIONS}
  # As the unit runs it: of root's privileges only reading past permissions.
  local limit=()
  if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    limit=(setpriv --no-new-privs --inh-caps=-all --bounding-set=-all,+dac_read_search)
  fi
  export SENTRINE_DRIVES="C=$tree/root" SENTRINE_PATH= STATE_DIRECTORY=$tree/state CREDENTIALS_DIRECTORY=$tree/credentials
  unset SENTRINE_DISKS
  # shellcheck disable=SC2086
  setsid -w "${limit[@]}" $command /CREATE >"$tree/create.out" 2>&1 </dev/null || fail "create: $(cat "$tree/create.out")"
  grep -q "^2 Files fingerprinted" "$tree/create.out" || fail "the profile's programs by content: $(cat "$tree/create.out")"
  local code=0
  # shellcheck disable=SC2086
  setsid -w "${limit[@]}" $command >"$tree/verify.out" 2>&1 </dev/null || code=$?
  [ "$code" = 0 ] || fail "the service's verify ended with $code: $(cat "$tree/verify.out")"
  tail -n 1 "$tree/state/findings.jsonl" | grep -q '"complete":true' || fail "no complete summary in findings.jsonl"
  [ -f "$tree/state/sentrine.rep" ] || fail "no report in the state directory"
  # Every system call of a run is one the unit's filter lets through.
  if command -v strace >/dev/null; then
    # A sanitizer build's leak check does not work under a tracer: it is
    # left out here (the tests run it everywhere else).
    # shellcheck disable=SC2086
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
      strace -f -qq -o "$tree/trace" setsid -w $command >/dev/null 2>&1 </dev/null ||
      fail "the service's verify under strace: $(tail -n 5 "$tree/trace")"
    sed -E 's/^[0-9]+ +//; s/\(.*//' "$tree/trace" | grep -E '^[a-z_0-9]+$' | sort -u >"$tree/calls"
    syscalls_of() {
      local item
      for item in "$@"; do
        case $item in
          @*) syscalls_of $(systemd-analyze syscall-filter "$item" | sed -n '/^@/,$p' | tail -n +2 |
                            sed 's/^ *//' | grep -v -e '^#' -e '^$') ;;
          *) echo "$item" ;;
        esac
      done
    }
    # shellcheck disable=SC2046
    syscalls_of $(sed -n 's/^SystemCallFilter=\([^~]\)/\1/p' "$unit") | sort -u >"$tree/allowed"
    # shellcheck disable=SC2046
    syscalls_of $(sed -n 's/^SystemCallFilter=~//p' "$unit") | sort -u >"$tree/denied"
    refused=$( (comm -23 "$tree/calls" "$tree/allowed"; comm -12 "$tree/calls" "$tree/denied") | sort -u | tr '\n' ' ')
    [ -z "$refused" ] || fail "system calls the unit's filter refuses: $refused"
  fi
  printf '#!/bin/sh\necho changed\n' >"$tree/root/usr/bin/tool"
  code=0
  # shellcheck disable=SC2086
  setsid -w "${limit[@]}" $command >"$tree/verify.out" 2>&1 </dev/null || code=$?
  [ "$code" = 3 ] || fail "a changed program: the service's verify ended with $code: $(cat "$tree/verify.out")"
  grep -qF '"dos_path":"C:\\usr\\bin\\tool"' "$tree/state/findings.jsonl" || fail "the changed program is not in findings.jsonl"
}
(service_run)

echo "== cpack -G DEB"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.out" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.out")"
deb=$(ls "$work"/deb/*.deb)
listing=$(dpkg-deb -c "$deb")
awk '{print $6}' <<<"$listing"
dpkg-deb -f "$deb" Depends
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "the package declares no dependencies"
[ "$(dpkg-deb -f "$deb" Suggests)" = cups-client ] || fail "cups-client is not a Suggests"
[ "$(dpkg-deb -I "$deb" conffiles)" = /etc/sentrine/sentrine.ini ] || fail "the profile is not a conffile"
dpkg-deb -I "$deb" postrm | grep -q 'purge' || fail "no postrm that purges"
for f in ./usr/bin/sentrine ./usr/share/sentrine/MESSAGES.DRV ./usr/share/man/man1/sentrine.1.gz \
         ./usr/lib/systemd/system/sentrine-verify.timer ./etc/sentrine/sentrine.ini \
         ./usr/share/doc/sentrine/copyright ./usr/share/doc/sentrine/changelog.gz; do
  grep -q " $f\$" <<<"$listing" || fail "not in the package: $f"
done
echo "== the packaged program, unpacked elsewhere"
dpkg-deb -x "$deb" "$work/unpacked"
grep -q '^ExecStart=/usr/bin/sentrine ' "$work/unpacked/usr/lib/systemd/system/sentrine-verify.service" ||
  fail "the packaged service does not start /usr/bin/sentrine"
check_sample "$work/unpacked"

if command -v lintian >/dev/null; then
  echo "== lintian"
  tags=$(lintian --no-tag-display-limit "$deb" 2>&1 | grep -E '^(E|W): ' || true)
  [ -z "$tags" ] || fail "lintian: $tags"
fi
echo "install test passed"
