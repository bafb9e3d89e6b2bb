#!/usr/bin/env bash
# The main job end to end on a fresh Debian 12 machine: installs what is
# needed (root or sudo) and builds optimised (build.sh), makes a sample ring
# of twelve photographs of the built-in textured scene, stitches them into a
# panorama with orb-stitch (showing its progress), renders four views round
# it with orb-view, and prints the paths of what it wrote.
#
#   bash tools/demo.sh [FOLDER]    everything goes to FOLDER (default demo/)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/demo}
programs="$root/build-release/tools"
fov=50 # the sample ring's: twelve photographs 30 degrees apart, 40% overlap

bash "$root/build.sh"
for program in sample_ring/orb-sample-ring orb-stitch/orb-stitch orb-view/orb-view; do
    if [ ! -x "$programs/$program" ]; then
        echo "demo.sh: $programs/$program was not built" >&2
        exit 1
    fi
done
mkdir -p "$out"

echo "== a ring of photographs of the built-in scene"
"$programs/sample_ring/orb-sample-ring" --fov "$fov" -o "$out/ring" >/dev/null

echo "== stitching them"
start=$(date +%s.%N)
"$programs/orb-stitch/orb-stitch" "$out"/ring/photo-*.jpg --hfov "$fov" -o "$out/panorama.jpg"
end=$(date +%s.%N)

echo "== four views round the panorama"
views=$("$programs/orb-view/orb-view" "$out/panorama.jpg" --turn 4 --aa -o "$out/view.png")

echo
echo "photographs: $out/ring/photo-01.jpg ... photo-12.jpg"
seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
echo "panorama:    $out/panorama.jpg (stitched in $seconds s)"
echo "views:"
while IFS= read -r view; do
    echo "             $view"
done <<<"$views"
