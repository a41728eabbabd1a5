#!/usr/bin/env bash
# Machine instructions per iteration of each VM benchmark program, counted by callgrind (they do
# not vary with machine load). Needs valgrind and a release build (./build.sh bench makes one).
#   bench/callgrind.sh [PROGRAM...]     default: every program; SCALE=N divides the counts (10)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
vm="$here/build/release/bench/vm"
scale="${SCALE:-10}"
programs=("$@")
[ ${#programs[@]} -eq 0 ] && programs=(fib loop concat array builtin inst with calls text globals)
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
printf "%-8s %14s %12s\n" program "instructions" "per iteration"
for p in "${programs[@]}"; do
  listing="$(valgrind --tool=callgrind --toggle-collect='*RunTimed*' --callgrind-out-file="$out/$p.out" \
    "$vm" --only "$p" --runs 1 --scale "$scale" 2>/dev/null)"
  # Without Lua the line ends with the iteration count and the result.
  iterations="$(echo "$listing" | awk -v p="$p" '$1 == p { print $(NF - 1) }')"
  total="$(awk '/^totals:/ { print $2 }' "$out/$p.out")"
  printf "%-8s %14s %12.0f\n" "$p" "$total" "$(echo "$total / $iterations" | bc -l)"
done
