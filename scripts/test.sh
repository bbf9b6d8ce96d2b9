#!/usr/bin/env bash
# The whole test run: packages, both builds (and the 32-bit compile), the native suite, then the
# Wine suite under a virtual X server. Prints, last, one line "N passed, N failed" for both suites.
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
BUILD=${DRAVIK_BUILD_DIR:-$ROOT/build}

passed=0
failed=0
finish() {
    echo "$passed passed, $failed failed"
    if ((failed)); then exit 1; fi
    exit 0
}

"$ROOT/scripts/setup.sh" || { failed=1; echo "package installation failed"; finish; }

mkdir -p "$BUILD"
for tree in native win64 win32; do
    "$ROOT/scripts/build.sh" "$tree" >"$BUILD/$tree-build.log" 2>&1
    status=$?
    grep -E "error|warning:|FAILED" "$BUILD/$tree-build.log" | head -n 40
    if [ "$status" -ne 0 ]; then
        echo "build of $tree failed (log: $BUILD/$tree-build.log)"
        failed=$((failed + 1))
        finish
    fi
done

# ctest's summary: "NN% tests passed, F tests failed out of T".
count() {
    local log=$1 status=$2 line total bad
    line=$(grep -E "tests passed, [0-9]+ tests? failed out of [0-9]+" "$log" | tail -1)
    if [ -z "$line" ]; then
        if grep -q "No tests were found" "$log" && [ "$status" -eq 0 ]; then return; fi
        failed=$((failed + 1))
        return
    fi
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
    if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then failed=$((failed + 1)); fi
}

# Every test, the ones labelled "slow" too. No --timeout: each test has its own limit (CMakeLists.txt).
echo "== native suite"
ctest --test-dir "$BUILD/native" --output-on-failure -j "$(nproc)" 2>&1 | tee "$BUILD/native-ctest.log" | tail -n 25
count "$BUILD/native-ctest.log" "${PIPESTATUS[0]}"

echo "== Wine suite"
source "$ROOT/scripts/wine-env.sh"
trap wine_env_stop EXIT
wine_env_start_xvfb && wine_env_prefix && wine_env_start_server
# A Wine test that fails is run once more (its failure stays in the log): under load Wine now and
# then fails to start a test's process or to make its first window, which says nothing of the code.
# One that fails twice fails the run.
ctest --test-dir "$BUILD/win64" --output-on-failure --repeat until-pass:2 -j "${WINE_TEST_JOBS:-1}" 2>&1 |
    tee "$BUILD/wine-ctest.log" | tail -n 25
status=${PIPESTATUS[0]}
grep -E '\*\*\*(Failed|Exception|Timeout)' "$BUILD/wine-ctest.log" | sed 's/^/failed at least once: /' || true
count "$BUILD/wine-ctest.log" "$status"
wine_env_stop

finish
