#!/usr/bin/env bash
# Installs the Debian 12 packages that one kind of work needs, skipping those
# already installed. Installing needs root, or a user who may use sudo.
#
#   bash install_packages.sh build   compiler, CMake, Ninja, libjpeg, libtiff, Qt 6 Widgets,
#                                    and CLI11, libexif, libpng for the command-line programs
#   bash install_packages.sh test    build, GoogleTest, binutils (nm)
#   bash install_packages.sh bench   build, Google Benchmark
#   bash install_packages.sh peers   OpenCV, giflib and hugin-tools, measured beside ours
#   bash install_packages.sh fuzz    clang, lld, libjpeg, libtiff, CLI11, libexif, libpng
#
# Several kinds may be named at once.
set -euo pipefail

tools=(libcli11-dev libexif-dev libpng-dev)
build=(cmake ninja-build g++ pkg-config libjpeg62-turbo-dev libtiff-dev qt6-base-dev "${tools[@]}")
packages=()
for kind in "$@"; do
    case "$kind" in
    build) packages+=("${build[@]}") ;;
    test) packages+=("${build[@]}" binutils libgtest-dev) ;;
    bench) packages+=("${build[@]}" libbenchmark-dev) ;;
    peers) packages+=(libopencv-dev libgif-dev hugin-tools) ;;
    fuzz) packages+=(clang lld cmake ninja-build pkg-config libjpeg62-turbo-dev libtiff-dev "${tools[@]}") ;;
    *)
        echo "install_packages.sh: unknown kind '$kind' (build, test, bench, peers, fuzz)" >&2
        exit 2
        ;;
    esac
done

missing=()
for package in "${packages[@]}"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "install_packages.sh: installing ${missing[*]} needs root or sudo" >&2
        exit 1
    fi
    sudo=sudo
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
