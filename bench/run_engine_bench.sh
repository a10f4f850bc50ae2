#!/bin/sh
# Runs bench/engine_bench with the tree generator and the reference program
# of the benchmark inputs directory, under /usr/bin/time -v (the steps'
# own peaks are in the table).
#
#   bench/run_engine_bench.sh BUILD_DIR INPUTS_DIR [benchmark flags...]
#
# BUILD_DIR is a build with -DSENTRINE_BENCH=ON; INPUTS_DIR holds mktree.py
# and limit.c. Trees are kept in $SENTRINE_BENCH_WORK (default
# /tmp/sentrine-engine-bench) for later runs.
set -eu
build=$1
inputs=$2
shift 2
work=${SENTRINE_BENCH_WORK:-/tmp/sentrine-engine-bench}
mkdir -p "$work"
cc -O2 -o "$work/limit" "$inputs/limit.c"
export SENTRINE_BENCH_WORK="$work"
export SENTRINE_BENCH_MKTREE="$inputs/mktree.py"
export SENTRINE_BENCH_LIMIT="$work/limit"
cmake --build "$build" --target engine_bench
/usr/bin/time -v "$build/bench/engine_bench" "$@" 2> "$work/time.txt"
grep -E 'Maximum resident set size|Elapsed' "$work/time.txt"
