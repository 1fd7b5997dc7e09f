#!/usr/bin/env bash
# Builds every test under AddressSanitizer and UndefinedBehaviorSanitizer and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Warnings are errors here: the build stays free of them.
cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=Debug -DKO_SANITIZE=ON -DKO_TESTS=ON -DKO_WERROR=ON > /dev/null
cmake --build build-tests -j"$(nproc)"
cd build-tests
ctest --output-on-failure -j"$(nproc)"
