"""The reader's default surface representation, which keeps the surface of an unchanged mesh,
against ParaView's own "Surface" after moves of a fixed value: the same pixels, built-in or
against a pvserver (serial or MPI). Needs an X display.

Usage: pvpython SurfaceCache.py PLUGIN DATA_DIR [--server HOST:PORT]
"""
import os
import shutil
import sys
import tempfile

import numpy as np
from paraview import simple
from vtkmodules.util import numpy_support

import korvatesting as kt

# The frame benchmark's writer of a tetrahedral mesh times a parameter k, with korvafile.
ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir)
sys.path[:0] = [os.path.join(ROOT, "bench"), os.path.join(ROOT, "python")]
import frame_bench  # noqa: E402

args = kt.start()
scratch = tempfile.mkdtemp(prefix="korva-surface-")
KEPT = "Surface (Kept Mesh)"


def tetrahedral_file():
    """A 3-D tetrahedral mesh of 5^3 points times a parameter k, with a point field U; and the
    parameter's values."""
    path, _, _, parameter = frame_bench.write_case({"kind": "tets", "n": 5}, scratch)
    return path, parameter


def pixels(view):
    from vtkmodules.vtkIOImage import vtkPNGReader
    path = os.path.join(scratch, "kept_surface.png")
    simple.SaveScreenshot(path, view, ImageResolution=list(view.ViewSize))
    png = vtkPNGReader()
    png.SetFileName(path)
    png.Update()
    return numpy_support.vtk_to_numpy(png.GetOutput().GetPointData().GetScalars()).copy()


def check_moves_draw_what_the_stock_surface_draws():
    path, parameter = tetrahedral_file()
    reader, names = frame_bench.case_reader(simple, path)
    frame_bench.set_parameter(reader, names, parameter[1])
    view = simple.CreateView("RenderView")
    view.ViewSize = [240, 200]
    view.OrientationAxesVisibility = 0
    display = simple.Show(reader, view)
    kt.equal(display.Representation, KEPT, "the reader's default representation")
    simple.ColorBy(display, ("POINTS", "U"))
    # One colour scale for all the images, whatever range each move gives.
    simple.GetColorTransferFunction("U").RescaleTransferFunction(-10.0, 10.0)
    view.CameraPosition = [2.5, -1.8, 2.2]
    view.CameraFocalPoint = [0.5, 0.5, 0.4]
    view.CameraViewUp = [0.0, 0.0, 1.0]
    before = pixels(view)
    previous = before
    for node in (8, 0, 10):
        frame_bench.set_parameter(reader, names, parameter[node])
        kept = pixels(view)
        if np.array_equal(kept, previous):
            raise AssertionError("the move to node %d changed no pixel" % node)
        display.SetRepresentationType("Surface")
        stock = pixels(view)
        display.SetRepresentationType(KEPT)
        if not np.array_equal(kept, stock):
            differ = int(np.count_nonzero(np.any(kept != stock, axis=-1)))
            raise AssertionError("node %d: %d pixels differ from the stock surface"
                                 % (node, differ))
        previous = kept
    simple.Delete(display)
    simple.Delete(view)


checks = kt.Checks()
checks.run(check_moves_draw_what_the_stock_surface_draws)
try:
    checks.finish()
finally:
    shutil.rmtree(scratch, ignore_errors=True)
