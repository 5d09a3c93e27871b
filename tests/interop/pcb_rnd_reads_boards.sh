#!/usr/bin/env bash
# A real reader: pcb-rnd loads the board files the converter writes and draws every track on the layer chosen,
# at the width chosen, with and without the artwork options.
set -euo pipefail
convert_bin=$1
picture=$2
command -v pcb-rnd >/dev/null || { echo "pcb-rnd is not installed (scripts/install-deps installs it)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
# layer code, svg group pcb-rnd draws it in, width in mil, artwork options
for row in "1 top 1" "6 bottom 10" "7 topsilk 25" "2 group5 3" "6 bottom 6 --mirror" \
           "3 group7 4 --negative --threshold 128" "1 top 2 --threshold 255 --mirror"; do
  read -r layer group width options <<<"$row"
  case=$((${case:-0} + 1))
  board="$work/board$case.Pcb"
  # shellcheck disable=SC2086
  summary=$("$convert_bin" --layer "$layer" --width "$width" $options -o "$board" "$picture" 2>/dev/null)
  written=$(sed -E 's/.*: ([0-9]+) tracks.*/\1/' <<<"$summary")
  (cd "$work" && timeout 120 pcb-rnd -x svg --outfile "out$case.svg" "board$case.Pcb" >/dev/null 2>&1)
  result=$(python3 - "$work/out$case.svg" "$group" "$width" <<'PY'
import re, sys
svg, group, width = open(sys.argv[1]).read(), sys.argv[2], float(sys.argv[3])
counts = {}
widths = set()
for g in re.finditer(r'<g id="layer_\d+_([^"]+)">(.*?)</g>', svg, re.S):
    lines = re.findall(r'<line [^>]*stroke-width="([0-9.]+)"', g.group(2))
    if lines:
        counts[g.group(1)] = len(lines)
        if g.group(1) == group:
            widths.update(round(float(w) / 0.0254, 3) for w in lines)
print(counts.get(group, 0), sum(counts.values()), ",".join(str(w) for w in sorted(widths)) or "-")
PY
)
  read -r drawn total widths <<<"$result"
  if [[ "$drawn" != "$written" || "$total" != "$written" || "$widths" != "$width.0" ]]; then
    echo "layer $layer${options:+ $options}: wrote $written tracks at $width mil; pcb-rnd drew $drawn on $group ($total in all) at $widths"
    status=1
  else
    echo "layer $layer${options:+ $options}: $written tracks on $group at $width mil"
  fi
done
exit $status
