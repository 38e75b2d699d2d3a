#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, ASan+UBSan) into build-fuzz,
# makes their seeds, replays the kept crash inputs of fuzz/regressions/<target>/
# and then fuzzes each target for SECONDS_PER_TARGET seconds (default 12).
# Fails when a target crashes, leaks, hangs past 10 s on one input or runs out
# of memory; the input that did it lands in build-fuzz/artifacts/<target>/.
# Inputs of failures found but not yet fixed wait in fuzz/pending/<target>/
# (not run here); each moves to fuzz/regressions/<target>/ with its fix.
# Installs nothing (scripts/install-deps.sh does).
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-12}
dir=build-fuzz
targets=(uri media_type reg rorezuvezo extractor)

# Warnings are errors in the GCC builds; clang warns of other things, so here
# only the fuzz targets themselves are held to -Werror.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_FUZZ=ON -DKV_WERROR=OFF -DKV_BUILD_BENCH=OFF \
  -DCMAKE_C_COMPILER="${KV_FUZZ_CC:-clang-16}" -DCMAKE_CXX_COMPILER="${KV_FUZZ_CXX:-clang++-16}" >/dev/null
cmake --build "$dir" --target fuzz_targets -j "$(nproc)"

# Seeds are remade when their recipe or the cover-art fixtures change.
stamp=$(cat fuzz/make-seeds.sh tests/coverart/* | sha1sum | cut -d' ' -f1)
if [ "$(cat "$dir/seeds.stamp" 2>/dev/null)" != "$stamp" ]; then
  fuzz/make-seeds.sh "$dir/seeds"
  echo "$stamp" > "$dir/seeds.stamp"
fi

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Stacks are symbolized by whichever llvm-symbolizer is on the path.
if symbolizer=$(command -v llvm-symbolizer); then export ASAN_SYMBOLIZER_PATH=$symbolizer; fi
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan-gstreamer.supp:print_suppressions=0
# The targets' private folders (registry file, XDG folders) live in the build tree.
export TMPDIR=$PWD/$dir/tmp
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR"

limits=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
failed=()
for target in "${targets[@]}"; do
  bin=$dir/bin/fuzz_$target
  log=$dir/logs/$target.log
  mkdir -p "$dir/logs" "$dir/artifacts/$target" "$dir/corpus/$target"
  options=("${limits[@]}" -artifact_prefix="$dir/artifacts/$target/")
  [ -f "fuzz/dict/$target.dict" ] && options+=(-dict="fuzz/dict/$target.dict")
  # Inputs that once crashed run first, each once; then the fuzzing proper,
  # growing the corpus kept in the build tree.
  regressions=(fuzz/regressions/"$target"/*)
  ok=1
  if [ -e "${regressions[0]}" ]; then
    "$bin" "${options[@]}" "${regressions[@]}" > "$log" 2>&1 || ok=0
  fi
  if [ $ok = 1 ]; then
    "$bin" "${options[@]}" -max_total_time="$seconds" "$dir/corpus/$target" "$dir/seeds/$target" >> "$log" 2>&1 || ok=0
  fi
  if [ $ok = 1 ]; then
    echo "== fuzz $target: $(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$') runs, no crash"
  else
    echo "== fuzz $target: FAILED (log: $log)"
    tail -n 40 "$log"
    failed+=("$target")
  fi
done
rm -rf "$TMPDIR"

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzz targets that failed: ${failed[*]} (inputs in $dir/artifacts/)"
  exit 1
fi
echo "All ${#targets[@]} fuzz targets ran ${seconds} s each without a crash."
