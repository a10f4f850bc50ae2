#!/usr/bin/env bash
# The layer check passes on the tree and fails on a planted upward include
# and on an include of a library the folder's own does not link.
set -euo pipefail
src=$1
"$src/scripts/check-layers" "$src" >/dev/null
planted=$(mktemp -d)
trap 'rm -rf "$planted"' EXIT
mkdir -p "$planted/platform" "$planted/engine"
printf '#include "platform/file.h"\n' >"$planted/engine/down.cc"
"$src/scripts/check-layers" "$planted" "$src" >/dev/null
printf '#include "engine/engine.h"\n' >"$planted/platform/up.cc"
if out=$("$src/scripts/check-layers" "$planted" "$src"); then
  echo "an upward include passed the check"
  exit 1
fi
grep -q 'platform/up.cc:1: includes engine/engine.h' <<<"$out"
# Libraries of one layer see each other only through their declared links.
rm "$planted/platform/up.cc"
mkdir -p "$planted/fingerprint"
printf '#include "repair/repair_read.h"\n' >"$planted/fingerprint/side.cc"
if "$src/scripts/check-layers" "$planted" "$src" >/dev/null; then
  echo "an include of an undeclared library passed the check"
  exit 1
fi
echo "2 passed, 0 failed"
