#!/usr/bin/env bash
# Builds every fuzz target with clang (libFuzzer, ASan, UBSan; any report
# stops the target), makes the seeds with the seed maker (beside the text
# seeds kept in fuzz/seeds/), and runs each
# target for the given number of seconds (default 30), growing a corpus in
# the build folder from its seeds. Every target runs whatever the others
# did; a summary line per target and a total follow, and the exit status is
# non-zero when any target failed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}

bash "$root/install_packages.sh" fuzz

build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DORB_FUZZ=ON -DORB_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

seeds="$build/seeds"
rm -rf "$seeds"
"$build/fuzz/make_seeds" "$seeds"

targets=$(find "$build/fuzz" -maxdepth 1 -type f -name 'fuzz_*' -perm -u+x | sort)
if [ -z "$targets" ]; then
    echo "no fuzz targets"
    exit 1
fi

# The last figure libFuzzer printed for a statistic, or "?".
last_stat() {
    local value
    value=$(grep -o "$1" "$2" | tail -n 1 | grep -o '[0-9]*' || true)
    echo "${value:-?}"
}

summary=()
failed=0
total_runs=0
for target in $targets; do
    name=$(basename "$target")
    corpus="$build/corpus/$name"
    artifacts="$build/artifacts/$name"
    rm -rf "$artifacts" # only this run's findings
    mkdir -p "$corpus" "$artifacts"
    inputs=("$corpus")
    [ -d "$seeds/$name" ] && inputs+=("$seeds/$name")
    # A few readable text seeds are kept in the tree beside the made ones.
    [ -d "$root/fuzz/seeds/$name" ] && inputs+=("$root/fuzz/seeds/$name")
    log="$build/$name.log"
    echo "== $name for ${seconds}s"
    status=0
    "$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "${inputs[@]}" >"$log" 2>&1 || status=$?
    runs=$(last_stat 'stat::number_of_executed_units: *[0-9]*' "$log")
    edges=$(last_stat 'cov: [0-9]*' "$log")
    if [ "$status" -eq 0 ]; then
        result="ok"
        tail -n 3 "$log"
    else
        failed=$((failed + 1))
        result="FAILED (exit $status, log $log, inputs in $artifacts)"
        tail -n 40 "$log"
    fi
    if [ "$runs" != "?" ]; then
        total_runs=$((total_runs + runs))
    fi
    summary+=("$(printf '%-20s %12s runs %8s edges  %s' "$name" "$runs" "$edges" "$result")")
done

echo "== summary"
printf '%s\n' "${summary[@]}"
count=$(echo "$targets" | wc -l)
printf 'total: %d targets, %d runs, %d failed\n' "$count" "$total_runs" "$failed"
[ "$failed" -eq 0 ]
