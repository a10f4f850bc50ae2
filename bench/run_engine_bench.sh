#!/bin/sh
# Runs the engine benchmark (bench/engine_bench.cc) with its own reference
# program (bench/reference.c) and tree generator (bench/mktree.c), all built
# from this repository, and prints per step and tree size the wall time,
# the ratios to the reference readings, the processor time and the peak
# memory, at one reading thread and at the engine's default; the whole
# benchmark's own peak follows from /usr/bin/time -v.
#
#   bench/run_engine_bench.sh BUILD_DIR [benchmark flags...]
#
# BUILD_DIR is a build with -DSENTRINE_BENCH=ON (Release for figures that
# mean something). Trees are kept in $SENTRINE_BENCH_WORK (default
# /tmp/sentrine-engine-bench) for later runs; see engine_bench.cc for the
# other settings (tree sizes, rounds, cold cache, threads).
set -eu
build=$1
shift
work=${SENTRINE_BENCH_WORK:-/tmp/sentrine-engine-bench}
mkdir -p "$work"
export SENTRINE_BENCH_WORK="$work"
cmake --build "$build" --target engine_bench bench_reference bench_mktree
/usr/bin/time -v "$build/bench/engine_bench" "$@" 2> "$work/time.txt"
grep -E 'Maximum resident set size|Elapsed' "$work/time.txt"
