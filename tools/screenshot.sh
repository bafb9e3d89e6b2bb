#!/usr/bin/env bash
# The README's picture of the editor, made from the real program: builds
# optimised (build.sh), makes a small ring of twelve photographs of the
# built-in scene (816 x 612 pixels, 43.6 degrees wide: what the editor's
# camera sees until told otherwise), starts stitchdesk on them without a
# display (orb-desk-shot, on the offscreen platform), zooms in and turns the
# view a little, and writes the main window with its five buttons as a PNG.
#
#   bash tools/screenshot.sh [FILE]    the picture (default docs/stitchdesk.png)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/stitchdesk.png}
programs="$root/build-release/tools"
limit=204800 # bytes; the picture is committed

bash "$root/build.sh"
for program in sample_ring/orb-sample-ring screenshot/orb-desk-shot; do
    if [ ! -x "$programs/$program" ]; then
        echo "screenshot.sh: $programs/$program was not built (it needs Qt 6)" >&2
        exit 1
    fi
done

ring=$(mktemp -d)
trap 'rm -rf "$ring"' EXIT
"$programs/sample_ring/orb-sample-ring" --size 816x612 --fov 43.6 -o "$ring" >/dev/null
mkdir -p "$(dirname "$out")"
"$programs/screenshot/orb-desk-shot" "$ring"/photo-*.jpg --zoom 8 --drag 100,0 -o "$out"

size=$(stat -c %s "$out")
echo "picture: $out ($size bytes)"
if [ "$size" -gt "$limit" ]; then
    echo "screenshot.sh: the picture is larger than $limit bytes; keep the committed one small" >&2
    exit 1
fi
