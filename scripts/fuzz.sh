#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time and prints, per
# target, the executions made and what was found.
#   scripts/fuzz.sh [BUILD_DIR]     (default build-fuzz)
# FUZZ_SEGUNDOS sets the time of each target (default 30). The corpus grows
# in BUILD_DIR/corpus/<target> from the seeds of fuzz/semillas.py; a crash,
# leak, hang or memory blow-up is kept in BUILD_DIR/hallazgos/<target>/ and
# makes the script end with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-fuzz}
segundos=${FUZZ_SEGUNDOS:-30}
objetivos=(wav paquete ajustes historial letra melodia)

semillas="$dir/semillas"
rm -rf "$semillas"
python3 fuzz/semillas.py "$semillas"

fallos=0
for t in "${objetivos[@]}"; do
  binario="$dir/bin/fuzz_$t"
  if [[ ! -x "$binario" ]]; then
    echo "fuzz $t: not built"
    fallos=$((fallos + 1))
    continue
  fi
  corpus="$dir/corpus/$t"
  hallazgos="$dir/hallazgos/$t"
  mkdir -p "$corpus" "$hallazgos"
  cp -f "$semillas/$t"/* "$corpus/"
  registro="$dir/fuzz_$t.log"
  rc=0
  # One process; -timeout marks an input that takes over 10 s as a hang.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    QT_QPA_PLATFORM=offscreen \
    "$binario" -max_total_time="$segundos" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$hallazgos/" "$corpus" >"$registro" 2>&1 || rc=$?
  ejecuciones=$(sed -nE 's/^stat::number_of_executed_units: ([0-9]+)/\1/p' "$registro" | tail -n 1)
  if ((rc == 0)); then
    echo "fuzz $t: ${ejecuciones:-0} executions, nothing found"
  else
    fallos=$((fallos + 1))
    echo "fuzz $t: ${ejecuciones:-0} executions, FOUND (status $rc):"
    grep -E 'ERROR|SUMMARY|Test unit written' "$registro" | head -n 5 | sed 's/^/  /'
  fi
done
((fallos == 0))
