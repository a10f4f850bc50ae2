#!/bin/sh
# Create and verify runs of the terminal program on a FAT32 and an NTFS disk
# image of the benchmark's trees (bench/mktree.c, 10,000 and 50,000 files,
# filled with mtools and with libntfs-3g), and on the FAT32 image converted
# to qcow2 (read through qemu-nbd), against the same runs on the trees as
# host directories, warm cache, at the default thread count, the kinds in
# turn in each round. Prints per tree, step and kind the median wall time
# and processor time of the rounds and the largest peak memory (of the
# program; qemu-nbd's own is not counted), and as a ratio each raw image's
# wall time to the host's and the qcow2 image's to the raw FAT32 image's.
#
#   bench/run_image_bench.sh BUILD_DIR
#
# BUILD_DIR is a build with -DSENTRINE_BENCH=ON (Release for figures that
# mean something). Trees and images are kept in $SENTRINE_BENCH_WORK
# (default /tmp/sentrine-image-bench); SENTRINE_BENCH_SIZES (default
# "10000 50000"), SENTRINE_BENCH_REPS (default 3) and SENTRINE_BENCH_FS
# (default "fat32 ntfs qcow2") choose the trees, rounds and kinds of image.
# Needs sfdisk, mkfs.fat and mtools, for NTFS mkntfs and a build with
# libntfs-3g, for qcow2 qemu-utils (qemu-img, qemu-nbd) and a build with
# libnbd.
set -eu
build=$1
work=${SENTRINE_BENCH_WORK:-/tmp/sentrine-image-bench}
sizes=${SENTRINE_BENCH_SIZES:-10000 50000}
reps=${SENTRINE_BENCH_REPS:-3}
filesystems=${SENTRINE_BENCH_FS:-fat32 ntfs qcow2}
PATH=$PATH:/usr/sbin:/sbin
export MTOOLS_SKIP_CHECK=1 SENTRINE_PATH=
mkdir -p "$work"
targets="sentrine sentrine_messages bench_mktree"
case $filesystems in *ntfs*) targets="$targets bench_ntfs_fill" ;; esac
cmake --build "$build" --target $targets >/dev/null
program=$build/shell/term/sentrine

# One timed run: wall seconds (to the millisecond: a run of the smaller tree
# takes a few hundredths), peak KiB and processor seconds (user and system)
# on stdout.
timed() {
  start=$(date +%s%N)
  /usr/bin/time -f '%M %U %S' -o "$work/time.txt" setsid -w "$program" "$@" </dev/null >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }') $(cat "$work/time.txt")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-7s %-7s %-7s %9s %9s %9s %7s\n' files step kind seconds cpu_s peak_MiB ratio
image_seconds=0
for n in $sizes; do
  tree=$work/tree$n
  [ -d "$tree" ] || "$build/bench/bench_mktree" "$tree" "$n"
  ntfs=$work/ntfs-$n.img
  case $filesystems in *ntfs*)
    if [ ! -f "$ntfs" ]; then
      # The tree plus a quarter, on one NTFS partition at 1 MiB with 4 KiB
      # clusters.
      bytes=$(du -sb "$tree" | cut -f1)
      mib=$((bytes * 5 / 4 / 1048576 + 64))
      truncate -s "${mib}M" "$ntfs.part"
      printf 'label: dos\nstart=2048, type=7, bootable\n' | sfdisk -q "$ntfs.part"
      sectors=$(((mib - 1) * 2048))
      truncate -s $((sectors * 512)) "$ntfs.vol"
      mkntfs -q -F -Q -s 512 -c 4096 -p 2048 -H 255 -S 63 "$ntfs.vol" >/dev/null 2>&1
      dd if="$ntfs.vol" of="$ntfs.part" bs=1M seek=1 conv=notrunc,sparse status=none
      rm "$ntfs.vol"
      "$build/bench/bench_ntfs_fill" "$ntfs.part" 2048 "$sectors" "$tree"
      mv "$ntfs.part" "$ntfs"
    fi ;;
  esac
  disk=$work/fat32-$n.img
  case $filesystems in *fat32*) ;; *) disk=$ntfs ;; esac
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
  kinds=host
  case $filesystems in *fat32*) kinds="$kinds image" ;; esac
  case $filesystems in *ntfs*) kinds="$kinds ntfs" ;; esac
  qcow2=$work/fat32-$n.qcow2
  case $filesystems in *qcow2*)
    kinds="$kinds qcow2"
    [ -f "$qcow2" ] && [ "$qcow2" -nt "$disk" ] || qemu-img convert -f raw -O qcow2 "$disk" "$qcow2" ;;
  esac
  for step in create verify; do
    # The rounds take the kinds in turn, so that a change in the machine's
    # load meets all alike.
    for kind in $kinds; do : >"$work/runs-$kind.txt"; done
    # One round more than counted: the first warms the cache.
    i=0
    while [ "$i" -le "$reps" ]; do
      for kind in $kinds; do
        db=$work/db-$kind-$n
        mkdir -p "$db"
        switches="/X=benchpass1 /SIGN=$db/FINGERP.SNF /RD=$db/GENREP.SNR"
        [ "$step" = create ] && rm -f "$db/FINGERP.SNF" "$db/GENREP.SNR"
        if [ "$kind" = image ]; then
          result=$(timed "--image=$disk" $( [ "$step" = create ] && echo /CREATE) $switches)
        elif [ "$kind" = ntfs ]; then
          result=$(timed "--image=$ntfs" $( [ "$step" = create ] && echo /CREATE) $switches)
        elif [ "$kind" = qcow2 ]; then
          result=$(timed "--image=$qcow2" $( [ "$step" = create ] && echo /CREATE) $switches)
        else
          result=$(SENTRINE_DRIVES="C=$tree" SENTRINE_DISKS="0x80=$disk" \
            timed $( [ "$step" = create ] && echo /CREATE) $switches)
        fi
        if [ "$i" -gt 0 ]; then echo "$result" >>"$work/runs-$kind.txt"; fi
      done
      i=$((i + 1))
    done
    for kind in $kinds; do
      seconds=$(cut -d' ' -f1 "$work/runs-$kind.txt" | median)
      peak=$(cut -d' ' -f2 "$work/runs-$kind.txt" | sort -n | tail -1)
      cpu=$(awk '{ printf "%.2f\n", $3 + $4 }' "$work/runs-$kind.txt" | median)
      if [ "$kind" = host ]; then
        host_seconds=$seconds
        ratio=-
      else
        base=$host_seconds
        [ "$kind" = image ] && image_seconds=$seconds
        [ "$kind" = qcow2 ] && base=$image_seconds
        ratio=$(awk -v a="$seconds" -v b="$base" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
      fi
      printf '%-7s %-7s %-7s %9s %9s %9.1f %7s\n' "$n" "$step" "$kind" "$seconds" "$cpu" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$ratio"
    done
  done
done
