#!/usr/bin/env bash
# Installs what the build and the tests need (Debian 12), configures, builds
# and runs every test suite. With --sanitize the same in a separate build
# with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/tests/install_packages.sh" cmake ninja-build g++ binutils pkg-config libgtest-dev libjpeg62-turbo-dev libtiff-dev qt6-base-dev

build="$root/build"
options=()
if [ "${1:-}" = "--sanitize" ]; then
    build="$root/build-sanitize"
    options+=(-DORB_SANITIZE=ON)
fi

cmake -S "$root" -B "$build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$build"
cd "$build"
ctest -j"$(nproc)" --output-on-failure --timeout 300
