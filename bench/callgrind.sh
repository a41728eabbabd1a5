#!/usr/bin/env bash
# Machine instructions per iteration of each VM benchmark program, counted by callgrind (they do
# not vary with machine load), for ours and for the program's twin on LuaJIT with its compiler off.
# Needs valgrind, luajit and a release build (./build.sh bench makes one).
#   bench/callgrind.sh [PROGRAM...]     default: every program; SCALE=N divides our counts (10)
# LuaJIT's figure is its whole run of the twin less its run of an empty script, over the twin's
# iterations (the untimed set-up in a twin, such as filling the tables, counts with it).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
vm="$here/build/release/bench/vm"
lua="$here/bench/lua"
scale="${SCALE:-10}"
programs=("$@")
[ ${#programs[@]} -eq 0 ] && programs=(fib loop concat array builtin inst with calls text globals objprops)
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
counted() {  # counted FILE: the total instruction count callgrind wrote
  awk '/^totals:/ { print $2 }' "$1"
}
jit_twin() {  # the twin LuaJIT runs, chosen as the benchmark chooses it
  local p="$1"
  for f in "$lua/$p.lua" "$lua/${p}_float.lua"; do
    [ -f "$f" ] && { echo "$f"; return; }
  done
}
: > "$out/empty.lua"
valgrind --tool=callgrind --callgrind-out-file="$out/empty.out" luajit -joff "$out/empty.lua" >/dev/null 2>&1
startup="$(counted "$out/empty.out")"
printf "%-8s %14s %12s %14s %12s %8s\n" program "instructions" "per iteration" "luajit -joff" "per iteration" "ratio"
for p in "${programs[@]}"; do
  valgrind --tool=callgrind --toggle-collect='*RunTimed*' --callgrind-out-file="$out/$p.out" \
    "$vm" --only "$p" --runs 1 --scale "$scale" >/dev/null 2>&1
  iterations="$("$vm" --only "$p" --scale "$scale" --count | awk -v p="$p" '$1 == p { print $2 }')"
  total="$(counted "$out/$p.out")"
  ours="$(echo "$total / $iterations" | bc -l)"
  twin="$(jit_twin "$p")"
  jit="-" jitPer="-" ratio="-"
  if [ -n "$twin" ] && command -v luajit >/dev/null; then
    valgrind --tool=callgrind --callgrind-out-file="$out/$p.jit.out" luajit -joff "$twin" >/dev/null 2>&1
    jit="$(( $(counted "$out/$p.jit.out") - startup ))"
    full="$("$vm" --only "$p" --count | awk -v p="$p" '$1 == p { print $2 }')"
    jitPer="$(printf "%.0f" "$(echo "$jit / $full" | bc -l)")"
    ratio="$(printf "%.2fx" "$(echo "$ours / ($jit / $full)" | bc -l)")"
  fi
  printf "%-8s %14s %12.0f %14s %12s %8s\n" "$p" "$total" "$ours" "$jit" "$jitPer" "$ratio"
done
