#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal
# build and a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# GLib and GStreamer keep some tables for the life of the process (see the
# file); they are built without frame pointers, so leaks are traced with the
# slow unwinder, or their stacks would stop at g_malloc and match nothing.
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan-gstreamer.supp:print_suppressions=0:fast_unwind_on_malloc=0
for kind in normal sanitize; do
  scripts/build.sh "$kind"
  dir=build; [ "$kind" = sanitize ] && dir=build-sanitize
  echo "== tests ($kind build)"
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300
done
# Then every fuzz target for a short while (scripts/fuzz.sh; about a minute).
scripts/fuzz.sh
