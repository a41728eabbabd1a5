#!/usr/bin/env bash
# Runs every fuzz target of a built fuzz tree for a fixed time, several at once, and prints per
# target the executions, the coverage and any finding (its input saved beside the corpus, and a
# small one printed as base64).
#   fuzz/run.sh BUILD_DIR SECONDS CORPUS_ROOT JOBS [TARGET...]
# CORPUS_ROOT/<target> keeps each corpus between runs (the build's seed folder is read beside it);
# CORPUS_ROOT/findings holds crash, leak and timeout inputs, CORPUS_ROOT/logs each run's output.
# CORVANE_FUZZ_RUNS=N also stops a target after N executions (whichever comes first).
# CORVANE_FUZZ_TIMEOUT=S (default 1) is the per-input limit that stops a run; on a loaded machine a
# larger one keeps a stall from ending a long run early. Each input over 1 s that is the slowest so
# far is saved as a slow unit and run again alone at the end: one that takes over 1 s alone is
# reported.
# The exit status is 1 when any target found something.
set -uo pipefail
build="$1" seconds="$2" root="$3" jobs="$4"
shift 4
manifest="$build/fuzz/targets.txt"
[ -f "$manifest" ] || { echo "no fuzz targets in $build (configure with CORVANE_FUZZ=ON)" >&2; exit 2; }
mkdir -p "$root/findings" "$root/logs"

run_one() {  # run_one NAME SEEDS DICT
  local name="$1" seeds="$2" dict="$3"
  local corpus="$root/$name" log="$root/logs/$name.log"
  mkdir -p "$corpus"
  local options=(-max_total_time="$seconds" -timeout="${CORVANE_FUZZ_TIMEOUT:-1}" -report_slow_units=1
                 -rss_limit_mb=2048 -malloc_limit_mb=1024
                 -print_final_stats=1 -artifact_prefix="$root/findings/$name-")
  [ "$dict" != "-" ] && options+=(-dict="$dict")
  [ -n "${CORVANE_FUZZ_RUNS:-}" ] && options+=(-runs="$CORVANE_FUZZ_RUNS")
  "$build/fuzz/fuzz_$name" "${options[@]}" "$corpus" "$seeds" >"$log" 2>&1
  echo $? >"$root/logs/$name.status"
}
export -f run_one
export build seconds root CORVANE_FUZZ_RUNS CORVANE_FUZZ_TIMEOUT

selected=("$@")
while read -r name seeds dict; do
  if [ ${#selected[@]} -gt 0 ] && [[ ! " ${selected[*]} " =~ " $name " ]]; then continue; fi
  echo "$name $seeds $dict"
done <"$manifest" | xargs -P "$jobs" -L 1 bash -c 'run_one "$0" "$1" "$2"'

found=0
printf '%-14s %12s %8s %8s  %s\n' target executions cov ft result
while read -r name _ _; do
  if [ ${#selected[@]} -gt 0 ] && [[ ! " ${selected[*]} " =~ " $name " ]]; then continue; fi
  log="$root/logs/$name.log"
  [ -f "$log" ] || continue
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
  result=ok
  if [ "$(cat "$root/logs/$name.status")" != 0 ]; then
    input=$(grep -o "$root/findings/[^ ]*" "$log" | tail -1)
    result="FOUND: $(grep -m1 -oE 'ERROR: [A-Za-z]+: [a-z-]+[^ ]*|runtime error: .*|ERROR: libFuzzer: [a-z-]+' "$log" | head -1)"
    result+=" (input: $input)"
    # A timeout on a shared machine may be the machine's: the input is run again alone, and a
    # timeout that does not come back is reported as such, not counted as a finding.
    if [[ "$input" == */"$name"-timeout-* ]] &&
       "$build/fuzz/fuzz_$name" -timeout=1 -runs=1 "$input" >"$log.again" 2>&1 &&
       [ "$(grep -o 'in [0-9]* ms' "$log.again" | grep -o '[0-9]*')" -lt 1000 ]; then
      result="ok (a timeout that did not come back when run alone: $input)"
    else
      found=1
    fi
  fi
  # Slow units: kept and reported when they are slow alone too, dropped when it was the machine.
  for unit in "$root/findings/$name"-slow-unit-*; do
    [ -f "$unit" ] || continue
    "$build/fuzz/fuzz_$name" -timeout=1 -runs=1 "$unit" >"$log.slow" 2>&1
    ms=$(grep -o 'in [0-9]* ms' "$log.slow" | grep -o '[0-9]*')
    if [ -n "$ms" ] && [ "$ms" -lt 1000 ]; then rm -f "$unit"
    else result="FOUND: an input over 1 s alone (input: $unit)"; found=1; fi
  done
  printf '%-14s %12s %8s %8s  %s\n' "$name" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$result"
  # A finding's input in the output too (a small one, as base64), for a run whose folders are gone.
  if [[ "$result" == FOUND* ]]; then
    for input in "$root/findings/$name"-*; do
      [ -f "$input" ] && [ "$(stat -c %s "$input")" -le 16384 ] || continue
      echo "  $(basename "$input"), base64:"
      base64 -w 100 "$input" | sed 's/^/    /'
    done
  fi
done <"$manifest"
exit $found
