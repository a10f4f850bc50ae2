#!/bin/sh
# Create and verify runs of the terminal program on a FAT32 disk image of the
# benchmark's trees (bench/mktree.c, 10,000 and 50,000 files, filled with
# mtools) against the same runs on the trees as host directories, and on
# the same image converted to qcow2 (read through qemu-nbd), warm cache, at
# the default thread count. Prints per tree, step and kind the median wall
# time of the rounds and the largest peak memory, and as a ratio the raw
# image's time to the host's and the qcow2 image's to the raw image's.
#
#   bench/run_image_bench.sh BUILD_DIR
#
# BUILD_DIR is a build with -DSENTRINE_BENCH=ON (Release for figures that
# mean something). Trees and images are kept in $SENTRINE_BENCH_WORK
# (default /tmp/sentrine-image-bench); SENTRINE_BENCH_SIZES (default
# "10000 50000") and SENTRINE_BENCH_REPS (default 3) choose the trees and
# rounds. Needs sfdisk, mkfs.fat, mtools and qemu-utils (qemu-img, qemu-nbd).
set -eu
build=$1
work=${SENTRINE_BENCH_WORK:-/tmp/sentrine-image-bench}
sizes=${SENTRINE_BENCH_SIZES:-10000 50000}
reps=${SENTRINE_BENCH_REPS:-3}
PATH=$PATH:/usr/sbin:/sbin
export MTOOLS_SKIP_CHECK=1 SENTRINE_PATH=
mkdir -p "$work"
cmake --build "$build" --target sentrine sentrine_messages bench_mktree >/dev/null
program=$build/shell/term/sentrine

# One timed run: wall seconds (to the millisecond: a run of the smaller tree
# takes a few hundredths) and peak KiB on stdout.
timed() {
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o "$work/time.txt" setsid -w "$program" "$@" </dev/null >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }') $(cat "$work/time.txt")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-7s %-7s %-6s %9s %9s %7s\n' files step kind seconds peak_MiB ratio
for n in $sizes; do
  tree=$work/tree$n
  disk=$work/fat32-$n.img
  [ -d "$tree" ] || "$build/bench/bench_mktree" "$tree" "$n"
  if [ ! -f "$disk" ]; then
    # The tree plus a quarter for clusters and directories, on one FAT32
    # partition at 1 MiB with 4 KiB clusters.
    bytes=$(du -sb "$tree" | cut -f1)
    mib=$((bytes * 5 / 4 / 1048576 + 64))
    truncate -s "${mib}M" "$disk.part"
    printf 'label: dos\nstart=2048, type=c, bootable\n' | sfdisk -q "$disk.part"
    mkfs.fat -F 32 -s 8 --offset=2048 "$disk.part" $(((mib - 1) * 1024)) >/dev/null 2>&1
    (cd "$tree" && mcopy -s -m -i "$disk.part@@1048576" ./* ::/)
    mv "$disk.part" "$disk"
  fi
  qcow2=$work/fat32-$n.qcow2
  [ -f "$qcow2" ] && [ "$qcow2" -nt "$disk" ] || qemu-img convert -f raw -O qcow2 "$disk" "$qcow2"
  for step in create verify; do
    # The kinds take turns within each round, so that a change in the
    # machine's load falls on all of them alike. One round more than
    # counted: the first warms the cache.
    for kind in host image qcow2; do : >"$work/runs-$kind.txt"; done
    i=0
    while [ "$i" -le "$reps" ]; do
      for kind in host image qcow2; do
        db=$work/db-$kind-$n
        mkdir -p "$db"
        switches="/X=benchpass1 /SIGN=$db/FINGERP.SNF /RD=$db/GENREP.SNR"
        [ "$step" = create ] && rm -f "$db/FINGERP.SNF" "$db/GENREP.SNR"
        if [ "$kind" = image ]; then
          result=$(timed "--image=$disk" $( [ "$step" = create ] && echo /CREATE) $switches)
        elif [ "$kind" = qcow2 ]; then
          result=$(timed "--image=$qcow2" $( [ "$step" = create ] && echo /CREATE) $switches)
        else
          result=$(SENTRINE_DRIVES="C=$tree" SENTRINE_DISKS="0x80=$disk" \
            timed $( [ "$step" = create ] && echo /CREATE) $switches)
        fi
        [ "$i" -gt 0 ] && echo "$result" >>"$work/runs-$kind.txt"
      done
      i=$((i + 1))
    done
    for kind in host image qcow2; do
      seconds=$(cut -d' ' -f1 "$work/runs-$kind.txt" | median)
      peak=$(cut -d' ' -f2 "$work/runs-$kind.txt" | sort -n | tail -1)
      if [ "$kind" = host ]; then
        host_seconds=$seconds
        ratio=-
      elif [ "$kind" = image ]; then
        image_seconds=$seconds
        ratio=$(awk -v a="$seconds" -v b="$host_seconds" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
      else
        ratio=$(awk -v a="$seconds" -v b="$image_seconds" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
      fi
      printf '%-7s %-7s %-6s %9s %9.1f %7s\n' "$n" "$step" "$kind" "$seconds" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$ratio"
    done
  done
done
