"""The reader's default surface representation, which keeps the surface of an unchanged mesh,
against ParaView's own "Surface" after moves of a fixed value: the same pixels, built-in or
against a pvserver (serial or MPI). Needs an X display.

Usage: pvpython SurfaceCache.py PLUGIN DATA_DIR [--server HOST:PORT] [--scratch DIR]
"""
import argparse
import os
import sys

import numpy as np
from paraview import simple
from vtkmodules.util import numpy_support

import korvatesting as kt

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                os.pardir, "python"))
import korvafile as kf  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("plugin")
parser.add_argument("data")
parser.add_argument("--server")
parser.add_argument("--scratch", default=None)
args = parser.parse_args()
kt.load_plugin(args.plugin, args.server)
scratch = args.scratch or os.path.join(args.data, "scratch")
os.makedirs(scratch, exist_ok=True)
KEPT = "Surface (Kept Mesh)"
K_VALUES = np.linspace(1.0, 2.0, 5)


def tetrahedral_file(name, n=5):
    """A 3-D tetrahedral mesh (every cube of an n^3 grid cut into six) times a parameter k,
    with a point field U and a cell field flux."""
    g = np.linspace(0.0, 1.0, n)
    x, y, z = np.meshgrid(g, g, g ** 2, indexing="ij")
    points = np.c_[x.ravel(), y.ravel(), z.ravel()]
    ids = np.arange(n ** 3).reshape(n, n, n)
    c = [ids[i:n - 1 + i, j:n - 1 + j, k:n - 1 + k].ravel()
         for i, j, k in ((0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0),
                         (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1))]
    tets = np.concatenate([np.stack([c[a], c[b], c[e], c[6]], axis=1)
                           for a, b, e in ((0, 1, 2), (0, 2, 3), (0, 3, 7), (0, 7, 4),
                                           (0, 4, 5), (0, 5, 1))])
    mesh = kf.unstructured(points, [("tetra", tets)], ["x", "y", "z"], ["m", "m", "m"])
    rng = np.random.default_rng(3)
    fields = {"U": [rng.standard_normal((n ** 3, 4)), rng.standard_normal((len(K_VALUES), 4))]}
    path = os.path.join(scratch, name)
    kf.write(path, [mesh, kf.line(K_VALUES, "k", "W/m/K")], fields)
    return path


def reader_at(path, node):
    reader = simple.KORVAReader(FileName=path)
    reader.UpdatePipelineInformation()
    labels = reader.GetPropertyValue("VisualizationSpaceInfo")[0::2]
    counts = list(reader.GetPropertyValue("KORVADimsDataInfo"))
    names = list(reader.GetPropertyValue("KORVADimsNameDataInfo"))
    # The reader lists KORVA dims by grid kind: the mesh is the one not named k.
    firsts = [sum(counts[:d]) for d in range(len(counts))]
    reader.SetPropertyWithName("VisualizationSpaceStatus",
                               [label for label, f in zip(labels, firsts) if names[f] != "k"])
    reader.SetPropertyWithName("VisualizationTimeStatus", [])
    move(reader, node)
    return reader


def move(reader, node):
    names = list(reader.GetPropertyValue("KORVADimsNameDataInfo"))
    values = [0.0] * len(names)
    values[names.index("k")] = float(K_VALUES[node])
    reader.SetPropertyWithName("KORVADimsPosDataInfo", values)


def pixels(view):
    from vtkmodules.vtkIOImage import vtkPNGReader
    path = os.path.join(scratch, "kept_surface.png")
    simple.SaveScreenshot(path, view, ImageResolution=list(view.ViewSize))
    png = vtkPNGReader()
    png.SetFileName(path)
    png.Update()
    return numpy_support.vtk_to_numpy(png.GetOutput().GetPointData().GetScalars()).copy()


def check_moves_draw_what_the_stock_surface_draws():
    reader = reader_at(tetrahedral_file("kept_surface.korva"), 1)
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
    for node in (3, 0, 4):
        move(reader, node)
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
checks.finish()
