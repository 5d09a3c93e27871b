#!/usr/bin/python3
# Copper art as KiCad pads, read by KiCad 9: pcbnew loads every footprint of the outline tests' pictures with one
# custom pad a region, each pad's copper exactly its region's ink at every pixel centre, on the copper (and its
# mask opening) alone; kicad-cli's checker finds a board whose net reaches the art clean where the same art as
# polygons shorts, and lists the islands of art of several regions as unconnected, as the converter says.
# Run with Debian's python3 (pcbnew): kicad_pads.py TESSOVAL_CONVERT [PROPERTY...]
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import artwork  # noqa: E402
import kicad  # noqa: E402
import outlines_read_back as outlines  # noqa: E402
import properties  # noqa: E402
from kicad import pcbnew  # noqa: E402

PITCH = outlines.PITCH


def run(converter, arguments):
    """Runs the converter; returns what it said on standard error."""
    result = subprocess.run([converter] + arguments, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError("tessoval-convert %s failed: %s" % (" ".join(arguments), result.stderr))
    return result.stderr


def regions(rows):
    """The 4-connected ink regions, each the set of its pixels (column, row)."""
    h, w = len(rows), len(rows[0])
    seen, found = set(), []
    for r in range(h):
        for c in range(w):
            if rows[r][c] and (c, r) not in seen:
                region, stack = set(), [(c, r)]
                seen.add((c, r))
                while stack:
                    x, y = stack.pop()
                    region.add((x, y))
                    for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                        if 0 <= ny < h and 0 <= nx < w and rows[ny][nx] and (nx, ny) not in seen:
                            seen.add((nx, ny))
                            stack.append((nx, ny))
                found.append(frozenset(region))
    return found


def pad_ink(footprint, rows, layer):
    """For each pad, the pixel centres (of the picture and a ring just outside it) its shape on the layer holds."""
    h, w = len(rows), len(rows[0])
    x0, y0 = (w * PITCH) // 2, (h * PITCH) // 2
    found = []
    for pad in footprint.Pads():
        shape = pad.GetEffectivePolygon(layer, pcbnew.ERROR_INSIDE)
        found.append(frozenset((c, r) for c, r, _ in outlines.centres(rows)
                               if shape.Contains(pcbnew.VECTOR2I(c * PITCH + PITCH // 2 - x0,
                                                                 r * PITCH + PITCH // 2 - y0))))
    return found


def layer_names(pad):
    return sorted(pcbnew.LayerName(layer) for layer in pad.GetLayerSet().Seq())


def check_footprint(label, footprint, rows, layer, expected_layers, failures):
    """One pad a region, each exactly its region on the copper (and on the mask where it has one)."""
    if footprint.GraphicalItems():
        failures.append("%s: %d drawn items beside the pads" % (label, len(footprint.GraphicalItems())))
    if not footprint.GetAttributes() & pcbnew.FP_ALLOW_SOLDERMASK_BRIDGES:
        failures.append("%s: the footprint does not allow solder mask bridges" % label)
    expected = sorted(regions(rows), key=sorted)
    for on in [layer] + ([pcbnew.B_Mask if layer == pcbnew.B_Cu else pcbnew.F_Mask]
                         if len(expected_layers) > 1 else []):
        found = sorted(pad_ink(footprint, rows, on), key=sorted)
        if found != expected:
            failures.append("%s on %s: the pads hold %s, the regions are %s"
                            % (label, pcbnew.LayerName(on), [sorted(p) for p in found][:4],
                               [sorted(r) for r in expected][:4]))
    for pad in footprint.Pads():
        if pad.GetNumber() != "1" or pad.GetShape() != pcbnew.PAD_SHAPE_CUSTOM or \
                pad.GetAttribute() != pcbnew.PAD_ATTRIB_SMD:
            failures.append("%s: a pad %r that is not a custom surface pad numbered 1" % (label, pad.GetNumber()))
        if layer_names(pad) != expected_layers:
            failures.append("%s: a pad on %s, not %s" % (label, layer_names(pad), expected_layers))


def footprints(converter, folder, failures):
    """The outline tests' pictures, plain, mirrored and negative, on top copper: one pad a region, exactly its ink."""
    library = os.path.join(folder, "pads.pretty")
    os.makedirs(library)
    for label, name, rows, common, picture in outlines.variants(folder):
        run(converter, ["--quiet", "--layer", "1", "--pads", "1", *common, "-o",
                        os.path.join(library, name + ".kicad_mod"), picture])
        check_footprint(label, kicad.load(library, name), rows, pcbnew.F_Cu, ["F.Cu"], failures)


def bottom_with_mask(converter, folder, failures):
    """Bottom copper with --mask: each pad on B.Cu and B.Mask and nothing else, its opening the copper again."""
    library = os.path.join(folder, "pads.pretty")
    os.makedirs(library)
    for name in ("nested", "island", "pinch_hole", "checker"):
        picture = outlines.write_picture(folder, name)
        run(converter, ["--quiet", "--layer", "6", "--mask", "--pads", "GND.1", "--pitch", "1mm", "-o",
                        os.path.join(library, name + ".kicad_mod"), picture])
        footprint = kicad.load(library, name)
        for pad in footprint.Pads():
            pad.SetNumber("1")  # the number is checked in the file itself
        check_footprint(name + " bottom", footprint, outlines.ink_of(name), pcbnew.B_Cu, ["B.Cu", "B.Mask"],
                        failures)
        if open(os.path.join(library, name + ".kicad_mod")).read().count('(pad "GND.1" smd custom') != \
                len(regions(outlines.ink_of(name))):
            failures.append("%s bottom: not one pad numbered GND.1 a region" % name)


def forms(converter, folder, failures):
    """Forms 7, 8 and 9 of a footprint and a board of pads load alike, and kicad-cli upgrades the footprints."""
    picture = outlines.write_picture(folder, "island")
    rows = outlines.ink_of("island")
    found = {}
    for release in ("7", "8", "9"):
        library = os.path.join(folder, "kicad%s.pretty" % release)
        os.makedirs(library)
        run(converter, ["--quiet", "--pads", "1", "--mask", "--kicad", release, "--pitch", "1mm", "-o",
                        os.path.join(library, "island.kicad_mod"), picture])
        footprint = kicad.load(library, "island")
        check_footprint("island KiCad " + release, footprint, rows, pcbnew.F_Cu, ["F.Cu", "F.Mask"], failures)
        # KiCad writes pads in an order of its own: they are compared as sets.
        found[release] = sorted(pad_ink(footprint, rows, pcbnew.F_Cu), key=sorted)
        upgraded = os.path.join(folder, "upgraded%s.pretty" % release)
        kicad.cli("fp", "upgrade", "--force", "-o", upgraded, library)
        if sorted(pad_ink(kicad.load(upgraded, "island"), rows, pcbnew.F_Cu), key=sorted) != found[release]:
            failures.append("KiCad %s: kicad-cli's upgrade changed the pads" % release)
        board = os.path.join(folder, "island%s.kicad_pcb" % release)
        run(converter, ["--quiet", "--format", "kicad-board", "--pads", "1", "--net", "GND", "--kicad", release,
                        "--pitch", "1mm", "-o", board, picture])
        nets = sorted({pad.GetNetname() for pad in pcbnew.LoadBoard(board).GetPads()})
        if nets != ["GND"]:
            failures.append("KiCad %s board: the pads' nets are %s" % (release, nets))
    if len({tuple(f) for f in found.values()}) != 1:
        failures.append("the forms' pads differ")


def board_with_track(converter, folder, name, rows, extra):
    """A board of the art on GND (as the converter writes it with `extra`) with a GND track across the art's first
    row of ink, both its ends on ink; returns the checker's findings."""
    picture = os.path.join(folder, name + ".pbm")
    artwork.write_pbm(picture, rows)
    path = os.path.join(folder, name + ".kicad_pcb")
    run(converter, ["--quiet", "--format", "kicad-board", "--pitch", "1mm", *extra, "-o", path, picture])
    board = pcbnew.LoadBoard(path)
    net = board.FindNet("GND")
    if net is None:
        net = pcbnew.NETINFO_ITEM(board, "GND")
        board.Add(net)
    footprint = board.GetFootprints()[0]
    centre = footprint.GetPosition()
    h, w = len(rows), len(rows[0])
    y = centre.y - (h * PITCH) // 2 + PITCH // 2
    track = pcbnew.PCB_TRACK(board)
    track.SetStart(pcbnew.VECTOR2I(centre.x - (w * PITCH) // 2 + PITCH // 2, y))
    track.SetEnd(pcbnew.VECTOR2I(centre.x + (w * PITCH) // 2 - PITCH // 2, y))
    track.SetWidth(250_000)
    track.SetLayer(pcbnew.F_Cu)
    track.SetNet(net)
    board.Add(track)
    kicad.save(board, path)
    return kicad.drc(path)


BLOCK = [[True] * 6 for _ in range(4)]


def net_joins_a_track(converter, folder, failures):
    """One-region art as pads on GND with a GND track on it: no finding; the same art as polygons: a short."""
    pads = board_with_track(converter, folder, "pads", BLOCK, ["--pads", "1", "--net", "GND"])
    if pads:
        failures.append("pads on GND with a GND track: the checker finds %s" % pads)
    polygons = board_with_track(converter, folder, "polygons", BLOCK, [])
    if "shorting_items" not in [found[1] for found in polygons]:
        failures.append("polygons with a GND track: no short among %s" % polygons)


def islands(converter, folder, failures):
    """Art of three regions on GND: two unconnected items, and the converter's note of three islands."""
    rows = [[c in (0, 1, 4, 8) for c in range(9)] for _ in range(3)]
    picture = os.path.join(folder, "islands.pbm")
    artwork.write_pbm(picture, rows)
    path = os.path.join(folder, "islands.kicad_pcb")
    said = run(converter, ["--format", "kicad-board", "--pads", "1", "--net", "GND", "--pitch", "1mm", "-o", path,
                           picture])
    note = "tessoval-convert: %s: note: 3 copper islands: KiCad lists them as unconnected until copper joins them\n" \
        % path
    if note not in said:
        failures.append("three islands: the converter said %r" % said)
    found = kicad.drc(path)
    if [f[1] for f in found] != ["unconnected_items", "unconnected_items"]:
        failures.append("three islands: the checker finds %s, not two unconnected items" % found)


if __name__ == "__main__":
    sys.exit(properties.main({"footprints": footprints, "bottom_with_mask": bottom_with_mask, "forms": forms,
                              "net_joins_a_track": net_joins_a_track, "islands": islands}))
