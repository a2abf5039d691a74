"""The outputs of the reader and of the Reconstruction filter split into pieces over the
processes of a parallel server.

Usage: pvpython ReaderPieces.py PLUGIN DATA_DIR [--server HOST:PORT]
Without a server, writes the files of the cases, the built-in session's outputs (the reference)
and the files the writers make of them into DATA_DIR/pieces. With a server, checks against that
reference, after a first update and after a move of a fixed value and of the time, that every
process holds a fair share of each output (with fewer cells than processes, the last ones hold
none), that the pieces put together give the reference point for point, cell for cell and value
for value, with no cell of their own (a flat one), that ParaView's integrals over the pieces
(measure and fields) are the reference's, that every piece carries the same field data, and that
a contour across the pieces' boundaries gives the reference contour; and that the writers make
the same files as in the built-in session.
"""
import json
import os
import shutil
import sys
import xml.etree.ElementTree as ElementTree

import h5py

import numpy as np
from paraview import simple
from vtkmodules.vtkCommonCore import vtkIdList

import korvatesting as kt

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                os.pardir, "python"))
import korvafile as kf  # noqa: E402

args = kt.start()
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
    # Three lines: a rectilinear grid, split along its slowest axis; as stored, hexahedra
    # split by the cells of the first line.
    "three_lines": ([spaced(7, "x"), spaced(9, "y"), spaced(49, "z")], False, {}),
    "three_lines_as_stored": ([spaced(49, "x"), spaced(9, "y"), spaced(7, "z")], False,
                              {"OutputType": "As stored"}),
    "one_quad_mesh": ([quad_mesh(10, 60)], False, {}),
    "rectilinear": ([spaced(37, "x", "rectilinear"), spaced(49, "y", "rectilinear")], False,
                    {"UseInterpolation": 1}),
    "uniform": ([kf.regular([0.5], [0.25], [31], ["x"]), kf.regular([0.0], [0.1], [49], ["y"])],
                True, {}),
    # Fewer cells along the slowest axis than processes, a single cell across, fewer cells
    # than processes in all.
    "rectilinear_thin": ([spaced(50, "x", "rectilinear"), spaced(3, "y", "rectilinear")], False,
                         {"UseInterpolation": 1, "ComputeDerivatives": 1}),
    "uniform_thin": ([kf.regular([0.5], [0.25], [50], ["x"]),
                      kf.regular([0.0], [0.1], [3], ["y"])], True, {}),
    "rectilinear_3x4x3": ([spaced(3, "x", "rectilinear"), spaced(4, "y", "rectilinear"),
                           spaced(3, "z", "rectilinear")], False,
                          {"UseInterpolation": 1, "ComputeDerivatives": 1}),
    "uniform_one_cell_across": ([kf.regular([0.5], [0.25], [30], ["x"]),
                                 kf.regular([0.0], [0.1], [2], ["y"])], False, {}),
    "rectilinear_two_cells": ([spaced(2, "x", "rectilinear"), spaced(3, "y", "rectilinear")],
                              False, {"OutputType": "As stored"}),
    "lines_two_cells": ([spaced(3, "x"), spaced(2, "y")], False,
                        {"UseInterpolation": 1, "ComputeDerivatives": 1}),
    "line_one_cell": ([spaced(2, "x")], False, {}),
    # Evenly spaced polylines: their product is image data, split by extent like a regular one.
    "even_lines": ([kf.line(np.linspace(0.5, 8.0, 31), "x", "m", "polyline"),
                    kf.line(np.linspace(0.0, 4.8, 49), "y", "m", "polyline")], True,
                   {"UseInterpolation": 1, "ComputeDerivatives": 1}),
}
# Cases whose output is image data, whatever the storage of their lines.
IMAGES = {"uniform", "uniform_thin", "uniform_one_cell_across", "even_lines",
          "filter_uniform", "filter_uniform_thin", "filter_even_lines"}
# Cases whose pieces are a few cells thick: a layer of ghost cells may double a piece.
THIN = {"rectilinear_thin", "uniform_thin", "rectilinear_3x4x3", "uniform_one_cell_across",
        "rectilinear_two_cells", "lines_two_cells", "line_one_cell", "filter_uniform_thin"}
TIME_VALUE = 5.0
# The Reconstruction filter on the raw output (every KORVA dim, no reconstruction) of a case's
# file, with the case's choices.
FILTERED = {"filter_two_lines": "two_lines", "filter_rectilinear": "rectilinear",
            "filter_uniform": "uniform", "filter_uniform_thin": "uniform_thin",
            "filter_even_lines": "even_lines"}
# Each output is checked at a first update, then with the fixed value k and the time moved.
STEPS = [(TIME_VALUE, 3.0), (20.0, 6.0)]
# The writers' files of the raw output of a case's file, or of a case's output: under MPI the
# first process writes them from the whole data.
WRITES = [("KORVAWriter3", "raw", "two_lines"), ("KORVAWriter2", "raw", "two_lines"),
          ("KORVAWriter3", "output", "filter_rectilinear"),
          ("KORVAWriter2", "output", "filter_two_lines")]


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


def raw_reader(file_case):
    return kt.raw_reader(os.path.join(folder, file_case + ".korva"))


def source_for(name):
    """The reader of a case's file, or the filter on its raw output, with the case's choices."""
    file_case = FILTERED.get(name, name)
    space, timed, choices = CASES[file_case]
    if name in FILTERED:
        source = simple.Reconstruction(Input=raw_reader(file_case))
    else:
        source = simple.KORVAReader(FileName=os.path.join(folder, file_case + ".korva"))
    source.UpdatePipelineInformation()
    # The KORVA dims come in an order of the source's own: find them by coordinate name.
    labels = source.GetPropertyValue("VisualizationSpaceInfo")[0::2]
    names = list(source.GetPropertyValue("KORVADimsNameDataInfo"))
    counts = list(source.GetPropertyValue("KORVADimsDataInfo"))
    first_names = [names[sum(counts[:d])] for d in range(len(counts))]
    source.SetPropertyWithName("VisualizationSpaceStatus",
                               [labels[first_names.index(d.names[0])] for d in space])
    source.SetPropertyWithName("VisualizationTimeStatus",
                               [labels[first_names.index("t")]] if timed else [])
    for key, value in choices.items():
        source.SetPropertyWithName(key, value)
    source.UpdatePipelineInformation()
    return source


def move_to(source, step):
    """Sets the fixed value k (between two nodes) and the time of a step; returns the time."""
    time, k = STEPS[step]
    fixed = list(source.GetPropertyValue("KORVADimsMinRangeDataInfo"))
    fixed[list(source.GetPropertyValue("KORVADimsNameDataInfo")).index("k")] = k
    source.SetPropertyWithName("KORVADimsPosDataInfo", fixed)
    source.UpdatePipeline(time)
    return time


def fetchable(reader, time):
    """The source, or its output as unstructured pieces when uniform grids cannot travel."""
    if reader.GetDataInformation().GetDataClassName() not in ("vtkUniformGrid", "vtkImageData"):
        return reader
    merged = simple.MergeBlocks(Input=reader)
    merged.MergePoints = 0
    merged.UpdatePipeline(time)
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


def contour_of(reader, level, time):
    contour = simple.Contour(Input=reader, ContourBy=["POINTS", "U"], Isosurfaces=[level])
    contour.UpdatePipeline(time)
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


def cell_to_point(reader, time):
    """Cell data averaged to the points, which asks the pieces for a layer of ghost cells."""
    averaged = simple.CellDatatoPointData(Input=reader, PieceInvariant=1)
    averaged.UpdatePipeline(time)
    return fetchable(averaged, time)


def integrals(reader, time):
    """ParaView's integrals of the output over its cells (the measure, point and cell arrays),
    summed over the pieces' own cells."""
    integrate = simple.IntegrateVariables(Input=reader, DivideCellDataByVolume=0)
    integrate.UpdatePipeline(time)
    result = kt.pieces(integrate)[0]
    values = arrays_of(result.GetPointData())
    values.update(arrays_of(result.GetCellData()))
    simple.Delete(integrate)
    return values


def most_cells(name):
    """The most cells of one of a case's space KORVA dims, which the pieces can share out."""
    space = CASES[FILTERED.get(name, name)][0]
    return max(d.ncells for d in space)


def snapshot(reader, step):
    """The whole output of a built-in session at a step, and its contour at the median of U."""
    time = move_to(reader, step)
    output = kt.gather(fetchable(reader, time))
    values = sorted(t[0] for t in arrays_of(output.GetPointData())["U"])
    level = values[len(values) // 2] + 1e-7
    points, segments = contour_of(reader, level, time)
    return {"points": [list(output.GetPoint(p)) for p in range(output.GetNumberOfPoints())],
            "cells": cells_of(output),
            "point_arrays": arrays_of(output.GetPointData()),
            "cell_arrays": arrays_of(output.GetCellData()),
            "field": arrays_of(output.GetFieldData()),
            "averaged": arrays_of(kt.gather(cell_to_point(reader, time)).GetPointData())["q"],
            "type": reader.GetDataInformation().GetDataClassName(),
            "times": list(reader.TimestepValues),
            "level": level, "contour_points": points, "contour_segments": segments,
            "integrals": integrals(reader, time)}


def delete_sources():
    for source in list(simple.GetSources().values()):
        simple.Delete(source)


def write_reference():
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for seed, name in enumerate(CASES):
        write_case(name, seed)
    reference = {}
    for name in list(CASES) + list(FILTERED):
        source = source_for(name)
        reference[name] = [dict(snapshot(source, step), most_cells=most_cells(name),
                                thin=name in THIN)
                           for step in range(len(STEPS))]
        kt.equal(reference[name][0]["type"] == "vtkUniformGrid", name in IMAGES, name + " image")
        delete_sources()
    write_all(os.path.join(folder, "written", "builtin"))
    with open(reference_file, "w") as out:
        json.dump(reference, out)
    print("reference of %d cases written" % len(reference))


def write_all(where):
    """The files of WRITES, in a fresh folder."""
    shutil.rmtree(where, ignore_errors=True)
    os.makedirs(where)
    for writer, what, name in WRITES:
        source = raw_reader(name) if what == "raw" else source_for(name)
        if what == "output":
            move_to(source, 0)
        proxy = getattr(simple, writer)(Input=source, FileName=written_file(where, writer, name))
        proxy.UpdatePipeline()
        delete_sources()


def written_file(where, writer, name):
    return os.path.join(where, "%s_%s.korva" % (writer, name))


def heavy_data(path):
    """The datasets of the heavy-data file beside path, by name; empty without one."""
    heavy = os.path.splitext(path)[0] + ".h5"
    if not os.path.exists(heavy):
        return {}
    with h5py.File(heavy, "r") as stored:
        return {key: stored[key][()].tolist() for key in stored}


def check_writers():
    """The writers under MPI make the files of the built-in session, light and heavy data."""
    where = os.path.join(folder, "written", "mpi%d" % kt.ranks())
    write_all(where)
    for writer, what, name in WRITES:
        files = [written_file(os.path.join(folder, "written", "builtin"), writer, name),
                 written_file(where, writer, name)]
        texts = []
        for path in files:
            with open(path) as written:
                texts.append(written.read())
        kt.equal(texts[1], texts[0], "%s of the %s of %s" % (writer, what, name))
        kt.equal(heavy_data(files[1]), heavy_data(files[0]),
                 "%s of the %s of %s, heavy data" % (writer, what, name))
        # A light-data-only file has no heavy data; the Xdmf3 writer's arrays of this size go
        # to its heavy-data file.
        kt.equal(bool(heavy_data(files[1])), writer == "KORVAWriter3", writer + " heavy data")


def process_ids(path):
    """The values of the arrays "ProcessId" of a written file, inline or in its heavy data."""
    values = []
    for attribute in ElementTree.parse(path).getroot().iter("Attribute"):
        if attribute.get("Name") != "ProcessId":
            continue
        item = attribute.find("DataItem")
        if item.get("Format") == "HDF":
            heavy, dataset = item.text.strip().split(":")
            with h5py.File(os.path.join(os.path.dirname(path), heavy), "r") as stored:
                values += stored[dataset][()].ravel().tolist()
        else:
            values += [int(v) for v in item.text.split()]
    return values


def check_written_by_the_first_process():
    """Every process computes the writer's input, which carries its process id; the first one
    alone writes it, write after write."""
    where = os.path.join(folder, "written", "ids%d" % kt.ranks())
    shutil.rmtree(where, ignore_errors=True)
    os.makedirs(where)
    for writer in ("KORVAWriter3", "KORVAWriter2"):
        for attempt in range(4):
            source = simple.ProcessIdScalars(Input=raw_reader("two_lines"))
            path = os.path.join(where, "%s_%d.korva" % (writer, attempt))
            getattr(simple, writer)(Input=source, FileName=path).UpdatePipeline()
            delete_sources()
            ids = process_ids(path)
            kt.equal(len(ids) > 0 and set(ids), {0}, "%s write %d: process ids" % (writer, attempt))


def check_case(name, expected_steps):
    source = source_for(name)
    for step, expected in enumerate(expected_steps):
        check_step("%s step %d" % (name, step), source, expected, move_to(source, step))


def check_step(name, reader, expected, time):
    kt.equal(reader.GetDataInformation().GetDataClassName(), expected["type"], name + " type")
    kt.equal(list(reader.TimestepValues), expected["times"], name + " time steps")
    ranks = kt.ranks()
    point_index = {tuple(p): i for i, p in enumerate(expected["points"])}
    cell_index = {tuple(point_index[tuple(p)] for p in c): i
                  for i, c in enumerate(expected["cells"])}
    # A fair share: none above 1.25 times an even split, and none empty but, when a case has
    # fewer cells along each space KORVA dim than there are processes, the last ones. Of thin
    # pieces, whose shared points and ghost cells may double them, the own cells count.
    holders = min(ranks, expected["most_cells"])
    seen_points = set()
    seen_cells = []
    for rank, piece in enumerate(kt.pieces(fetchable(reader, time))):
        what = "%s rank %d" % (name, rank)
        shares = [(sum(owned(piece.GetCellData(), piece.GetNumberOfCells())),
                   len(expected["cells"]), "own cells")]
        if not expected["thin"]:
            shares = [(piece.GetNumberOfPoints(), len(expected["points"]), "points"),
                      (piece.GetNumberOfCells(), len(expected["cells"]), "cells")]
        for count, total, kind in shares:
            if (rank < holders and count == 0) or count > 1.25 * total / holders:
                raise AssertionError("%s holds %d of %d %s" % (what, count, total, kind))
        kt.equal(arrays_of(piece.GetFieldData()), expected["field"], what + " field data")
        if piece.GetNumberOfPoints() == 0:
            continue
        points = [point_index[tuple(piece.GetPoint(p))]
                  for p in range(piece.GetNumberOfPoints())]
        seen_points.update(points)
        for array, values in arrays_of(piece.GetPointData()).items():
            kt.equal(values, [expected["point_arrays"][array][i] for i in points],
                     what + " point array " + array)
        kt.equal(sorted(arrays_of(piece.GetPointData())), sorted(expected["point_arrays"]),
                 what + " point arrays")
        cells = [cell_index.get(tuple(point_index[tuple(p)] for p in c)) for c in cells_of(piece)]
        if None in cells:
            raise AssertionError("%s: cell %d is none of the whole output's (a flat one?)"
                                 % (what, cells.index(None)))
        seen_cells += [c for c, own in zip(cells, owned(piece.GetCellData(), len(cells))) if own]
        for array, values in arrays_of(piece.GetCellData()).items():
            kt.equal(values, [expected["cell_arrays"][array][i] for i in cells],
                     what + " cell array " + array)
        kt.equal(sorted(arrays_of(piece.GetCellData())), sorted(expected["cell_arrays"]),
                 what + " cell arrays")
    kt.equal(len(seen_points), len(expected["points"]), name + " points covered")
    kt.equal(sorted(seen_cells), list(range(len(expected["cells"]))), name + " cells, each once")
    got = integrals(reader, time)
    kt.equal(sorted(got), sorted(expected["integrals"]), name + " integrated arrays")
    for array, tuples in expected["integrals"].items():
        for got_value, value in zip(got[array][0], tuples[0]):
            kt.close(got_value, value, 1e-9 * max(1.0, abs(value)), "%s integral of %s"
                     % (name, array))
    check_ghost_layer(name, reader, expected, point_index, time)
    points, segments = contour_of(reader, expected["level"], time)
    kt.equal(segments, expected["contour_segments"], name + " contour segments")
    kt.equal(points, [tuple(p) for p in expected["contour_points"]], name + " contour points")


def check_ghost_layer(name, reader, expected, point_index, time):
    """Averages of cell data at the points shared by two pieces take the cells of both: the
    pieces carry a layer of ghost cells, and still hold a fair share (but thin ones, which a
    layer of ghost cells may double)."""
    holders = min(kt.ranks(), expected["most_cells"])
    for rank, piece in enumerate(kt.pieces(cell_to_point(reader, time))):
        what = "%s rank %d with ghost cells" % (name, rank)
        cells = piece.GetNumberOfCells()
        if ((rank < holders and cells == 0) or
                (not expected["thin"] and cells > 1.25 * len(expected["cells"]) / holders)):
            raise AssertionError("%s holds %d of %d cells" % (what, cells, len(expected["cells"])))
        averaged = piece.GetPointData().GetArray("q")
        own = [p for p, mine in enumerate(owned(piece.GetPointData(), piece.GetNumberOfPoints()))
               if mine]
        for p in own:
            want = expected["averaged"][point_index[tuple(piece.GetPoint(p))]]
            for got, value in zip(averaged.GetTuple(p), want):
                kt.close(got, value, 1e-12 * max(1.0, abs(value)), "%s q at %d" % (what, p))
        if holders > 1 and cells > 0 and len(own) == piece.GetNumberOfPoints():
            raise AssertionError(what + ": no ghost points")


if not args.server:
    write_reference()
    sys.exit(0)

with open(reference_file) as stored:
    reference = json.load(stored)
kt.equal(sorted(reference), sorted(list(CASES) + list(FILTERED)), "reference cases")
checks = kt.Checks()
for case in reference:
    checks.run(check_case, case, reference[case])
checks.run(check_writers)
checks.run(check_written_by_the_first_process)
checks.finish()
