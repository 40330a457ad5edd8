#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset, clang) and runs each for a
# bounded time on its checked-in corpus (tests/fuzz/corpus/<target>/) and its
# regression inputs (tests/fuzz/regressions/<target>/, every input that once
# made the target fail, kept once the fault is fixed). New inputs
# go to a scratch directory in build-fuzz/, so a run never grows the corpus
# under tests/. Exits non-zero when any target crashed, hung or tripped a
# sanitizer; the input that did it is left in build-fuzz/fuzz-artifacts/.
#
# FUZZ_SECONDS sets the time per target (default 8, about half a minute for
# all of them).
set -euo pipefail

cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-8}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target vextral_fuzzers
# The targets are those tests/fuzz/CMakeLists.txt declares.
mapfile -t targets <build-fuzz/fuzz/targets
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "No fuzz targets in build-fuzz/fuzz/targets" >&2
  exit 1
fi

export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
work=build-fuzz/fuzz-work
failed=()
for target in "${targets[@]}"; do
  scratch=$work/corpus/$target
  artifacts=build-fuzz/fuzz-artifacts/$target
  log=$work/$target.log
  rm -rf "$scratch"
  mkdir -p "$scratch" "$artifacts"
  inputs=("$scratch" "tests/fuzz/corpus/$target")
  [[ -d tests/fuzz/regressions/$target ]] && inputs+=("tests/fuzz/regressions/$target")

  if "build-fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
      -artifact_prefix="$artifacts/" -print_final_stats=1 "${inputs[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz $target: ${runs:-?} inputs, no fault"
  else
    echo "fuzz $target: FAULT (log $log, inputs in $artifacts/)"
    tail -n 40 "$log"
    failed+=("$target")
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "Fuzz targets with faults: ${failed[*]}" >&2
  exit 1
fi
