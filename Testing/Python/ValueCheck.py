"""The reader's values against numpy's own sum of the factors, on seeded random KORVA files.

Usage: pvpython ValueCheck.py PLUGIN SCRATCH [--seeds FIRST:END] [--replay DIR]
                              [--until SECONDS --save DIR] [--without CATEGORY,...]
                              [--server HOST:PORT]
Each case (valuecases.py) is written through korvafile, read by the plug-in's reader through
the server manager at each of its probes (fixed and time positions, nearest node or
interpolation), and every point and cell of the output, matched by coordinates (cells by
centroid), must hold the value numpy computes; the field data must report the positions used
and the point mask whether they lay inside their grids. On a parallel server the pieces of
every process, put together, must be the whole output, each cell held once.

--seeds runs a fixed range of seeds; --replay the cases kept in the folders of DIR, on their
stored files; --until runs new seeds for that many seconds and keeps each failing case in a
folder of --save. --without leaves categories of valuecases.CATEGORIES out of the drawn cases.
"""
import argparse
import os
import shutil
import sys
import time
import traceback

import numpy as np
from paraview import servermanager, simple
from vtkmodules.util.numpy_support import vtk_to_numpy

import korvatesting as kt
import valuecases as vc

parser = argparse.ArgumentParser()
parser.add_argument("plugin")
parser.add_argument("scratch")
parser.add_argument("--seeds")
parser.add_argument("--replay")
parser.add_argument("--until", type=float)
parser.add_argument("--save")
parser.add_argument("--without", default="")
parser.add_argument("--server")
args = parser.parse_args()
excluded = [c for c in args.without.split(",") if c]
unknown = set(excluded) - set(vc.CATEGORIES)
if unknown:
    sys.exit("unknown categories %s; known: %s" % (sorted(unknown), ", ".join(vc.CATEGORIES)))
kt.load_plugin(args.plugin, args.server)
GHOST_DUPLICATE = 1  # DUPLICATEPOINT and DUPLICATECELL of vtkGhostType


class Output:
    """The output, its pieces put together, as numpy arrays: points, cell centroids, which
    cells a piece owns (rather than holds as ghosts of a neighbour's), arrays, field data."""

    def __init__(self, grid):
        self.points = vtk_to_numpy(grid.GetPoints().GetData()).astype(np.float64) \
            if grid.GetNumberOfPoints() else np.zeros((0, 3))
        self.centroids = np.zeros((0, 3))
        if grid.GetNumberOfCells():
            offsets = vtk_to_numpy(grid.GetCells().GetOffsetsArray()).astype(np.int64)
            connectivity = vtk_to_numpy(grid.GetCells().GetConnectivityArray()).astype(np.int64)
            sums = np.add.reduceat(self.points[connectivity], offsets[:-1], axis=0)
            self.centroids = sums / np.diff(offsets)[:, None]
        ghosts = grid.GetCellData().GetArray("vtkGhostType")
        self.owned = np.ones(len(self.centroids), dtype=bool) if ghosts is None else \
            (vtk_to_numpy(ghosts).astype(int) & GHOST_DUPLICATE) == 0
        self.arrays = {"Node": self._arrays(grid.GetPointData()),
                       "Cell": self._arrays(grid.GetCellData())}
        self.field = {}
        fields = grid.GetFieldData()
        for a in range(fields.GetNumberOfArrays()):
            array = fields.GetArray(a)
            if array is not None and array.GetNumberOfTuples():
                self.field[fields.GetArrayName(a)] = array.GetTuple1(0)

    @staticmethod
    def _arrays(attributes):
        arrays = {}
        for a in range(attributes.GetNumberOfArrays()):
            array = attributes.GetArray(a)
            if array is not None:
                values = vtk_to_numpy(array).astype(np.float64)
                arrays[attributes.GetArrayName(a)] = values.reshape(len(values), -1)
        return arrays


def matches(actual, wanted, tolerance):
    """For each row of actual, the row of wanted at the same coordinates, or -1."""
    found = np.full(len(actual), -1, dtype=np.int64)
    for start in range(0, len(actual), 256):
        chunk = actual[start:start + 256]
        distance = np.abs(chunk[:, None, :] - wanted[None, :, :]).max(axis=2)
        best = distance.argmin(axis=1)
        near = distance[np.arange(len(chunk)), best] <= tolerance
        found[start:start + 256] = np.where(near, best, -1)
    return found


def matched(actual, wanted, tolerance, what, kind):
    rows = matches(actual, wanted, tolerance)
    if (rows < 0).any():
        raise AssertionError("%s: %d %s that are not on the product grid, such as one at %s"
                             % (what, (rows < 0).sum(), kind, actual[np.flatnonzero(rows < 0)[0]]))
    return rows


def check_geometry(output, want, what):
    """Matches the output's points and cells (by centroid) to the expected ones: each expected
    point must be there, each expected cell owned by exactly one piece. Returns the matches."""
    # MergeBlocks hands structured outputs over with single-precision points; grid nodes lie
    # 0.1 apart at least.
    tolerance = 1e-6 * (1.0 + np.abs(want["points"]).max())
    point_rows = matched(output.points, want["points"], tolerance, what, "points")
    cell_rows = matched(output.centroids, want["centroids"], tolerance, what, "cells centred")
    covered = len(np.unique(point_rows))
    if covered != len(want["points"]):
        raise AssertionError("%s: %d of %d points in the output"
                             % (what, covered, len(want["points"])))
    owned = cell_rows[output.owned]
    counted = np.bincount(owned, minlength=len(want["centroids"]))
    if len(owned) != len(want["centroids"]) or (counted != 1).any():
        raise AssertionError("%s: %d cells for the %d of the product grid (%d missing, %d "
                             "repeated)" % (what, len(owned), len(want["centroids"]),
                                            (counted == 0).sum(), (counted > 1).sum()))
    return point_rows, cell_rows


def position_tolerance(case, probe, d, l):
    """Positions a file's float precision, or a position typed in the other precision, can
    move by rounding; others are exact up to the arithmetic of a locate step."""
    dim = case["dims"][d]
    values = vc.axis_values(dim, l, case["precision"])
    scale = 1.0 + max(abs(values[0]), abs(values[-1]))
    loose = case["precision"] == "float" or probe["kinds"][str(d)][l].endswith("-other")
    return (1e-6 if loose else 1e-10) * scale


def check_field_data(case, probe, output, used, what):
    for d, position in used.items():
        for l, value in enumerate(position):
            name = case["dims"][d]["names"][l]
            got = output.field.get(name)
            if got is None or abs(got - value) > position_tolerance(case, probe, d, l):
                return "%s: field data %s is %r, the position used is %r" % (what, name, got,
                                                                            value)
    return None


def value_failure(output, center, name, values, tolerance, rows, what):
    """Why the output's field differs from values (matched by rows), or None."""
    got = output.arrays[center].get(name)
    if got is None:
        return "%s: no %s field %s" % (what, center.lower(), name)
    wanted = values[rows]
    if got.shape != wanted.shape:
        return "%s: %s field %s has shape %s, not %s" % (what, center.lower(), name, got.shape,
                                                       wanted.shape)
    error = np.abs(got - wanted) - tolerance[rows]
    if not (error > 0).any():
        return None
    worst = np.unravel_index(np.argmax(error), error.shape)
    location = (output.points if center == "Node" else output.centroids)[worst[0]]
    return "%s: %s %s at %s is %r, numpy gives %r" % (what, center.lower(), name, location,
                                                     got[worst], wanted[worst])


def check_field(case, probe, field, want, output, rows, what):
    """The field's values against one alternative of the expected values; point fields also
    with the positions the field data reports."""
    name, center = field["name"], field["center"]
    wanted = want["fields"][name]
    failures = []
    for values, used in wanted["alternatives"]:
        failure = value_failure(output, center, name, values, wanted["tolerance"], rows[center],
                                what)
        if failure is None and center == "Node":
            failure = check_field_data(case, probe, output, used, what)
        if failure is None:
            return
        failures.append(failure)
    raise AssertionError(failures[0] + ("" if len(failures) == 1 else
                                        " (and %d other ways of breaking ties fail too)"
                                        % (len(failures) - 1)))


def check_masks(want, output, what):
    point_mask = output.field.get("vtkValidPointMask")
    if want["mask"] is not None and point_mask != float(want["mask"]):
        raise AssertionError("%s: vtkValidPointMask is %r, the positions are %s"
                             % (what, point_mask, "inside their grids" if want["mask"]
                                else "not all inside their grids"))
    if want["mask"] and output.field.get("vtkValidCellMask") != 1.0:
        raise AssertionError("%s: vtkValidCellMask is %r for positions inside their grids"
                             % (what, output.field.get("vtkValidCellMask")))


def values_of(proxy, name):
    """A property's values as a list (a one-entry property comes back as its value)."""
    value = proxy.GetPropertyValue(name)
    return [value] if isinstance(value, (str, float, int)) else list(value)


def configure(reader, case):
    """Selects the case's space and time; returns the offset of each file KORVA dim in the
    reader's list of coordinates."""
    order = vc.reader_order(case)
    listed = values_of(reader, "KORVADimsNameDataInfo")
    names = [n for d in order for n in case["dims"][d]["names"]]
    kt.equal(listed, names, "coordinates in the reader's order")
    labels = reader.GetPropertyValue("VisualizationSpaceInfo")[0::2]
    reader.SetPropertyWithName("VisualizationSpaceStatus",
                               [labels[order.index(d)] for d in case["space"]])
    time_dim = case["time"]
    reader.SetPropertyWithName("VisualizationTimeStatus",
                               [labels[order.index(time_dim)]] if time_dim >= 0 else [])
    reader.UpdatePipelineInformation()
    steps = values_of(reader, "TimestepValues") if time_dim >= 0 else []
    if len(steps) != len(vc.time_steps(case)) or \
            not np.allclose(steps, vc.time_steps(case), rtol=0, atol=1e-12):
        raise AssertionError("time steps %s, the time grid has %s" % (steps, vc.time_steps(case)))
    offsets, at = {}, 0
    for d in order:
        offsets[d] = at
        at += len(case["dims"][d]["names"])
    return offsets


def gathered(source):
    """A client-side copy of the output of source, the pieces of all processes appended in
    rank order (servermanager.Fetch of this version brings only the first one)."""
    reducer = servermanager.filters.ReductionFilter(Input=source)
    reducer.PostGatherHelperName = "vtkAppendFilter"
    reducer.UpdatePipeline()
    fetcher = servermanager.filters.ClientServerMoveData(Input=reducer)
    fetcher.OutputDataType = reducer.GetDataInformation(0).GetDataSetType()
    fetcher.UpdatePipeline()
    return fetcher.GetClientSideObject().GetOutputDataObject(0)


def check_probe(case, p, reader, merged, offsets):
    probe = case["probes"][p]
    what = "seed %d probe %d (%s, %s)" % (case["seed"], p, "interpolated" if
                                            probe["interpolate"] else "nearest node",
                                            describe(case, probe))
    positions = values_of(reader, "KORVADimsMinRangeDataInfo")
    for d, values in probe["positions"].items():
        if int(d) != case["time"]:
            positions[offsets[int(d)]:offsets[int(d)] + len(values)] = values
    # In nearest-node mode the reader keeps the node it used as its position, which the
    # proxy does not learn: a probe at the same typed positions must send them again.
    reader.SetPropertyWithName("KORVADimsPosDataInfo", [v + 1.0 for v in positions])
    reader.SetPropertyWithName("KORVADimsPosDataInfo", positions)
    reader.SetPropertyWithName("UseInterpolation", 1 if probe["interpolate"] else 0)
    if case["time"] >= 0:
        merged.UpdatePipeline(probe["positions"][str(case["time"])][0])
    else:
        merged.UpdatePipeline()
    output = Output(gathered(merged))
    want = vc.expected(case, probe)
    point_rows, cell_rows = check_geometry(output, want, what)
    check_masks(want, output, what)
    rows = {"Node": point_rows, "Cell": cell_rows}
    for field in case["fields"]:
        check_field(case, probe, field, want, output, rows, what)


def describe(case, probe):
    parts = []
    for d, kinds in sorted(probe["kinds"].items(), key=lambda item: int(item[0])):
        dim = case["dims"][int(d)]
        role = "time" if int(d) == case["time"] else "fixed"
        parts.append("%s %s %s: %s" % (role, dim["kind"], "/".join(dim["names"]),
                                       ", ".join(kinds)))
    return "; ".join(parts) or "no fixed grid"


def check_case(case, path):
    """Every probe of a case on its file; returns the failures' texts."""
    failures = []
    reader = simple.KORVAReader(FileName=path)
    try:
        reader.UpdatePipelineInformation()
        offsets = configure(reader, case)
        # Uniform and rectilinear grids do not travel whole in this version: the output
        # comes over as one unstructured grid, points and cells in the same order.
        merged = simple.MergeBlocks(Input=reader)
        merged.MergePoints = 0
        for p in range(len(case["probes"])):
            try:
                check_probe(case, p, reader, merged, offsets)
            except AssertionError as error:
                failures.append(str(error))
    except Exception:  # a case that cannot even be set up fails as a whole
        failures.append("seed %d: %s" % (case["seed"], traceback.format_exc()))
    finally:
        for source in list(simple.GetSources().values()):
            simple.Delete(source)
    return failures


def summary(case):
    dims = ", ".join("%s%s%s" % (d["kind"], len(d["names"]),
                                 "*" if i in case["space"] else "t" if i == case["time"] else "")
                     for i, d in enumerate(case["dims"]))
    return "seed %d: %s %s [%s]" % (case["seed"], case["precision"], case["heavy"], dims)


def written(case):
    folder = os.path.join(args.scratch, "seed-%d" % case["seed"])
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    vc.save(case, folder)
    return folder, vc.write_case(case, folder)


def run_seed(seed):
    case = vc.draw_case(seed, excluded, kt.ranks())
    folder, path = written(case)
    return case, folder, check_case(case, path)


def report(case, failures):
    print(("FAILED " if failures else "ok     ") + summary(case))
    for failure in failures:
        print("  " + failure)
    sys.stdout.flush()


def run_seeds(first, end):
    failed = 0
    for seed in range(first, end):
        case, _, failures = run_seed(seed)
        report(case, failures)
        failed += bool(failures)
    return failed, end - first


def replay(folder):
    cases = sorted(f for f in os.listdir(folder)
                   if os.path.exists(os.path.join(folder, f, "case.json")))
    if not cases:
        raise SystemExit("no saved cases in %s" % folder)
    failed = 0
    for name in cases:
        where = os.path.join(folder, name)
        case = vc.load(where)
        failures = check_case(case, os.path.join(where, "case.korva"))
        report(case, failures)
        failed += bool(failures)
    return failed, len(cases)


def explore(seconds, keep):
    """New seeds until the time is up; each failing case is kept in a folder of keep."""
    deadline = time.time() + seconds
    seed = int(time.time() * 1000) % 2 ** 31
    failed = count = 0
    while time.time() < deadline:
        case, folder, failures = run_seed(seed)
        report(case, failures)
        count += 1
        if failures:
            failed += 1
            target = os.path.join(keep, "seed-%d-ranks%d" % (seed, kt.ranks()))
            shutil.rmtree(target, ignore_errors=True)
            shutil.copytree(folder, target)
            with open(os.path.join(target, "failures.txt"), "w") as out:
                out.write("\n".join(failures) + "\n")
            print("  kept in " + target)
        seed += 1
    return failed, count


os.makedirs(args.scratch, exist_ok=True)
if args.replay:
    failed, count = replay(args.replay)
elif args.until:
    if not args.save:
        sys.exit("--until needs --save")
    os.makedirs(args.save, exist_ok=True)
    failed, count = explore(args.until, args.save)
else:
    first, end = (int(v) for v in (args.seeds or "0:20").split(":"))
    failed, count = run_seeds(first, end)
print("%d of %d cases failed" % (failed, count))
sys.exit(1 if failed else 0)
