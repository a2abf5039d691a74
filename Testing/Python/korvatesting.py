"""Small helpers shared by the pvpython tests: plug-in loading, checks, a summary line."""
import contextlib
import sys
import traceback

from paraview import servermanager, simple
from vtkmodules.vtkCommonCore import vtkOutputWindow, vtkStringOutputWindow


def load_plugin(path, server=None):
    """Connect to server ("host:port") when given, and load the plug-in where it is needed."""
    if server:
        host, port = server.rsplit(":", 1)
        simple.Connect(host, int(port))
        simple.LoadPlugin(path, remote=True)
    simple.LoadPlugin(path, remote=False)
    # Settings groups of plug-ins loaded after the session started get their proxies here.
    from paraview import servermanager
    controller = servermanager.vtkSMParaViewPipelineController()
    controller.UpdateSettingsProxies(servermanager.ActiveConnection.Session)


def start():
    """The arguments "PLUGIN DATA_DIR [--server HOST:PORT]" of a test script, with the plug-in
    loaded (on the server too when one is given)."""
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("plugin")
    parser.add_argument("data")
    parser.add_argument("--server")
    args = parser.parse_args()
    load_plugin(args.plugin, args.server)
    return args


@contextlib.contextmanager
def captured_messages():
    """Collects VTK's error and warning texts of the block (the pipeline runs in-process)."""
    previous = vtkOutputWindow.GetInstance()
    window = vtkStringOutputWindow()
    vtkOutputWindow.SetInstance(window)
    texts = []
    try:
        yield texts
    finally:
        texts.append(window.GetOutput())
        vtkOutputWindow.SetInstance(previous)


class Checks:
    """Runs named checks, reports failures with their traceback, ends with a summary line."""

    def __init__(self):
        self.passed = 0
        self.failed = 0

    def run(self, check, *args):
        try:
            check(*args)
            self.passed += 1
        except Exception:  # a failing check must not hide the others
            self.failed += 1
            print("FAILED: %s" % check.__name__)
            traceback.print_exc()
        finally:
            for source in list(simple.GetSources().values()):
                simple.Delete(source)

    def finish(self):
        print("%d passed, %d failed" % (self.passed, self.failed))
        sys.exit(1 if self.failed else 0)


def raw_reader(path, partitions=None):
    """The reader's raw output: no reconstruction, the KORVA dims of the given partitions
    (every one by default) in the visualization space."""
    reader = simple.KORVAReader(FileName=path)
    reader.UpdatePipelineInformation()
    reader.DoReconstruction = 0
    labels = reader.GetPropertyValue("VisualizationSpaceInfo")[0::2]
    if partitions is not None:
        labels = [labels[p] for p in partitions]
    reader.SetPropertyWithName("VisualizationSpaceStatus", labels)
    reader.UpdatePipeline()
    return reader


def ranks():
    """The number of processes of the data server."""
    return servermanager.ActiveConnection.GetNumberOfDataPartitions()


def pieces(source):
    """The output of source on each process of the data server, in rank order."""
    return [servermanager.Fetch(source, rank) for rank in range(ranks())]


def gather(source, structured=False):
    """The whole output of source. Under MPI, pieces of unstructured, poly-data and
    rectilinear outputs are put together in rank order as one unstructured grid, the points
    they share kept once, so that points and cells keep the order of a single process; other
    outputs are held whole by the first process. Pieces of a rectilinear output, or of a
    structured one (structured: the unstructured copy of a uniform grid), may be blocks of any
    axis: their points and cells are put in the structured order, the first axis fastest."""
    split = ("vtkUnstructuredGrid", "vtkPolyData", "vtkRectilinearGrid")
    kind = source.GetDataInformation().GetDataClassName()
    if ranks() == 1 or kind not in split:
        return servermanager.Fetch(source, 0)
    whole = appended(source)
    return in_structured_order(whole) if structured or kind == "vtkRectilinearGrid" else whole


def appended(source):
    """The pieces of source as one unstructured grid, in rank order, shared points once."""
    from vtkmodules.vtkFiltersCore import vtkAppendFilter
    append = vtkAppendFilter()
    append.MergePointsOn()
    append.SetTolerance(0.0)
    for piece in pieces(source):
        if piece.GetNumberOfPoints() > 0:
            # Pieces with ghost types would not be merged.
            for attributes in (piece.GetPointData(), piece.GetCellData()):
                attributes.RemoveArray("vtkGhostType")
            append.AddInputData(piece)
    append.Update()
    whole = without_repeated_cells(append.GetOutput())
    # The field data is the same on every process; the appended grid has none of its own.
    whole.SetFieldData(servermanager.Fetch(source, 0).GetFieldData())
    return whole


def in_structured_order(grid):
    """grid with its points sorted as a structured grid numbers them (z, then y, then x
    increasing) and its cells by their first point, the lowest corner."""
    from vtkmodules.vtkCommonCore import vtkIdList, vtkPoints
    from vtkmodules.vtkCommonDataModel import vtkUnstructuredGrid
    key = (lambda p: tuple(reversed(grid.GetPoint(p))))
    points = sorted(range(grid.GetNumberOfPoints()), key=key)
    new_id = {old: new for new, old in enumerate(points)}
    ids = vtkIdList()
    cells = []
    for c in range(grid.GetNumberOfCells()):
        grid.GetCellPoints(c, ids)
        cells.append((key(ids.GetId(0)), c))
    ordered = vtkUnstructuredGrid()
    coordinates = vtkPoints()
    coordinates.SetDataType(grid.GetPoints().GetDataType())
    ordered.GetPointData().CopyAllocate(grid.GetPointData(), len(points))
    for new, old in enumerate(points):
        coordinates.InsertNextPoint(grid.GetPoint(old))
        ordered.GetPointData().CopyData(grid.GetPointData(), old, new)
    ordered.SetPoints(coordinates)
    ordered.Allocate(len(cells))
    ordered.GetCellData().CopyAllocate(grid.GetCellData(), len(cells))
    renumbered = vtkIdList()
    for new, (_, old) in enumerate(sorted(cells)):
        grid.GetCellPoints(old, ids)
        renumbered.Reset()
        for q in range(ids.GetNumberOfIds()):
            renumbered.InsertNextId(new_id[ids.GetId(q)])
        ordered.InsertNextCell(grid.GetCellType(old), renumbered)
        ordered.GetCellData().CopyData(grid.GetCellData(), old, new)
    ordered.SetFieldData(grid.GetFieldData())
    return ordered


def without_repeated_cells(grid):
    """grid with each cell once: the ghost cells of a piece repeat cells of its neighbours,
    which come just after (or before) its own; the first of each is kept, in order."""
    from vtkmodules.vtkCommonCore import vtkIdList
    from vtkmodules.vtkCommonDataModel import vtkUnstructuredGrid
    seen = set()
    kept = []
    ids = vtkIdList()
    for c in range(grid.GetNumberOfCells()):
        grid.GetCellPoints(c, ids)
        key = tuple(ids.GetId(q) for q in range(ids.GetNumberOfIds()))
        if key not in seen:
            seen.add(key)
            kept.append(c)
    if len(kept) == grid.GetNumberOfCells():
        return grid
    unique = vtkUnstructuredGrid()
    unique.SetPoints(grid.GetPoints())
    unique.GetPointData().ShallowCopy(grid.GetPointData())
    unique.Allocate(len(kept))
    unique.GetCellData().CopyAllocate(grid.GetCellData(), len(kept))
    for new, c in enumerate(kept):
        grid.GetCellPoints(c, ids)
        unique.InsertNextCell(grid.GetCellType(c), ids)
        unique.GetCellData().CopyData(grid.GetCellData(), c, new)
    return unique


def close(actual, expected, tolerance, what=""):
    if abs(actual - expected) > tolerance:
        raise AssertionError("%s: %r differs from %r by more than %g"
                             % (what, actual, expected, tolerance))


def equal(actual, expected, what=""):
    if actual != expected:
        raise AssertionError("%s: %r != %r" % (what, actual, expected))
