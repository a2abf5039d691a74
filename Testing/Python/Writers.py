"""The KORVA writers (Xdmf2- and Xdmf3-based) through their proxies: round trips through the
reader, heavy data, grid names, coordinate titles, topologies, failures, stock readers and the
proxy definitions.

Usage: pvpython Writers.py PLUGIN DATA_DIR
"""
import builtins
import contextlib
import hashlib
import json
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

import h5py
from paraview import servermanager, simple
from vtkmodules.util.misc import calldata_type
from vtkmodules.util.vtkConstants import VTK_STRING

import korvatesting as kt

kt.load_plugin(sys.argv[1])
data = sys.argv[2]
scratch = os.path.join(data, "scratch", "writers")
# This script run by itself: "pvpython Writers.py PLUGIN DATA_DIR" and a job, see run_alone.
CHILD_JOB = json.loads(sys.argv[3]) if len(sys.argv) > 3 else None
if not CHILD_JOB:
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
PVPYTHON = os.path.realpath("/proc/self/exe")

# Python name (from the label), proxy name, description offered for ".korva".
WRITERS = {
    "KORVAWriter2": ("KORVAWriter", "Separated Variables Files (using Xdmf2)"),
    "KORVAWriter3": ("KORVAWriter3", "Separated Variables Files (using Xdmf3)"),
}
HEAVY_LIMIT = 100  # arrays of more values go to the ".h5" file when UseASCII is off


def target(name):
    return os.path.join(scratch, name)


def heavy_file(path):
    return os.path.splitext(path)[0] + ".h5"


def blocks(proxy):
    output = servermanager.Fetch(proxy, 0)
    if output.IsA("vtkMultiBlockDataSet"):
        return [output.GetBlock(b) for b in range(output.GetNumberOfBlocks())]
    return [output]


def write(writer, source, path, ascii):
    """Writes through the proxy as File > Save Data does; returns the errors it reported."""
    proxy = getattr(simple, writer)(Input=source, FileName=path, UseASCII=ascii)
    errors = []

    @calldata_type(VTK_STRING)
    def on_error(obj, event, message):
        errors.append(message)

    proxy.GetClientSideObject().AddObserver("ErrorEvent", on_error)
    proxy.UpdatePipeline()
    simple.Delete(proxy)
    return errors


def grids(path):
    """The top-level grids of the written file's domain."""
    domain = ElementTree.parse(path).getroot().find("Domain")
    return domain.findall("Grid")


def information(grid):
    return [(info.get("Name"), info.get("Value")) for info in grid.findall("Information")]


def value_count(item):
    """Values a DataItem declares (named so that the programmable sources' numpy names, which
    land in this module's namespace, cannot hide it)."""
    count = 1
    for extent in item.get("Dimensions").split():
        count *= int(extent)
    return count


def describe(reader):
    return {name: vector(reader, name) for name in (
        "KORVA_Dims", "KORVADimsDataInfo", "KORVADimsNameDataInfo", "KORVADimsUnitDataInfo",
        "KORVADimsMinRangeDataInfo", "KORVADimsMaxRangeDataInfo")}


def vector(proxy, name):
    """A property's elements as a list, also when it holds a single one."""
    prop = proxy.GetProperty(name)
    return [prop[i] for i in range(len(prop))]


def values(array):
    return [array.GetComponent(t, c) for t in range(array.GetNumberOfTuples())
            for c in range(array.GetNumberOfComponents())]


def cells(ds):
    return [(ds.GetCellType(c), [ds.GetCell(c).GetPointId(j)
                                 for j in range(ds.GetCell(c).GetNumberOfPoints())])
            for c in range(ds.GetNumberOfCells())]


def check_same_close(actual, expected, what):
    kt.equal(len(actual), len(expected), what + " sizes")
    for a, b in zip(actual, expected):
        kt.close(a, b, 1e-12 * builtins.max(1.0, builtins.abs(b)), what)


def check_same_mesh_and_modes(back, original, what):
    kt.equal(back.GetNumberOfPoints(), original.GetNumberOfPoints(), what + " points")
    check_same_close([x for p in range(back.GetNumberOfPoints()) for x in back.GetPoint(p)],
                     [x for p in range(original.GetNumberOfPoints()) for x in original.GetPoint(p)],
                     what + " coordinates")
    kt.equal(cells(back), cells(original), what + " cells")
    for kind in ("GetPointData", "GetCellData"):
        mine, theirs = getattr(back, kind)(), getattr(original, kind)()
        names = sorted(theirs.GetArrayName(i) for i in range(theirs.GetNumberOfArrays()))
        kt.equal(sorted(mine.GetArrayName(i) for i in range(mine.GetNumberOfArrays())), names,
                 what + " " + kind)
        for name in names:
            check_same_close(values(mine.GetArray(name)), values(theirs.GetArray(name)),
                             "%s %s" % (what, name))


def check_heavy_data(writer, path, ascii):
    """Inline below the limit (everything with UseASCII); larger arrays in the ".h5" beside."""
    items = [(grid.get("Name"), item) for grid in grids(path) for item in grid.iter("DataItem")]
    heavy = [(name, item) for name, item in items if item.get("Format") == "HDF"]
    if ascii:
        kt.equal(heavy, [], "no heavy data with UseASCII")
        return
    kt.equal([value_count(item) > HEAVY_LIMIT for _, item in items],
             [item.get("Format") == "HDF" for _, item in items], "heavy exactly above the limit")
    if not heavy:
        return
    with h5py.File(heavy_file(path), "r") as h5:
        for grid, item in heavy:
            where, dataset = item.text.strip().split(":", 1)
            kt.equal(where, os.path.basename(heavy_file(path)), "heavy file named beside")
            kt.equal(h5[dataset].size, value_count(item), dataset + " size")
            if writer == "KORVAWriter2":
                kt.equal(dataset.lstrip("/").split("/")[0], grid, "group of " + dataset)


def check_round_trip(fixture, writer, ascii):
    """Coordinates and modes must come back to the last bit, inline as well as in HDF5."""
    original = kt.raw_reader(os.path.join(data, fixture))
    path = target("%s_%s_%d.korva" % (os.path.splitext(fixture)[0], writer, ascii))
    kt.equal(write(writer, original, path, ascii), [], "errors")
    back = kt.raw_reader(path)
    kt.equal(describe(back), describe(original), "KORVA dims")
    written, read = blocks(original), blocks(back)
    kt.equal(len(read), len(written), "blocks")
    for d, (mine, theirs) in enumerate(zip(read, written)):
        check_same_mesh_and_modes(mine, theirs, "dim %d" % d)
    check_heavy_data(writer, path, ascii)


# Polylines along the diagonal; each block gets its field data titles.
LINES_SCRIPT = """
from vtkmodules.vtkCommonCore import vtkDoubleArray, vtkPoints, vtkStringArray
from vtkmodules.vtkCommonDataModel import vtkMultiBlockDataSet, vtkPolyData, vtkTable
def korva_line(count, titles):
    line = vtkPolyData()
    points = vtkPoints()
    for i in range(count):
        points.InsertNextPoint(i, 0.5 * i, 0.25 * i)
    line.SetPoints(points)
    line.Allocate(count)
    for i in range(count - 1):
        line.InsertNextCell(3, 2, [i, i + 1])
    for axis, title in titles.items():
        array = vtkStringArray()
        array.SetName("AxisTitleFor" + axis)
        array.InsertNextValue(title)
        line.GetFieldData().AddArray(array)
    return line
def with_mode(block, scale):
    # A mode array U_0 of scale times the point number.
    array = vtkDoubleArray()
    array.SetName("U_0")
    for i in range(block.GetNumberOfPoints()):
        array.InsertNextValue(scale * i)
    block.GetPointData().AddArray(array)
    return block
korva_blocks = %s
out = self.GetOutput()
if isinstance(out, vtkMultiBlockDataSet):
    out.SetNumberOfBlocks(len(korva_blocks))
    for b, block in enumerate(korva_blocks):
        out.SetBlock(b, block)
else:
    out.ShallowCopy(korva_blocks[0])
"""


def lines_source(blocks_code, output_type="vtkMultiblockDataSet"):
    return simple.ProgrammableSource(OutputDataSetType=output_type,
                                     Script=LINES_SCRIPT % blocks_code)


def check_one_grid_per_block(writer):
    counts = [2, 5, 3, 4]
    source = lines_source("[korva_line(n, {'X': 'c%%d u' %% n}) for n in %r]" % counts)
    path = target("blocks_%s.korva" % writer)
    kt.equal(write(writer, source, path, 1), [], "errors")
    found = grids(path)
    kt.equal([grid.get("Name") for grid in found],
             ["PGD%d" % (b + 1) for b in range(len(counts))], "grid names")
    # Block order is grid order: each grid carries its block's title and points.
    kt.equal([information(grid)[1][1] for grid in found], ["c%d" % n for n in counts],
             "titles in block order")
    kt.equal([int(grid.find("Geometry/DataItem").get("Dimensions").split()[0])
              for grid in found], counts, "points in block order")


TITLE_CASES = [
    ({"X": "x m s"}, [("x m", "s")]),  # the unit after the last blank
    ({"X": "pressure"}, [("pressure", "")]),
    # Values of more than 10 characters, which Xdmf2 would put into the element's text.
    ({"X": "conductivity W_per_m_per_K"}, [("conductivity", "W_per_m_per_K")]),
    ({"Y": "y m"}, [("X", ""), ("y", "m")]),
    ({"X": "a b", "Z": "depth"}, [("a", "b"), ("Y", ""), ("depth", "")]),
    ({}, []),
]


def check_titles(writer, titles, expected):
    source = lines_source("[korva_line(6, %r)]" % titles, "vtkPolyData")
    path = target("titles_%s_%d.korva" % (writer, TITLE_CASES.index((titles, expected))))
    kt.equal(write(writer, source, path, 1), [], "errors")
    wanted = [("Dims", str(len(expected)))]
    for i, (name, unit) in enumerate(expected):
        wanted += [("Dim%d" % i, name), ("Unit%d" % i, unit)]
    kt.equal(information(grids(path)[0]), wanted, "Information of %r" % titles)
    # ParaView's own Xdmf3 reader reads the file (it ends the process on a file it refuses).
    kt.equal(run_alone({"stock": path}), {"points": 6}, "stock Xdmf3 reader")
    if not expected:
        return
    # The reader takes the values from the file, and from a copy in the form older writers gave.
    for written in (path, in_older_form(path)):
        with kt.captured_messages() as messages:
            back = kt.raw_reader(written)
        said = "".join(messages)
        if "Failed to parse" in said or "older XDMF library" in said:
            raise AssertionError("%s: the Xdmf3 library refused the file: %s" % (written, messages))
        kt.equal(vector(back, "KORVADimsNameDataInfo"),
                 [name for name, _ in expected], "names read back from " + written)
        kt.equal(vector(back, "KORVADimsUnitDataInfo"),
                 [unit for _, unit in expected], "units read back from " + written)


def in_older_form(path):
    """A copy of the file with the Information values of more than 10 characters in the
    element's text, as the Xdmf2 library writes them."""
    def in_text(element):
        attributes = dict(re.findall(r'(\w+)="([^"]*)"', element.group(1)))
        if len(attributes["Value"]) <= 10:
            return element.group(0)
        return '<Information Name="%s">%s</Information>' % (attributes["Name"],
                                                           attributes["Value"])

    with open(path) as stream:
        text = stream.read()
    older = os.path.splitext(path)[0] + "_older.korva"
    with open(older, "w") as stream:
        stream.write(re.sub(r"<Information\s([^>]*?)/>", in_text, text))
    return older


MIXED_SCRIPT = """
from vtkmodules.vtkCommonCore import vtkPoints
from vtkmodules.vtkCommonDataModel import VTK_HEXAHEDRON, VTK_TETRA
out = self.GetOutput()
points = vtkPoints()
for xyz in ((0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1),
            (0, 1, 1), (2, 0.5, 0.5), (0.5, 0.5, 2)):
    points.InsertNextPoint(xyz)
out.SetPoints(points)
out.Allocate(3)
out.InsertNextCell(VTK_HEXAHEDRON, 8, list(range(8)))
out.InsertNextCell(VTK_TETRA, 4, [1, 2, 6, 8])
out.InsertNextCell(VTK_TETRA, 4, [4, 5, 6, 9])
"""
XDMF_CODES = {12: 9, 10: 6}  # hexahedron, tetrahedron


def mixed_source():
    return simple.ProgrammableSource(OutputDataSetType="vtkUnstructuredGrid", Script=MIXED_SCRIPT)


def check_topologies(writer):
    # Homogeneous hexahedra: the Xdmf2-based writer says so; both give the cells back.
    hexes = kt.raw_reader(os.path.join(data, "hex3d.korva"))
    path = target("hex_%s.korva" % writer)
    kt.equal(write(writer, hexes, path, 1), [], "errors")
    written = blocks(hexes)[0]
    if writer == "KORVAWriter2":
        topology = grids(path)[0].find("Topology")
        kt.equal(topology.get("TopologyType"), "Hexahedron", "homogeneous type")
        kt.equal(topology.find("DataItem").get("Dimensions"),
                 "%d 8" % written.GetNumberOfCells(), "homogeneous shape")
    kt.equal(cells(blocks(kt.raw_reader(path))[0]), cells(written), "hexahedra read back")
    # Hexahedra and tetrahedra: a mixed stream of code, then point ids, cell after cell.
    mixed = mixed_source()
    path = target("mixed_cells_%s.korva" % writer)
    kt.equal(write(writer, mixed, path, 1), [], "errors")
    source_cells = cells(servermanager.Fetch(mixed))
    topology = grids(path)[0].find("Topology")
    kt.equal(topology.get("TopologyType") or topology.get("Type"), "Mixed", "mixed type")
    kt.equal([int(v) for v in topology.find("DataItem").text.split()],
             [v for kind, ids in source_cells for v in [XDMF_CODES[kind]] + ids], "mixed stream")
    kt.equal(cells(blocks(kt.raw_reader(path))[0]), source_cells, "mixed cells read back")


# A warped structured grid of the given point counts, with a point and a cell mode.
STRUCTURED_SCRIPT = """
import math
from vtkmodules.vtkCommonCore import vtkDoubleArray, vtkPoints, vtkStringArray
counts = %r
out = self.GetOutput()
out.SetDimensions(*counts)
points = vtkPoints()
for k in range(counts[2]):
    for j in range(counts[1]):
        for i in range(counts[0]):
            points.InsertNextPoint(i + 0.2 * j, j + 0.1 * i * i, k + 0.3 * math.sin(i + j))
out.SetPoints(points)
for kind, count in (("U_0", out.GetNumberOfPoints()), ("q_0", out.GetNumberOfCells())):
    values = vtkDoubleArray()
    values.SetName(kind)
    for n in range(count):
        values.InsertNextValue(math.cos(0.7 * n) + n)
    (out.GetPointData() if kind == "U_0" else out.GetCellData()).AddArray(values)
for axis in "XYZ":
    title = vtkStringArray()
    title.SetName("AxisTitleFor" + axis)
    title.InsertNextValue(axis.lower() + " m")
    out.GetFieldData().AddArray(title)
"""
# Point counts (nx, ny, nz): flat in Z, in Y, and not flat.
STRUCTURED_COUNTS = [(4, 3, 1), (4, 1, 3), (3, 2, 2)]


def check_structured(writer, ascii, counts):
    """Flat and full structured grids come back with their point counts, points and values."""
    source = simple.ProgrammableSource(OutputDataSetType="vtkStructuredGrid",
                                       Script=STRUCTURED_SCRIPT % (counts,))
    path = target("structured_%s_%d_%d%d%d.korva" % ((writer, ascii) + counts))
    kt.equal(write(writer, source, path, ascii), [], "errors")
    original = servermanager.Fetch(source)
    back = blocks(kt.raw_reader(path))[0]
    kt.equal(back.GetDimensions(), original.GetDimensions(), "%r point counts" % (counts,))
    check_same_mesh_and_modes(back, original, "%r" % (counts,))


def unwritable_path(writer):
    blocker = target("a_file_%s" % writer)
    with open(blocker, "w") as stream:
        stream.write("not a folder\n")
    return os.path.join(blocker, "out.korva")


FAILURES = [
    # what, source, where to write
    ("a table", lambda: simple.ProgrammableSource(OutputDataSetType="vtkTable", Script=""),
     lambda writer: target("table_%s.korva" % writer)),
    ("a table after a data set", lambda: lines_source("[korva_line(200, {}), vtkTable()]"),
     lambda writer: target("partial_%s.korva" % writer)),
    ("a missing folder", lambda: lines_source("[korva_line(200, {})]"),
     lambda writer: target(os.path.join("missing_%s" % writer, "out.korva"))),
    ("a file for folder", lambda: lines_source("[korva_line(200, {})]"), unwritable_path),
]


def check_failure(writer, what, make_source, make_path):
    path = make_path(writer)
    errors = write(writer, make_source(), path, 0)
    if not any(path in message for message in errors):
        raise AssertionError("%s: no error naming %s in %r" % (what, path, errors))
    kt.equal([f for f in (path, heavy_file(path)) if os.path.exists(f)], [], what + ": files left")


# A line of points and a convex point set, a cell that XDMF has no type for.
UNSUPPORTED_CELL_SCRIPT = """
from vtkmodules.vtkCommonCore import vtkPoints
from vtkmodules.vtkCommonDataModel import VTK_CONVEX_POINT_SET, VTK_LINE
out = self.GetOutput()
points = vtkPoints()
for i in range(200):
    points.InsertNextPoint(i, 0, 0)
out.SetPoints(points)
out.Allocate(2)
out.InsertNextCell(VTK_LINE, 2, [0, 1])
out.InsertNextCell(VTK_CONVEX_POINT_SET, 8, list(range(2, 10)))
"""


def new_values(points):
    return lambda: lines_source("[with_mode(korva_line(%d, {'X': 'x m'}), 7.0)]" % points)


# What replaces a written pair: 200 points (above the heavy-data limit) with new mode values,
# or an input that cannot be written, or one that does not fit: (what, source, scale of the
# values read back (None: the write fails), limit of the place (None; ("disk", size): the pair
# on a file system of that size; ("file", bytes): the write may not make larger files), file
# name).
OVERWRITES = [
    ("new values", new_values(200), 7.0, None, "result.korva"),
    ("a table block", lambda: lines_source("[korva_line(200, {}), vtkTable()]"), None, None,
     "result.korva"),
    ("an unsupported cell", lambda: simple.ProgrammableSource(
        OutputDataSetType="vtkUnstructuredGrid", Script=UNSUPPORTED_CELL_SCRIPT), None, None,
     "result.korva"),
    # About 2 MB inline, 1 MB of heavy data: on 200 KiB the disk is full half-way.
    ("a full disk", new_values(40000), None, ("disk", "200k"), "result.korva"),
    # The heavy data cannot be written, but a file naming it can.
    ("a file size limit", new_values(40000), None, ("file", 100 * 1024), "result.korva"),
    # A name as long as a name can be (255 bytes).
    ("a long name", new_values(200), 7.0, None, "n" * 249 + ".korva"),
]


def mode_values(path):
    reader = kt.raw_reader(path)
    array = blocks(reader)[0].GetPointData().GetArray("U_0")
    found = values(array) if array else None
    simple.Delete(reader)
    return found


def digest(path):
    with open(path, "rb") as stream:
        return hashlib.sha256(stream.read()).hexdigest()


@contextlib.contextmanager
def file_system(folder, size):
    """folder as a file system of its own of that size (a tmpfs) while the block runs."""
    if size is None:
        yield
        return
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder], check=True)
    try:
        yield
    finally:
        subprocess.run(["umount", folder], check=True)


def check_overwrite(writer, ascii, what, make_source, scale, limit, name):
    """A good overwrite replaces the pair, a failed one leaves the earlier pair as it was;
    neither leaves a temporary file behind."""
    disk = limit[1] if limit and limit[0] == "disk" else None
    if disk and os.geteuid() != 0:
        os.write(1, ("NOT RUN: %s %d %s needs root to mount a tmpfs\n" % (writer, ascii, what))
                 .encode())
        return
    folder = target("overwrite_%s_%d_%s" % (writer, ascii, what.replace(" ", "_")))
    os.makedirs(folder)
    with file_system(folder, disk):
        check_overwrite_in(folder, writer, ascii, what, make_source, scale, limit, name)


def check_overwrite_in(folder, writer, ascii, what, make_source, scale, limit, name):
    path = os.path.join(folder, name)
    pair = sorted(os.path.basename(f) for f in [path] + ([] if ascii else [heavy_file(path)]))
    earlier = lines_source("[with_mode(korva_line(200, {'X': 'x m'}), 3.0)]")
    kt.equal(write(writer, earlier, path, ascii), [], "errors of the first write")
    kt.equal(sorted(os.listdir(folder)), pair, "files of the first write")
    before = {name: digest(os.path.join(folder, name)) for name in pair}

    if limit:
        # HDF5 is left in a state that crashes when the process ends after Xdmf2 failed to
        # write to it: the write runs in a process of its own (which also takes the limit).
        errors = run_alone({"writer": writer, "ascii": ascii, "path": path,
                            "overwrite": [row[0] for row in OVERWRITES].index(what),
                            "file_size": limit[1] if limit[0] == "file" else None})["errors"]
    else:
        errors = write(writer, make_source(), path, ascii)
    kt.equal(sorted(os.listdir(folder)), pair, what + ": files after the overwrite")
    if scale is None:
        if not any(path in message for message in errors):
            raise AssertionError("%s: no error naming %s in %r" % (what, path, errors))
        kt.equal({name: digest(os.path.join(folder, name)) for name in pair}, before,
                 what + ": earlier pair untouched")
        scale = 3.0
    else:
        kt.equal(errors, [], what + ": errors")
        check_heavy_data(writer, path, ascii)
    kt.equal(mode_values(path), [scale * i for i in range(200)], what + ": values read back")


def check_heavy_data_put_back(writer):
    """When the file cannot take its place (a folder has its name), the heavy-data file that the
    new one would have replaced is put back."""
    folder = target("put_back_%s" % writer)
    path = os.path.join(folder, "result.korva")
    os.makedirs(path)
    with open(heavy_file(path), "w") as stream:
        stream.write("earlier heavy data\n")
    errors = write(writer, lines_source("[korva_line(200, {})]"), path, 0)
    if not any(path in message for message in errors):
        raise AssertionError("no error naming %s in %r" % (path, errors))
    kt.equal(sorted(os.listdir(folder)), ["result.h5", "result.korva"], "files left")
    kt.equal(open(heavy_file(path)).read(), "earlier heavy data\n", "heavy data put back")


def run_alone(job):
    """Runs the job (see run_job) in a pvpython of its own; what it gives back."""
    done = subprocess.run([PVPYTHON, "--force-offscreen-rendering", os.path.abspath(__file__),
                           sys.argv[1], data, json.dumps(job)], capture_output=True, text=True,
                          check=False)
    lines = [line for line in done.stdout.splitlines() if line.startswith("{")]
    if done.returncode != 0 or not lines:
        raise AssertionError("%r ended with %d: %s" % (job, done.returncode, done.stderr[-2000:]))
    return json.loads(lines[-1])


def run_job(job):
    """The number of points ParaView's Xdmf3 reader reads from the file job["stock"]; or the
    errors of writing the source of row job["overwrite"] of OVERWRITES to job["path"], with
    files limited to job["file_size"] bytes when it is set."""
    if "stock" in job:
        stock = simple.Xdmf3ReaderS(FileName=job["stock"])
        stock.UpdatePipeline()
        return {"points": stock.GetDataInformation().GetNumberOfPoints()}
    make_source = OVERWRITES[job["overwrite"]][1]
    source = make_source()
    if job["file_size"]:
        # A write beyond the limit then fails (with EFBIG) instead of ending the process.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (job["file_size"], job["file_size"]))
    return {"errors": write(job["writer"], source, job["path"], job["ascii"])}


STOCK_FILE_PROPERTY = {"XDMFReader": "FileNames", "Xdmf3ReaderS": "FileName"}
STOCK_READERS = [("KORVAWriter2", "XDMFReader"), ("KORVAWriter2", "Xdmf3ReaderS"),
                 ("KORVAWriter3", "Xdmf3ReaderS")]


def check_stock_reader(writer, reader, ascii):
    original = kt.raw_reader(os.path.join(data, "heat_h5.korva"))
    path = target("stock_%s_%s_%d.korva" % (writer, reader, ascii))
    kt.equal(write(writer, original, path, ascii), [], "errors")
    stock = getattr(simple, reader)(**{STOCK_FILE_PROPERTY[reader]: [path]})
    stock.UpdatePipeline()
    info, written = stock.GetDataInformation(), original.GetDataInformation()
    kt.equal(info.GetNumberOfPoints(), written.GetNumberOfPoints(), "points")
    kt.equal(info.GetNumberOfCells(), written.GetNumberOfCells(), "cells")


def check_proxies():
    source = lines_source("[korva_line(3, {})]", "vtkPolyData")
    for writer, ascii in (("KORVAWriter2", 1), ("KORVAWriter3", 0)):
        proxy = getattr(simple, writer)(Input=source)
        kt.equal(proxy.UseASCII, ascii, writer + " UseASCII default")
        hints = proxy.SMProxy.GetHints().FindNestedElementByName("WriterFactory")
        kt.equal((proxy.SMProxy.GetXMLName(), hints.GetAttribute("file_description"),
                  hints.GetAttribute("extensions")), WRITERS[writer][:2] + ("korva",), writer)
        simple.Delete(proxy)
    factory = servermanager.vtkSMProxyManager.GetProxyManager().GetWriterFactory()
    offered = [entry for entry in factory.GetSupportedFileTypes(source.SMProxy, 0).split(";;")
               if "*.korva" in entry]
    kt.equal(sorted(offered), sorted("%s(*.korva )" % d for _, d in WRITERS.values()),
             "file types for .korva")
    proxies = factory.GetSupportedWriterProxies(source.SMProxy, 0).split(";")
    for name, _ in WRITERS.values():
        if name not in proxies:
            raise AssertionError("%s not offered: %r" % (name, proxies))


if CHILD_JOB:
    os.write(1, ("\n%s\n" % json.dumps(run_job(CHILD_JOB))).encode())
    # Without HDF5's clean-up at the end of the process: see check_overwrite_in.
    os._exit(0)
checks = kt.Checks()
for fixture in ("heat_h5.korva", "hex3d.korva", "curvi.korva", "mixed.korva"):
    for writer in WRITERS:
        for ascii in (1, 0):
            checks.run(check_round_trip, fixture, writer, ascii)
for writer in WRITERS:
    checks.run(check_one_grid_per_block, writer)
    for titles, expected in TITLE_CASES:
        checks.run(check_titles, writer, titles, expected)
    checks.run(check_topologies, writer)
    for ascii in (1, 0):
        for counts in STRUCTURED_COUNTS:
            checks.run(check_structured, writer, ascii, counts)
    for case in FAILURES:
        checks.run(check_failure, writer, *case)
    for ascii in (1, 0):
        for case in OVERWRITES:
            checks.run(check_overwrite, writer, ascii, *case)
    checks.run(check_heavy_data_put_back, writer)
for writer, reader in STOCK_READERS:
    for ascii in (1, 0):
        checks.run(check_stock_reader, writer, reader, ascii)
checks.run(check_proxies)
checks.finish()
