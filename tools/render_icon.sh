#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG (run after editing the
# SVG, then commit the PNGs). Needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
icons=$(cd "$(dirname "${BASH_SOURCE[0]}")/../data/icons" && pwd)
for size in 16 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$icons/org.kovra.Kovra.svg" -o "$icons/org.kovra.Kovra-$size.png"
done
