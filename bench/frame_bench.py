#!/usr/bin/env python3
"""Frame benchmark: what a user waits for after moving a fixed value, the new frame.

    python3 bench/frame_bench.py --plugin build/lib/KORVATools/KORVATools.so [--quick]

Every case runs in a pvpython process of its own, under a virtual X server (Xvfb) when there
is no display, with one render view of 1200 x 900 pixels: a KORVA file is written with
python/korvafile (50 modes, double, HDF5 heavy data), opened with the plug-in's reader,
shown coloured by its field, and its fixed value moved back and forth between two grid nodes;
each move is timed from setting the property to the end of Render(). In the same way it times
the references a user could reach without the plug-in: numpy building a vtkImageData in a
Programmable Source, numpy replacing only the scalars of a static poly-data quad mesh in a
Programmable Filter, and the re-render of an unchanged view. The table gives the fastest and
slowest move, the process's peak resident memory and each case's ratio to the references.

Each case's field after its last move is compared with numpy's own sum of the factors at that
node; a mismatch makes the exit status non-zero. --quick runs small sizes: a check of results,
not of speed.
"""
import argparse
import contextlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
MODES = 50
VIEW_SIZE = [1200, 900]
XVFB_SCREEN = ["-screen", "0", "1600x1000x24"]


def cases(quick):
    """Name, kind and sizes of every case; the references last."""
    line, big, small3, tet = (30, 60, 8, 8) if quick else (1000, 3000, 100, 100)
    quad = 30 if quick else 1000
    return [
        {"name": "2 lines of %d, polylines" % line, "kind": "lines", "n": line, "count": 2,
         "grid": "polyline"},
        {"name": "2 lines of %d, uniform rectilinear" % line, "kind": "lines", "n": line,
         "count": 2, "grid": "rectilinear"},
        {"name": "2 lines of %d, non-uniform rectilinear" % line, "kind": "lines", "n": line,
         "count": 2, "grid": "rectilinear", "stretched": True},
        {"name": "2 lines of %d, regular" % line, "kind": "lines", "n": line, "count": 2,
         "grid": "regular"},
        {"name": "2-D quad mesh of %d^2 points" % quad, "kind": "quads", "n": quad},
        {"name": "3-D tetrahedral mesh of %d^3 points" % tet, "kind": "tets", "n": tet},
        {"name": "3 lines of %d, polylines" % small3, "kind": "lines", "n": small3, "count": 3,
         "grid": "polyline"},
        {"name": "2 lines of %d, polylines" % big, "kind": "lines", "n": big, "count": 2,
         "grid": "polyline"},
        {"name": "numpy image data (Programmable Source)", "kind": "numpy-image", "n": line},
        {"name": "numpy image data (Programmable Source)", "kind": "numpy-image", "n": big},
        {"name": "numpy scalars of static poly data", "kind": "numpy-polydata", "n": line},
        {"name": "unchanged view re-rendered (surface)", "kind": "rerender", "n": line},
        {"name": "unchanged view re-rendered (image slice)", "kind": "rerender-image", "n": line},
    ]


# ---------------------------------------------------------------------------------------------
# Worker side: runs inside pvpython.

def axis(n, stretched=False):
    import numpy as np
    u = np.linspace(0.0, 1.0, n)
    return u ** 2 if stretched else u


def factors(rng, points, modes=MODES):
    return rng.standard_normal((points, modes))


def write_case(case, folder):
    """Writes the case's file; returns its path, the factor matrices of the space and of the
    fixed parameter, and the parameter's grid."""
    import numpy as np
    import korvafile
    rng = np.random.default_rng(7)
    n = case["n"]
    dims, space = [], []
    if case["kind"] == "lines":
        for d in range(case["count"]):
            name = "xyz"[d]
            values = axis(n, case.get("stretched", False))
            if case["grid"] == "regular":
                dims.append(korvafile.regular([0.0], [1.0 / (n - 1)], [n], [name], ["m"]))
            else:
                dims.append(korvafile.line(values, name, "m", grid=case["grid"]))
            space.append(factors(rng, n))
    elif case["kind"] == "quads":
        x, y = np.meshgrid(axis(n), axis(n), indexing="xy")
        points = np.c_[x.ravel(), y.ravel()]
        ids = np.arange(n * n).reshape(n, n)
        quads = np.stack([ids[:-1, :-1], ids[:-1, 1:], ids[1:, 1:], ids[1:, :-1]], axis=-1)
        dims.append(korvafile.unstructured(points, [("quad", quads.reshape(-1, 4))],
                                           ["x", "y"], ["m", "m"]))
        space.append(factors(rng, n * n))
    else:  # tetrahedra: every hexahedron of an n^3 grid cut into six
        g = axis(n)
        x, y, z = np.meshgrid(g, g, g, indexing="ij")
        points = np.c_[x.ravel(), y.ravel(), z.ravel()]
        ids = np.arange(n ** 3).reshape(n, n, n)
        c = [ids[i:n - 1 + i, j:n - 1 + j, k:n - 1 + k].ravel()
             for i, j, k in ((0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0),
                             (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1))]
        tets = np.concatenate([np.stack([c[a], c[b], c[e], c[6]], axis=1)
                               for a, b, e in ((0, 1, 2), (0, 2, 3), (0, 3, 7), (0, 7, 4),
                                               (0, 4, 5), (0, 5, 1))])
        dims.append(korvafile.unstructured(points, [("tetra", tets)], ["x", "y", "z"],
                                           ["m", "m", "m"]))
        space.append(factors(rng, n ** 3))
    parameter = np.linspace(1.0, 2.0, 11)
    dims.append(korvafile.line(parameter, "k", "W/m/K"))
    fixed = factors(rng, len(parameter))
    path = os.path.join(folder, "case.korva")
    korvafile.write(path, dims, {"U": space + [fixed]})
    return path, space, fixed, parameter


def expected_sum(space, fixed, node):
    """numpy's own sum of U over the output points, the parameter at grid node `node`."""
    import numpy as np
    weights = fixed[node]
    total = weights.copy()
    for matrix in space:
        total = total * matrix.sum(axis=0)
    return float(np.sum(total))


def render_view(simple):
    view = simple.CreateView("RenderView")
    view.ViewSize = VIEW_SIZE
    view.OrientationAxesVisibility = 0
    return view


def time_moves(simple, view, move, moves):
    import time
    times = []
    for m in range(moves):
        start = time.perf_counter()
        move(m)
        simple.Render(view)
        times.append(time.perf_counter() - start)
    return times


def field_sum(servermanager, proxy, name):
    from vtkmodules.util import numpy_support
    total = 0.0
    ranks = servermanager.ActiveConnection.GetNumberOfDataPartitions()
    for rank in range(ranks):
        data = servermanager.Fetch(proxy, rank)
        array = data.GetPointData().GetArray(name)
        if array is not None:
            total += float(numpy_support.vtk_to_numpy(array).sum())
    return total


def case_reader(simple, path):
    """The reader of a case's file, its space every KORVA dim but the parameter k; and the
    list of the KORVA dims' coordinate names."""
    reader = simple.KORVAReader(FileName=path)
    reader.UpdatePipelineInformation()
    labels = reader.GetPropertyValue("VisualizationSpaceInfo")[0::2]
    counts = list(reader.GetPropertyValue("KORVADimsDataInfo"))
    names = list(reader.GetPropertyValue("KORVADimsNameDataInfo"))
    # The reader lists KORVA dims by grid kind: the parameter k is found by its name.
    firsts = [sum(counts[:d]) for d in range(len(counts))]
    reader.SetPropertyWithName("VisualizationSpaceStatus",
                               [label for label, f in zip(labels, firsts) if names[f] != "k"])
    reader.SetPropertyWithName("VisualizationTimeStatus", [])
    return reader, names


def set_parameter(reader, names, value):
    """Moves the fixed value of the parameter k of a case's reader."""
    values = [0.0] * len(names)
    values[names.index("k")] = float(value)
    reader.SetPropertyWithName("KORVADimsPosDataInfo", values)


def run_reader_case(case, folder, moves):
    from paraview import servermanager, simple
    path, space, fixed, parameter = write_case(case, folder)
    reader, names = case_reader(simple, path)
    nodes = (2, 8)

    def set_node(m):
        set_parameter(reader, names, parameter[nodes[m % 2]])

    set_node(1)
    view = render_view(simple)
    display = simple.Show(reader, view)
    simple.ColorBy(display, ("POINTS", "U"))
    simple.ResetCamera(view)
    simple.Render(view)
    times = time_moves(simple, view, set_node, moves)
    last = nodes[(moves - 1) % 2]
    got = field_sum(servermanager, reader, "U")
    want = expected_sum(space, fixed, last)
    output = reader.GetDataInformation().GetDataClassName()
    problem = None
    if abs(got - want) > 1e-8 * max(1.0, abs(want)):
        problem = "sum of U %.17g, numpy %.17g" % (got, want)
    points = reader.GetDataInformation().GetNumberOfPoints()
    return times, points, output, problem


# The values numpy makes at each move: the separated sum of two random factors.
NUMPY_VALUES = """
import numpy as np
from vtkmodules.util import numpy_support
n = {n}
rng = np.random.default_rng(7)
A = rng.standard_normal((n, {modes}))
B = rng.standard_normal((n, {modes}))
w = rng.standard_normal({modes}) * {scale}
"""

NUMPY_IMAGE = NUMPY_VALUES + """
out = self.GetOutput()
out.SetDimensions(n, n, 1)
out.SetSpacing(1.0 / (n - 1), 1.0 / (n - 1), 1.0)
values = ((A * w) @ B.T).ravel()
array = numpy_support.numpy_to_vtk(values, deep=1)
array.SetName("U")
out.GetPointData().SetScalars(array)
"""

NUMPY_IMAGE_INFORMATION = """
n = {n}
self.GetExecutive().GetOutputInformation(0).Set(
    self.GetExecutive().WHOLE_EXTENT(), 0, n - 1, 0, n - 1, 0, 0)
"""

STATIC_QUADS = """
import numpy as np
from vtkmodules.util import numpy_support
from vtkmodules.vtkCommonCore import vtkPoints
from vtkmodules.vtkCommonDataModel import vtkCellArray
n = {n}
g = np.linspace(0.0, 1.0, n)
x, y = np.meshgrid(g, g, indexing="xy")
xyz = np.c_[x.ravel(), y.ravel(), np.zeros(n * n)]
points = vtkPoints()
points.SetData(numpy_support.numpy_to_vtk(xyz, deep=1))
ids = np.arange(n * n).reshape(n, n)
quads = np.stack([ids[:-1, :-1], ids[:-1, 1:], ids[1:, 1:], ids[1:, :-1]], axis=-1).reshape(-1, 4)
cells = vtkCellArray()
cells.SetData(numpy_support.numpy_to_vtkIdTypeArray(np.arange(0, 4 * len(quads) + 1, 4), deep=1),
              numpy_support.numpy_to_vtkIdTypeArray(quads.ravel().astype(np.int64), deep=1))
out = self.GetOutput()
out.SetPoints(points)
out.SetPolys(cells)
"""

NEW_SCALARS = NUMPY_VALUES + """
out = self.GetOutput()
out.ShallowCopy(self.GetInput())
array = numpy_support.numpy_to_vtk(((A * w) @ B.T).ravel(), deep=1)
array.SetName("U")
out.GetPointData().SetScalars(array)
"""


def numpy_source(simple, kind, n):
    """The numpy reference of a kind ("...image..." or poly data) and the script that makes its
    values; the script takes n, modes and scale."""
    if "image" in kind:
        source = simple.ProgrammableSource(OutputDataSetType="vtkImageData")
        source.ScriptRequestInformation = NUMPY_IMAGE_INFORMATION.format(n=n)
        return source, NUMPY_IMAGE
    quads = simple.ProgrammableSource(OutputDataSetType="vtkPolyData",
                                      Script=STATIC_QUADS.format(n=n))
    return simple.ProgrammableFilter(Input=quads, OutputDataSetType="vtkPolyData",
                                     CopyArrays=0), NEW_SCALARS


def run_numpy_case(case, moves):
    """numpy's new values at every move (numpy-...), or the unchanged view drawn again
    (rerender-...)."""
    from paraview import simple
    n = case["n"]
    view = render_view(simple)
    proxy, script = numpy_source(simple, case["kind"], n)

    def set_scale(m):
        proxy.Script = script.format(n=n, modes=MODES, scale=1.0 + (m % 2))

    set_scale(1)
    display = simple.Show(proxy, view)
    simple.ColorBy(display, ("POINTS", "U"))
    simple.ResetCamera(view)
    simple.Render(view)
    move = set_scale if case["kind"].startswith("numpy") else (lambda m: view.StillRender())
    times = time_moves(simple, view, move, moves)
    return times, proxy.GetDataInformation().GetNumberOfPoints(), \
        proxy.GetDataInformation().GetDataClassName(), None


def worker(arguments):
    """Runs one case in this pvpython process and prints its result as one JSON line."""
    import resource
    sys.path.insert(0, str(HERE.parent / "python"))
    from paraview import simple
    case = json.loads(arguments.worker)
    simple.LoadPlugin(arguments.plugin, remote=False)
    folder = tempfile.mkdtemp(prefix="korva-frame-", dir=arguments.scratch)
    try:
        if case["kind"].startswith(("numpy", "rerender")):
            result = run_numpy_case(case, arguments.moves)
        else:
            result = run_reader_case(case, folder, arguments.moves)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    times, points, output, problem = result
    peak_mb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
    print("FRAME_RESULT " + json.dumps({"times": times, "points": points, "output": output,
                                        "problem": problem, "peak_mb": peak_mb}), flush=True)
    return 0


# ---------------------------------------------------------------------------------------------
# Driver side.

def run_worker(arguments, case):
    command = [arguments.pvpython, str(Path(__file__).resolve()), "--worker", json.dumps(case),
               "--plugin", arguments.plugin, "--moves", str(arguments.moves)]
    if arguments.scratch:
        command += ["--scratch", arguments.scratch]
    done = subprocess.run(command, capture_output=True, text=True)
    for line in done.stdout.splitlines():
        if line.startswith("FRAME_RESULT "):
            return json.loads(line[len("FRAME_RESULT "):])
    errors = [line for line in done.stderr.splitlines() if "ERR|" in line or "Error" in line]
    raise RuntimeError("%s: no result (exit %d)\n%s\n%s" % (
        case["name"], done.returncode, done.stdout[-2000:], "\n".join(errors[:20])))


def ratio(value, reference):
    return value / reference if reference else None


def fmt(value):
    if value is None:
        return "-"
    if isinstance(value, str):
        return value
    return "%.3g" % value


def table(results):
    """One row a case; each ratio divides by the reference of as many points where there is
    one (numpy's image data is made at both sizes), else by the smaller size's."""
    references = {}
    for r in results:
        references.setdefault(r["case"]["kind"], {})[r["points"]] = min(r["times"])

    def reference(kind, points):
        sizes = references.get(kind, {})
        return sizes.get(points, sizes.get(min(sizes), None)) if sizes else None

    head = ["case", "points", "output", "move + Render min s", "max s", "peak MB",
            "x numpy image data", "x numpy static poly data", "x unchanged re-render"]
    lines = ["| " + " | ".join(head) + " |", "|" + "|".join("---" for _ in head) + "|"]
    for r in results:
        best, points = min(r["times"]), r["points"]
        lines.append("| " + " | ".join(fmt(v) for v in [
            r["case"]["name"], "%d" % points, r["output"], best, max(r["times"]), r["peak_mb"],
            ratio(best, reference("numpy-image", points)),
            ratio(best, reference("numpy-polydata", points)),
            ratio(best, reference("rerender", points))]) + " |")
    return lines


@contextlib.contextmanager
def virtual_display():
    """A virtual X server of our own when there is no display: Xvfb picks a free display
    number itself and tells it, where xvfb-run's guess races with other servers started
    beside it."""
    if os.environ.get("DISPLAY"):
        yield
        return
    read, write = os.pipe()
    # -noreset: a server that resets when its last client leaves refuses the next worker's
    # connection for a moment.
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp",
                               "-noreset"] + XVFB_SCREEN, pass_fds=(write,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as stream:
        number = stream.readline().strip()
    if not number:
        server.kill()
        raise RuntimeError("Xvfb did not start")
    os.environ["DISPLAY"] = ":" + number
    try:
        yield
    finally:
        del os.environ["DISPLAY"]
        server.terminate()
        server.wait()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--plugin", default=str(HERE.parent / "build" / "lib" / "KORVATools" /
                                                "KORVATools.so"))
    parser.add_argument("--pvpython", default=shutil.which("pvpython") or "pvpython")
    parser.add_argument("--quick", action="store_true",
                        help="small sizes (seconds): checks results, not speed")
    parser.add_argument("--moves", type=int, default=None,
                        help="fixed-value moves per case (default 5, 2 with --quick)")
    parser.add_argument("--scratch", default=None, help="folder for the generated files")
    parser.add_argument("--markdown", default=None,
                        help="also write the table, with the date and commit, into the "
                             "section 'frame_bench' of this Markdown file (doc/performance.md)")
    parser.add_argument("--worker", default=None, help=argparse.SUPPRESS)
    arguments = parser.parse_args(argv)
    arguments.moves = arguments.moves or (2 if arguments.quick else 5)
    if arguments.worker:
        return worker(arguments)

    results, failures = [], []
    with virtual_display():
        for case in cases(arguments.quick):
            print("[frame] %s ..." % case["name"], file=sys.stderr, flush=True)
            result = run_worker(arguments, case)
            result["case"] = case
            results.append(result)
            if result["problem"]:
                failures.append("%s: %s" % (case["name"], result["problem"]))
    lines = ["%d moves per case, view %d x %d; VTK_SMP_BACKEND_IN_USE=%s%s" % (
        arguments.moves, VIEW_SIZE[0], VIEW_SIZE[1],
        os.environ.get("VTK_SMP_BACKEND_IN_USE", "(default)"),
        "; quick sizes: the timings mean nothing" if arguments.quick else ""), ""]
    lines += table(results)
    print("\n".join(lines))
    if failures:
        print("FAILED: %d problem(s):" % len(failures))
        for failure in failures:
            print("  " + failure)
        return 1
    print("results: every case's field agrees with numpy.")
    if arguments.markdown:
        sys.path.insert(0, str(HERE))
        from markdown_section import measured_at, replace_section
        replace_section(arguments.markdown, "frame_bench", [measured_at(HERE), ""] + lines)
    return 0


if __name__ == "__main__":
    sys.exit(main())
