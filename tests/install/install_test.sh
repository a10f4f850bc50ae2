#!/usr/bin/env bash
# Installs sentrine into a staging prefix and builds its Debian package, then
# uses both as a person would: the bundled sample checked from another
# directory, the findings as JSON Lines against the report, the manual page,
# the systemd units.
#
# Usage: install_test.sh BUILD_DIR SAMPLE_PROGRAM
set -euo pipefail
build=$(cd "$1" && pwd)
sample=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/sentrine-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

echo "== cmake --install --strip into $work/stage/usr"
cmake --install "$build" --prefix "$work/stage/usr" --strip >/dev/null
for f in bin/sentrine share/sentrine/MESSAGES.DRV share/man/man1/sentrine.1 share/doc/sentrine/README.md \
         lib/systemd/system/sentrine-verify.service lib/systemd/system/sentrine-verify.timer; do
  [ -f "$work/stage/usr/$f" ] || fail "not installed: $f"
done
[ ! -e "$work/stage/usr/bin/MESSAGES.DRV" ] || fail "the message file is beside the installed program"
file "$work/stage/usr/bin/sentrine" | grep -q 'not stripped' && fail "the installed program is not stripped"

# One program, installed at root: create and verify the sample from an
# unrelated directory, the databases in the state directory; prints the exit
# code of the verify run.
check_sample() {
  local root=$1 program=$1/usr/bin/sentrine
  local run=$work/run-$(basename "$root")
  mkdir -p "$run/state" "$run/elsewhere"
  "$sample" make "$run" >/dev/null
  (
    cd "$run/elsewhere"
    export SENTRINE_DRIVES="C=$run/c" SENTRINE_DISKS="0x80=$run/disk.img" SENTRINE_PATH= STATE_DIRECTORY=$run/state
    "$program" --version | grep -q '^sentrine (Sentrine II) [0-9]*\.[0-9][0-9]$' || fail "--version of $program"
    # Whole, then searched: grep -q would stop reading a text longer than a
    # pipe's buffer and end the program with SIGPIPE.
    local help
    help=$("$program" --help) || fail "--help of $program"
    grep -q '^Usage: sentrine' <<<"$help" || fail "--help of $program"
    setsid -w "$program" /CREATE '/D=C:\' /X=install-test >"$run/create.out" 2>&1 </dev/null ||
      fail "create run of $program: $(cat "$run/create.out")"
    [ -f "$run/state/FINGERP.SNF" ] || fail "no fingerprint database in the state directory"
    "$sample" infect "$run" >/dev/null
    set +e
    setsid -w "$program" /X=install-test "/REPORT=$run/report.txt" "/JSON=$run/findings.jsonl" \
      >"$run/verify.out" 2>&1 </dev/null
    echo $? >"$run/code"
    set -e
  )
  local code
  code=$(cat "$run/code")
  # Findings nobody resolved: exit code 3.
  [ "$code" = 3 ] || fail "verify run of $program ended with $code: $(cat "$run/verify.out")"
  python3 -m json.tool --json-lines "$run/findings.jsonl" >/dev/null || fail "findings.jsonl does not parse"
  # The findings in the report's order, and the summary's exit code.
  python3 - "$run/findings.jsonl" "$run/report.txt" "$code" <<'PY' || fail "JSON findings differ from the report"
import json, sys
objects = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
report = open(sys.argv[2], "rb").read().decode("latin-1").split("\r\n")
findings = [o for o in objects if o["type"] == "finding"]
summary = objects[-1]
assert summary["type"] == "summary" and objects.count(summary) == 1, summary
assert summary["exit_code"] == int(sys.argv[3]), (summary["exit_code"], sys.argv[3])
assert summary["findings"] == len(findings) == sum(summary["counts"].values())
# Report: header, blank lines, then per group a heading and its items.
items = [l for l in report[1:] if l and not l.endswith(":")]
texts = [f["text"] for f in findings]
assert texts == items, (texts, items)
assert len(findings) == 8, texts
PY
}

echo "== the installed program on the sample"
check_sample "$work/stage"

echo "== the manual page"
warnings=$(MANWIDTH=80 man --warnings -l "$work/stage/usr/share/man/man1/sentrine.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man page warnings: $warnings"
page=$(MANWIDTH=80 man -l "$work/stage/usr/share/man/man1/sentrine.1" 2>/dev/null)
for section in NAME SYNOPSIS OPTIONS ENVIRONMENT "EXIT STATUS" FILES EXAMPLES; do
  grep -q "^$section" <<<"$page" || fail "the man page has no $section"
done

echo "== systemd-analyze verify"
(cd "$work" && MANPATH=$work/stage/usr/share/man systemd-analyze verify \
  "$work/stage/usr/lib/systemd/system/sentrine-verify.timer" \
  "$work/stage/usr/lib/systemd/system/sentrine-verify.service") || fail "systemd-analyze verify"

echo "== cpack -G DEB"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.out" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.out")"
deb=$(ls "$work"/deb/*.deb)
listing=$(dpkg-deb -c "$deb")
awk '{print $6}' <<<"$listing"
dpkg-deb -f "$deb" Depends
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "the package declares no dependencies"
for f in ./usr/bin/sentrine ./usr/share/sentrine/MESSAGES.DRV ./usr/share/man/man1/sentrine.1 \
         ./usr/lib/systemd/system/sentrine-verify.timer; do
  grep -q " $f\$" <<<"$listing" || fail "not in the package: $f"
done
echo "== the packaged program, unpacked elsewhere"
dpkg-deb -x "$deb" "$work/unpacked"
grep -q '^ExecStart=/usr/bin/sentrine ' "$work/unpacked/usr/lib/systemd/system/sentrine-verify.service" ||
  fail "the packaged service does not start /usr/bin/sentrine"
check_sample "$work/unpacked"
echo "install test passed"
