# Sourced by the install tests: fail, and check_sample, which uses an
# installed program on the bundled sample. Needs $work (a scratch directory)
# and $sample (the sample program).
fail() { echo "FAILED: $*" >&2; exit 1; }

# One program, installed at root: create the sample's databases from one
# unrelated directory and verify from another, both databases (the repair
# database named by default and by /RD= without a directory) in the state
# directory; prints the exit code of the verify run.
check_sample() {
  local root=$1 program=$1/usr/bin/sentrine
  local run=$work/run-$(basename "$root")
  mkdir -p "$run/state" "$run/elsewhere" "$run/other"
  "$sample" make "$run" >/dev/null
  (
    cd "$run/elsewhere"
    export SENTRINE_DRIVES="C=$run/c" SENTRINE_DISKS="0x80=$run/disk.img" SENTRINE_PATH= STATE_DIRECTORY=$run/state
    "$program" --version | grep -q '^sentrine (Sentrine II) [0-9]*\.[0-9][0-9]$' || fail "--version of $program"
    # Read whole first: grep -q would end the pipe before the program has
    # written all of it.
    local help
    help=$("$program" --help)
    grep -q '^Usage: sentrine' <<<"$help" || fail "--help of $program"
    # The databases' place as installed.
    grep -qF "default FINGERP.SNF in $run/state/" <<<"$help" || fail "--help does not name $run/state/"
    setsid -w "$program" /CREATE '/D=C:\' /X=install-test >"$run/create.out" 2>&1 </dev/null ||
      fail "create run of $program: $(cat "$run/create.out")"
    [ -f "$run/state/FINGERP.SNF" ] || fail "no fingerprint database in the state directory"
    [ -f "$run/state/GENREP.SNR" ] || fail "no repair database in the state directory"
    [ ! -e GENREP.SNR ] || fail "a repair database in the directory the create run started in"
    setsid -w "$program" /CREATE '/D=C:\' /X=install-test /SIGN=OWN /RD=OWN >"$run/create-own.out" 2>&1 </dev/null ||
      fail "create run of $program with /RD=OWN: $(cat "$run/create-own.out")"
    [ -f "$run/state/OWN.SNR" ] || fail "/RD=OWN is not in the state directory"
    "$sample" infect "$run" >/dev/null
    cd "$run/other"
    set +e
    setsid -w "$program" /X=install-test "/REPORT=$run/report.txt" "/JSON=$run/findings.jsonl" \
      >"$run/verify.out" 2>&1 </dev/null
    echo $? >"$run/code"
    setsid -w "$program" /X=install-test /SIGN=OWN "/JSON=$run/own.jsonl" >"$run/verify-own.out" 2>&1 </dev/null
    set -e
  )
  # Run elsewhere, the verify runs still found their repair databases.
  python3 - "$run/own.jsonl" <<'PY' || fail "the verify run with /RD=OWN found no repair database"
import json, sys
summary = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")][-1]
assert summary["counts"]["changed_repairable"] == 2, summary["counts"]
PY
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
assert summary["counts"]["changed_repairable"] == 2, summary["counts"]
PY
}

