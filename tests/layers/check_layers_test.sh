#!/usr/bin/env bash
# The layer check passes on the tree and fails on a planted upward include.
set -euo pipefail
src=$1
"$src/scripts/check-layers" "$src" >/dev/null
planted=$(mktemp -d)
trap 'rm -rf "$planted"' EXIT
mkdir -p "$planted/platform" "$planted/engine"
printf '#include "platform/file.h"\n' >"$planted/engine/down.cc"
"$src/scripts/check-layers" "$planted" >/dev/null
printf '#include "engine/engine.h"\n' >"$planted/platform/up.cc"
if out=$("$src/scripts/check-layers" "$planted"); then
  echo "an upward include passed the check"
  exit 1
fi
grep -q 'platform/up.cc:1: includes engine/engine.h' <<<"$out"
echo "1 passed, 0 failed"
