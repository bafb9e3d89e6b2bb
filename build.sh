#!/usr/bin/env bash
# Installs what the build needs (Debian 12) and builds, optimised, in
# build-release/: the kernel (liborb32.so), the platform layer with its Qt
# backend, the editor (stitchdesk) and the command-line programs (tools/).
set -euo pipefail

root=$(cd "$(dirname "$0")" && pwd)
bash "$root/install_packages.sh" build
cmake -S "$root" -B "$root/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORB_TESTS=OFF >/dev/null
cmake --build "$root/build-release"
echo "built: $root/build-release/kernel/liborb32.so, $root/build-release/editor/ui/stitchdesk and the programs in $root/build-release/tools/"
