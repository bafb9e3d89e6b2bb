#!/usr/bin/env bash
# Installs what the build and the tests need (Debian 12; needs root or sudo),
# configures, builds and runs every test suite.
#   bash tests/run.sh              the default optimised-with-debug-info build, in build/
#   bash tests/run.sh --sanitize   AddressSanitizer and UndefinedBehaviorSanitizer, in build-sanitize/
#   bash tests/run.sh --release    a fully optimised build, in build-optimised/
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/install_packages.sh" test

build="$root/build"
options=()
case "${1:-}" in
"") ;;
--sanitize)
    build="$root/build-sanitize"
    options+=(-DORB_SANITIZE=ON)
    ;;
--release)
    build="$root/build-optimised"
    options+=(-DCMAKE_BUILD_TYPE=Release)
    ;;
*)
    echo "usage: bash tests/run.sh [--sanitize | --release]" >&2
    exit 2
    ;;
esac

cmake -S "$root" -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build"
cd "$build"
ctest -j"$(nproc)" --output-on-failure --timeout 300
