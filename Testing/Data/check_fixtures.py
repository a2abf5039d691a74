#!/usr/bin/env pvpython
"""Cross-check the KORVA fixtures in OUTDIR with ParaView's stock Xdmf3 reader.

Usage: pvpython --force-offscreen-rendering check_fixtures.py OUTDIR

For every fixture written by make_fixtures.py: the JSON sidecar matches the
generator's metadata, and the stock reader (Xdmf3ReaderS) returns one data
set per grid in "xdmf3_order" with the expected type, point and cell counts,
cell types, bounds and array names; every array equals the analytic factor
function at the points / cell centroids the reader returns, and the separated
sum rebuilt from the arrays read equals Sample.exact().  Exits non-zero on
any mismatch.
"""

import json
import os
import sys
import xml.etree.ElementTree as ET

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_fixtures  # noqa: E402

from paraview.simple import Delete, Xdmf3ReaderS  # noqa: E402
from vtkmodules.util.numpy_support import vtk_to_numpy  # noqa: E402

# The stock reader makes poly-vertex / poly-line cells where KORVA files
# describe vertices / lines.
SAME_CELL = {2: 1, 4: 3}


def leaves(obj, out):
    if obj is None:
        out.append(None)
    elif obj.IsA("vtkMultiPieceDataSet"):
        for i in range(obj.GetNumberOfPieces()):
            leaves(obj.GetPiece(i), out)
    elif obj.IsA("vtkMultiBlockDataSet"):
        for i in range(obj.GetNumberOfBlocks()):
            leaves(obj.GetBlock(i), out)
    else:
        out.append(obj)
    return out


def read_arrays(data):
    return {data.GetArrayName(i): vtk_to_numpy(data.GetArray(i))
            for i in range(data.GetNumberOfArrays())}


def cell_measure(pts, ids, ctype):
    """Signed area (triangle, quad: shoelace in XY) or volume (hexahedron:
    five tetrahedra) of one cell, from the corner order as read."""
    p = pts[ids]
    if ctype in (5, 9):
        x, y = p[:, 0], p[:, 1]
        return 0.5 * np.sum(x * np.roll(y, -1) - np.roll(x, -1) * y)
    if ctype == 12:
        tets = ((0, 1, 3, 4), (1, 2, 3, 6), (1, 4, 5, 6), (3, 4, 6, 7),
                (1, 3, 4, 6))
        return sum(np.linalg.det(p[list(t[1:])] - p[t[0]]) / 6 for t in tets)
    return None


def check_information(path, meta, err):
    """Information elements in the file agree with the sidecar."""
    grids = ET.parse(path).getroot().find("Domain").findall("Grid")
    if [g.get("Name") for g in grids] != [g["name"] for g in meta["grids"]]:
        err("grid names in the file differ from the sidecar")
        return
    for g, gm in zip(grids, meta["grids"]):
        info = {i.get("Name"): i.get("Value") for i in g.findall("Information")}
        if info.get("Dims") != gm["dims_value"]:
            err("%s: Dims %r, sidecar %r" % (gm["name"], info.get("Dims"),
                                             gm["dims_value"]))
        if gm["dims_valid"]:
            for k in range(gm["dims"]):
                if info.get("Dim%d" % k) != gm["names"][k] or \
                        info.get("Unit%d" % k, "") != gm["units"][k]:
                    err("%s: Dim%d/Unit%d differ from the sidecar"
                        % (gm["name"], k, k))


def check_fixture(path, sample, errors):
    def err(msg):
        errors.append("%s: %s" % (os.path.basename(path), msg))

    meta = sample.metadata()
    with open(path + ".json") as fh:
        if json.load(fh) != json.loads(json.dumps(meta)):
            err("JSON sidecar differs from the generator's metadata")
    check_information(path, meta, err)
    reader = Xdmf3ReaderS(FileName=path)
    reader.UpdatePipeline()
    blocks = leaves(reader.GetClientSideObject().GetOutputDataObject(0), [])
    order = meta["xdmf3_order"]
    if len(blocks) != len(order):
        err("%d blocks, expected %d" % (len(blocks), len(order)))
        Delete(reader)
        return
    tol = 1e-11 if sample.precision == "double" else 2e-6
    read = {}        # grid index -> (points, centroids, point/cell arrays)
    for k, gi in enumerate(order):
        g = meta["grids"][gi]
        b = blocks[k]
        where = "block %d (grid %s)" % (k, g["name"])
        if b is None:
            err("%s is empty" % where)
            continue
        if b.GetDataObjectType() != g["vtk_type"]:
            err("%s: VTK type %d, expected %d"
                % (where, b.GetDataObjectType(), g["vtk_type"]))
        if (b.GetNumberOfPoints(), b.GetNumberOfCells()) != \
                (g["points"], g["cells"]):
            err("%s: %d points %d cells, expected %d %d"
                % (where, b.GetNumberOfPoints(), b.GetNumberOfCells(),
                   g["points"], g["cells"]))
            continue
        types = {SAME_CELL.get(b.GetCellType(c), b.GetCellType(c))
                 for c in range(b.GetNumberOfCells())}
        if types != {g["cell_type"]}:
            err("%s: cell types %s, expected %d"
                % (where, sorted(types), g["cell_type"]))
        pts = np.array([b.GetPoint(p) for p in range(b.GetNumberOfPoints())])
        cen = np.array([pts[[b.GetCell(c).GetPointId(j) for j in
                             range(b.GetCell(c).GetNumberOfPoints())]]
                        .mean(axis=0) for c in range(b.GetNumberOfCells())])
        bounds = np.array(b.GetBounds()).reshape(3, 2)
        n = g["dims"]
        if not (np.allclose(bounds[:n, 0], g["min"], rtol=tol, atol=tol) and
                np.allclose(bounds[:n, 1], g["max"], rtol=tol, atol=tol)):
            err("%s: bounds %s, expected min %s max %s"
                % (where, bounds.tolist(), g["min"], g["max"]))
        if not g["dims_valid"]:
            flat = list(bounds[:, 1] - bounds[:, 0] <= 0) + [True]
            want = ["C%d %s" % (k, "XYZ"[a]) for a in range(flat.index(True))]
            if g["names"] != want:
                err("%s: default names %s, expected %s"
                    % (where, g["names"], want))
        if g["kind"] == "unstructured" and g["cell_type"] in (5, 9, 12):
            conn = [[b.GetCell(c).GetPointId(j)
                     for j in range(b.GetCell(c).GetNumberOfPoints())]
                    for c in range(b.GetNumberOfCells())]
            size = np.array([cell_measure(pts, ids, g["cell_type"])
                             for ids in conn])
            box = np.prod((bounds[:, 1] - bounds[:, 0])[:g["ncoords"]])
            # In a conforming, consistently oriented 2-D tiling no directed
            # edge occurs twice.
            edges = [(ids[j], ids[(j + 1) % len(ids)]) for ids in conn
                     for j in range(len(ids))] if g["cell_type"] != 12 else []
            if size.min() <= 0 or not np.isclose(size.sum(), box) or \
                    len(set(edges)) != len(edges):
                err("%s: cells are not a positive tiling of the box" % where)
        pa = read_arrays(b.GetPointData())
        ca = read_arrays(b.GetCellData())
        want_p = {"%s_%d" % (f, m) for f, nm in meta["point_fields"].items()
                  for m in range(nm)} | set(meta["other_point_arrays"])
        want_c = {"%s_%d" % (f, m) for f, nm in meta["cell_fields"].items()
                  for m in range(nm)} | set(meta["other_cell_arrays"])
        if set(pa) != want_p or set(ca) != want_c:
            err("%s: arrays %s / %s, expected %s / %s"
                % (where, sorted(pa), sorted(ca), sorted(want_p),
                   sorted(want_c)))
            continue
        for f in sample.fields:
            arrays, at = (pa, pts) if f.center == "Node" else (ca, cen)
            for m in range(f.modes):
                got = arrays["%s_%d" % (f.name, m)].reshape(len(at), -1)
                want = sample.evaluate(f, m, gi, at)
                if got.shape != want.shape or not np.allclose(
                        got, want, rtol=tol, atol=tol * np.abs(want).max()):
                    err("%s: %s_%d differs from the analytic function"
                        % (where, f.name, m))
        for name, center in sample.extras:
            arr = (pa if center == "Node" else ca)[name]
            if not np.array_equal(arr, np.arange(len(arr))):
                err("%s: %s is not 0, 1, 2, ..." % (where, name))
        read[gi] = (pts, cen, pa, ca)
    Delete(reader)
    if len(read) != len(order) or errors:
        return
    # The separated sum rebuilt from what the reader returned.
    rng = np.random.default_rng(0)
    for f in sample.fields:
        idx, coords = {}, {}
        for gi, (pts, cen, pa, ca) in read.items():
            at = pts if f.center == "Node" else cen
            idx[gi] = rng.integers(0, len(at), 8)
            coords[gi] = at[idx[gi]]
        total = 0.0
        for m in range(f.modes):
            prod = 1.0
            for gi, (pts, cen, pa, ca) in read.items():
                arr = (pa if f.center == "Node" else ca)["%s_%d" % (f.name, m)]
                prod = prod * arr.reshape(len(arr), -1)[idx[gi]]
            total = total + prod
        want = sample.exact(f, coords)
        if not np.allclose(total, want, rtol=20 * tol,
                           atol=20 * tol * np.abs(want).max()):
            err("separated sum of %s differs from Sample.exact" % f.name)


def main(argv):
    if len(argv) != 1:
        print(__doc__.strip())
        return 2
    outdir = argv[0]
    passed = failed = 0
    for name, (build, heavy, *options) in make_fixtures.FIXTURES.items():
        if options and options[0].get("version") == 2:
            continue  # older-format files: the Xdmf3 reader rejects them by design
        if name in make_fixtures.BROKEN:
            continue
        path = os.path.join(outdir, name)
        errors = []
        if not os.path.exists(path):
            errors.append("%s: missing" % name)
        elif heavy == "hdf5" and not os.path.exists(
                os.path.splitext(path)[0] + ".h5"):
            errors.append("%s: missing .h5 file" % name)
        else:
            check_fixture(path, build(), errors)
        if errors:
            failed += 1
            for e in errors:
                print("FAIL " + e)
        else:
            passed += 1
            print("ok   " + name)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
