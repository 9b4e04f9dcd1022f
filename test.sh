#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
fabrisk_setup

fabrisk_build build/test all -DCMAKE_BUILD_TYPE=Debug -DFABRISK_SANITIZE=ON
status=0
(cd build/test && ctest --output-on-failure -j2) || status=$?

# A short smoke run of every fuzz target, when clang is there to build them.
if command -v clang++ >/dev/null 2>&1; then
    fabrisk_build build/fuzz fuzz_targets -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFABRISK_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    for target in build/fuzz/fuzz/fuzz_*; do
        [ -x "$target" ] || continue
        name=$(basename "$target")
        seeds="fuzz/corpus/${name#fuzz_}"
        found="build/fuzz/corpus/$name"
        mkdir -p "$found"
        echo "Fuzzing $name for 10 s"
        if ! "$target" -max_total_time=10 -rss_limit_mb=2048 -print_final_stats=0 \
            "$found" "$seeds" >"build/fuzz/$name.log" 2>&1; then
            echo "$name found a failure; see build/fuzz/$name.log" >&2
            tail -n 40 "build/fuzz/$name.log" >&2
            status=1
        fi
    done
fi
exit $status
