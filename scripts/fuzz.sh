#!/usr/bin/env bash
# Runs a fuzzing campaign on one target: scripts/fuzz.sh TARGET SECONDS
# Builds the libFuzzer programs with clang (-DTARVINE_FUZZ=ON, in build/fuzz), fuzzes TARGET for
# SECONDS with its dictionary, starting from its checked-in corpus (fuzz/corpus/TARGET, which it
# reads and never writes: new inputs go to build/fuzz/corpus/TARGET), and prints the executions
# and the coverage reached. A finding is written to build/fuzz/findings/ and the script exits 1.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=$(find fuzz -maxdepth 1 -name '*_fuzz.cpp' -printf '%f\n' | sed 's/_fuzz\.cpp$//' | sort)
if [ $# -ne 2 ] || ! grep -qx -- "$1" <<<"$targets" || ! [[ $2 =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS" >&2
  echo "targets: $(echo $targets)" >&2
  exit 2
fi
target=$1
seconds=$2

scripts/install-deps.sh
build=${TARVINE_FUZZ_BUILD:-build/fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTARVINE_FUZZ=ON -DTARVINE_TESTS=OFF >/dev/null
cmake --build "$build" --target "fuzz_$target" -j "$(nproc)"

work="$build/corpus/$target"
findings="$build/findings"
log="$build/fuzz-$target.log"
mkdir -p "$work" "$findings"
status=0
# -max_len: long enough for every checked-in input, short enough to keep the runs fast.
"$build/fuzz/fuzz_$target" "$work" "fuzz/corpus/$target" -dict="fuzz/dict/$target.dict" \
  -max_total_time="$seconds" -max_len=65536 -len_control=200 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$findings/$target-" -print_final_stats=1 >"$log" 2>&1 || status=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
coverage=$(grep -o 'cov: [0-9]* ft: [0-9]* corp: [0-9]*/[^ ]*' "$log" | tail -n 1)
if [ "$status" -eq 0 ]; then
  echo "$target: ${runs:-?} executions in $seconds s (${speed:-?}/s), no finding; $coverage"
else
  echo "$target: FINDING after ${runs:-?} executions; $coverage"
fi
echo "  edges covered (cov), coverage features (ft), corpus inputs/size (corp); log: $log"
if [ "$status" -ne 0 ]; then
  grep -E 'ERROR|broken promise|SUMMARY|Test unit written' "$log" >&2 || tail -n 30 "$log" >&2
  exit 1
fi
