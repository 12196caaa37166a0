#!/usr/bin/env bash
# Builds the game, its tools and its tests with AddressSanitizer and UndefinedBehaviorSanitizer
# into build-sanitizers/ and runs the whole test suite there:
#
#   bash scripts/check-sanitizers.sh [ctest options]     e.g. -R test_score_tool
#
# A bad memory access, a leak or undefined behaviour stops the program that does it with a stack,
# so the test fails. Slow (a full build of its own, programs two to three times slower): run it on
# request, not on every change. ccache is used when it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/owner.sh

folder=build-sanitizers
claim_build_folder "$folder"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
as_owner cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVALO_SANITIZERS=ON \
  "${launcher[@]}" >/dev/null
as_owner cmake --build "$folder" --parallel "$(nproc)"

# The programs the tests start inherit these. A test that preloads a library of its own adds
# what it needs in its CTest properties (tests/tools/).
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:print_stacktrace=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cd "$folder"
as_owner ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@"
