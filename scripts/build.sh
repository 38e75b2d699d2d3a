#!/usr/bin/env bash
# Configures and builds one tree. Usage: scripts/build.sh [normal|sanitize]
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-normal}
case "$kind" in
  normal)   dir=build;          flags=(-DKV_WERROR=ON) ;;
  sanitize) dir=build-sanitize; flags=(-DKV_WERROR=ON -DKV_SANITIZE=ON -DKV_BUILD_BENCH=OFF) ;;
  *) echo "usage: $0 [normal|sanitize]" >&2; exit 2 ;;
esac
# Line tables only (-g1): stack traces keep their files and lines, and the
# compiler spends a fifth less time on the test sources than with full
# debugging information.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
