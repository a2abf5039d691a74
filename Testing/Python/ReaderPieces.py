"""The reader's output split into pieces over the processes of a parallel server.

Usage: pvpython ReaderPieces.py PLUGIN DATA_DIR [--server HOST:PORT]
Without a server, writes the files of the cases and the built-in session's outputs (the
reference) into DATA_DIR/pieces. With a server, checks against that reference that every process
holds a fair share of each output, that the pieces put together give the reference point for
point and value for value, that every piece carries the same field data, and that a contour
across the pieces' boundaries gives the reference contour.
"""
import argparse
import json
import os
import sys

import numpy as np
from paraview import simple
from vtkmodules.vtkCommonCore import vtkIdList

import korvatesting as kt

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                os.pardir, "python"))
import korvafile as kf  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("plugin")
parser.add_argument("data")
parser.add_argument("--server")
args = parser.parse_args()
kt.load_plugin(args.plugin, args.server)
folder = os.path.join(args.data, "pieces")
reference_file = os.path.join(folder, "reference.json")

TIMES = [0.0, 5.0, 20.0]
PARAMETERS = [1.0, 2.0, 4.0, 8.0]


def quad_mesh(nx, ny):
    """A 2-D mesh of quads whose cells and points go row by row."""
    x, y = np.meshgrid(np.linspace(0.0, 2.0, nx) ** 1.2, np.linspace(0.0, 1.0, ny))
    j, i = np.meshgrid(np.arange(ny - 1), np.arange(nx - 1), indexing="ij")
    p = (j * nx + i).ravel()
    quads = np.stack([p, p + 1, p + 1 + nx, p + nx], axis=1)
    return kf.unstructured(np.stack([x.ravel(), y.ravel()], axis=1), [("quad", quads)],
                           ["x", "y"], ["m", "m"])


def spaced(count, name, grid="polyline"):
    return kf.line(np.linspace(0.0, 1.0, count) ** 1.5 + 0.1, name, "m", grid)


# Each case: its space KORVA dims (the fixed parameter k comes after them), whether a time
# KORVA dim comes last, and the reader's choices.
CASES = {
    "two_lines": ([spaced(41, "x"), spaced(23, "y")], True,
                  {"UseInterpolation": 1, "ComputeDerivatives": 1}),
    "three_lines": ([spaced(49, "x"), spaced(9, "y"), spaced(7, "z")], False, {}),
    "one_quad_mesh": ([quad_mesh(10, 60)], False, {}),
    "rectilinear": ([spaced(37, "x", "rectilinear"), spaced(49, "y", "rectilinear")], False,
                    {"UseInterpolation": 1}),
    "uniform": ([kf.regular([0.5], [0.25], [31], ["x"]), kf.regular([0.0], [0.1], [49], ["y"])],
                True, {}),
}
TIME_VALUE = 5.0


def write_case(name, seed):
    space, timed, _ = CASES[name]
    dims = space + [kf.line(PARAMETERS, "k", "W/m/K")]
    if timed:
        dims.append(kf.line(TIMES, "t", "s"))
    rng = np.random.default_rng(seed)
    points = [rng.uniform(0.5, 2.0, (d.npoints, 4)) for d in dims]
    cells = [rng.uniform(-1.0, 1.0, (d.ncells, 2, 3)) for d in dims]
    path = os.path.join(folder, name + ".korva")
    kf.write(path, dims, {"U": points}, cell_fields={"q": cells})
    return path


def reader_for(name):
    space, timed, choices = CASES[name]
    reader = simple.KORVAReader(FileName=os.path.join(folder, name + ".korva"))
    reader.UpdatePipelineInformation()
    # The reader lists the KORVA dims in an order of its own: find them by coordinate name.
    labels = reader.GetPropertyValue("VisualizationSpaceInfo")[0::2]
    names = list(reader.GetPropertyValue("KORVADimsNameDataInfo"))
    counts = list(reader.GetPropertyValue("KORVADimsDataInfo"))
    first_names = [names[sum(counts[:d])] for d in range(len(counts))]
    fixed = list(reader.GetPropertyValue("KORVADimsMinRangeDataInfo"))
    fixed[names.index("k")] = 3.0  # between two nodes
    reader.SetPropertyWithName("VisualizationSpaceStatus",
                               [labels[first_names.index(d.names[0])] for d in space])
    reader.SetPropertyWithName("VisualizationTimeStatus",
                               [labels[first_names.index("t")]] if timed else [])
    reader.SetPropertyWithName("KORVADimsPosDataInfo", fixed)
    for key, value in choices.items():
        reader.SetPropertyWithName(key, value)
    reader.UpdatePipelineInformation()
    if timed:
        reader.UpdatePipeline(TIME_VALUE)
    else:
        reader.UpdatePipeline()
    return reader


def fetchable(reader):
    """The source, or its output as unstructured pieces when uniform grids cannot travel."""
    if reader.GetDataInformation().GetDataClassName() not in ("vtkUniformGrid", "vtkImageData"):
        return reader
    merged = simple.MergeBlocks(Input=reader)
    merged.MergePoints = 0
    merged.UpdatePipeline(TIME_VALUE)
    return merged


GHOSTS = "vtkGhostType"
DUPLICATE = 1  # DUPLICATEPOINT and DUPLICATECELL


def arrays_of(attributes):
    """The numeric arrays of attributes but the ghost types."""
    return {attributes.GetArrayName(a): [list(attributes.GetArray(a).GetTuple(t))
                                         for t in range(attributes.GetArray(a).GetNumberOfTuples())]
            for a in range(attributes.GetNumberOfArrays())
            if attributes.GetArray(a) and attributes.GetArrayName(a) != GHOSTS}


def owned(attributes, count):
    """Which of count points or cells are a piece's own rather than ghosts of a neighbour's."""
    ghosts = attributes.GetArray(GHOSTS)
    return [not ghosts or not int(ghosts.GetValue(i)) & DUPLICATE for i in range(count)]


def cells_of(dataset):
    """Each cell as the coordinates of its points, in order."""
    cells = []
    ids = vtkIdList()
    for c in range(dataset.GetNumberOfCells()):
        dataset.GetCellPoints(c, ids)
        cells.append([list(dataset.GetPoint(ids.GetId(q))) for q in range(ids.GetNumberOfIds())])
    return cells


def contour_of(reader, level):
    contour = simple.Contour(Input=reader, ContourBy=["POINTS", "U"], Isosurfaces=[level])
    contour.UpdatePipeline(TIME_VALUE)
    points = set()
    segments = 0
    ids = vtkIdList()
    for part in kt.pieces(contour):
        # The contour of ghost cells belongs to the piece that owns them.
        for c, own in enumerate(owned(part.GetCellData(), part.GetNumberOfCells())):
            if own:
                segments += 1
                part.GetCellPoints(c, ids)
                points.update(tuple(round(v, 9) for v in part.GetPoint(ids.GetId(q)))
                              for q in range(ids.GetNumberOfIds()))
    return sorted(points), segments


def cell_to_point(reader):
    """Cell data averaged to the points, which asks the pieces for a layer of ghost cells."""
    averaged = simple.CellDatatoPointData(Input=reader, PieceInvariant=1)
    averaged.UpdatePipeline(TIME_VALUE)
    return fetchable(averaged)


def snapshot(reader):
    """The whole output of a built-in session, and its contour at the median of U."""
    output = kt.gather(fetchable(reader))
    values = sorted(t[0] for t in arrays_of(output.GetPointData())["U"])
    level = values[len(values) // 2] + 1e-7
    points, segments = contour_of(reader, level)
    return {"points": [list(output.GetPoint(p)) for p in range(output.GetNumberOfPoints())],
            "cells": cells_of(output),
            "point_arrays": arrays_of(output.GetPointData()),
            "cell_arrays": arrays_of(output.GetCellData()),
            "field": arrays_of(output.GetFieldData()),
            "averaged": arrays_of(kt.gather(cell_to_point(reader)).GetPointData())["q"],
            "type": reader.GetDataInformation().GetDataClassName(),
            "level": level, "contour_points": points, "contour_segments": segments}


def write_reference():
    os.makedirs(folder, exist_ok=True)
    reference = {}
    for seed, name in enumerate(CASES):
        write_case(name, seed)
        reference[name] = snapshot(reader_for(name))
        for source in list(simple.GetSources().values()):
            simple.Delete(source)
    with open(reference_file, "w") as out:
        json.dump(reference, out)
    print("reference of %d cases written" % len(reference))


def check_case(name, expected):
    reader = reader_for(name)
    kt.equal(reader.GetDataInformation().GetDataClassName(), expected["type"], name + " type")
    ranks = kt.ranks()
    point_index = {tuple(p): i for i, p in enumerate(expected["points"])}
    cell_index = {tuple(point_index[tuple(p)] for p in c): i
                  for i, c in enumerate(expected["cells"])}
    seen_points = set()
    seen_cells = []
    for rank, piece in enumerate(kt.pieces(fetchable(reader))):
        what = "%s rank %d" % (name, rank)
        # A fair share: none empty, none above 1.25 times an even split.
        for count, total, kind in ((piece.GetNumberOfPoints(), len(expected["points"]), "points"),
                                   (piece.GetNumberOfCells(), len(expected["cells"]), "cells")):
            if not 0 < count <= 1.25 * total / ranks:
                raise AssertionError("%s holds %d of %d %s" % (what, count, total, kind))
        kt.equal(arrays_of(piece.GetFieldData()), expected["field"], what + " field data")
        points = [point_index[tuple(piece.GetPoint(p))]
                  for p in range(piece.GetNumberOfPoints())]
        seen_points.update(points)
        for array, values in arrays_of(piece.GetPointData()).items():
            kt.equal(values, [expected["point_arrays"][array][i] for i in points],
                     what + " point array " + array)
        kt.equal(sorted(arrays_of(piece.GetPointData())), sorted(expected["point_arrays"]),
                 what + " point arrays")
        cells = [cell_index[tuple(point_index[tuple(p)] for p in c)] for c in cells_of(piece)]
        seen_cells += [c for c, own in zip(cells, owned(piece.GetCellData(), len(cells))) if own]
        for array, values in arrays_of(piece.GetCellData()).items():
            kt.equal(values, [expected["cell_arrays"][array][i] for i in cells],
                     what + " cell array " + array)
        kt.equal(sorted(arrays_of(piece.GetCellData())), sorted(expected["cell_arrays"]),
                 what + " cell arrays")
    kt.equal(len(seen_points), len(expected["points"]), name + " points covered")
    kt.equal(sorted(seen_cells), list(range(len(expected["cells"]))), name + " cells, each once")
    check_ghost_layer(name, reader, expected, point_index)
    points, segments = contour_of(reader, expected["level"])
    kt.equal(segments, expected["contour_segments"], name + " contour segments")
    kt.equal(points, [tuple(p) for p in expected["contour_points"]], name + " contour points")


def check_ghost_layer(name, reader, expected, point_index):
    """Averages of cell data at the points shared by two pieces take the cells of both: the
    pieces carry a layer of ghost cells, and still hold a fair share."""
    ranks = kt.ranks()
    for rank, piece in enumerate(kt.pieces(cell_to_point(reader))):
        what = "%s rank %d with ghost cells" % (name, rank)
        cells = piece.GetNumberOfCells()
        if not 0 < cells <= 1.25 * len(expected["cells"]) / ranks:
            raise AssertionError("%s holds %d of %d cells" % (what, cells, len(expected["cells"])))
        averaged = piece.GetPointData().GetArray("q")
        own = [p for p, mine in enumerate(owned(piece.GetPointData(), piece.GetNumberOfPoints()))
               if mine]
        for p in own:
            want = expected["averaged"][point_index[tuple(piece.GetPoint(p))]]
            for got, value in zip(averaged.GetTuple(p), want):
                kt.close(got, value, 1e-12 * max(1.0, abs(value)), "%s q at %d" % (what, p))
        if len(own) == piece.GetNumberOfPoints():
            raise AssertionError(what + ": no ghost points")


if not args.server:
    write_reference()
    sys.exit(0)

with open(reference_file) as stored:
    reference = json.load(stored)
kt.equal(sorted(reference), sorted(CASES), "reference cases")
checks = kt.Checks()
for case in CASES:
    checks.run(check_case, case, reference[case])
checks.finish()
