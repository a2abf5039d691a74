"""Renders the pictures of doc/user-guide.md from the shipped sample examples/heat.korva.

pvbatch guide_images.py PLUGIN SAMPLE OUTDIR [--server HOST:PORT] [--only NAME,...]
(under a virtual X server: scripts/guide_images.sh runs it). With --server the pictures are
rendered by that pvserver, the plug-in loaded on both sides.
"""
import argparse
import os
import shutil
import sys
import tempfile

import numpy as np
from paraview import simple

parser = argparse.ArgumentParser()
parser.add_argument("plugin")
parser.add_argument("sample")
parser.add_argument("outdir")
parser.add_argument("--server")
parser.add_argument("--only", default="")
args = parser.parse_args()
if args.server:
    host, port = args.server.rsplit(":", 1)
    simple.Connect(host, int(port))
    simple.LoadPlugin(args.plugin, remote=True)
simple.LoadPlugin(args.plugin, remote=False)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                "python"))
SIZE = [900, 560]
PICTURES = {}


def picture(function):
    PICTURES[function.__name__] = function
    return function


def heat_reader(space=("x",), time="t", fixed=None, sample=None):
    """The sample reconstructed over the KORVA dims of the named coordinates, with time and
    fixed values {coordinate name: value}."""
    reader = simple.KORVAReader(FileName=sample or args.sample)
    reader.UpdatePipelineInformation()
    labels = reader.GetPropertyValue("VisualizationSpaceInfo")[0::2]
    names = list(reader.GetPropertyValue("KORVADimsNameDataInfo"))
    counts = reader.GetPropertyValue("KORVADimsDataInfo")
    owner = [d for d, count in enumerate(counts) for _ in range(count)]
    reader.SetPropertyWithName("VisualizationSpaceStatus",
                               [labels[owner[names.index(n)]] for n in space])
    reader.SetPropertyWithName("VisualizationTimeStatus",
                               [labels[owner[names.index(time)]]] if time else [])
    positions = list(reader.GetPropertyValue("KORVADimsMinRangeDataInfo"))
    for name, value in (fixed or {}).items():
        positions[names.index(name)] = value
    reader.SetPropertyWithName("KORVADimsPosDataInfo", positions)
    reader.UpdatePipelineInformation()
    return reader


def render_view(time=None):
    view = simple.CreateRenderView()
    view.ViewSize = SIZE
    view.OrientationAxesVisibility = 1
    view.Background = [1, 1, 1]
    view.UseColorPaletteForBackground = 0
    if time is not None:
        view.ViewTime = time
    return view


def colour(display, view, center, field, title=None, preset="Inferno (matplotlib)"):
    simple.ColorBy(display, (center, field))
    display.RescaleTransferFunctionToDataRange(True, False)
    lut = simple.GetColorTransferFunction(field)
    lut.ApplyPreset(preset, True)
    display.SetScalarBarVisibility(view, True)
    bar = simple.GetScalarBar(lut, view)
    bar.Title = title or field
    bar.ComponentTitle = ""
    bar.TitleColor = bar.LabelColor = [0, 0, 0]


def caption(view, text, location="Upper Left Corner"):
    label = simple.Text(Text=text)
    display = simple.Show(label, view)
    display.WindowLocation = location
    display.Color = [0, 0, 0]
    display.FontSize = 20


def save(view, name, camera=None):
    simple.Render(view)
    simple.ResetCamera(view)
    if camera:
        camera(view)
    simple.SaveScreenshot(os.path.join(args.outdir, name + ".png"), view, ImageResolution=SIZE,
                          TransparentBackground=0)
    for source in list(simple.GetSources().values()):
        simple.Delete(source)
    simple.Delete(view)


def plate_camera(view):
    view.CameraPosition = [0.1, 0.05, 0.5]
    view.CameraFocalPoint = [0.1, 0.05, 0.0]
    view.CameraViewUp = [0, 1, 0]
    view.CameraParallelProjection = 1
    view.CameraParallelScale = 0.075


@picture
def space_time():
    """The plate at t = 100 s and k = 26 W/m/K."""
    reader = heat_reader(fixed={"k": 26.0})
    view = render_view(100.0)
    display = simple.Show(reader, view)
    colour(display, view, "POINTS", "T", "T")
    caption(view, "T(x, y) at t = 100 s, k = 26 W/m/K")
    save(view, "space-time", plate_camera)


def chart_line(reader, view):
    """The reader's line output in a chart, against its coordinate (the chart cannot take
    point coordinates as abscissa here, so they are copied into an array)."""
    abscissa = simple.Calculator(Input=reader, Function="coordsX", ResultArrayName="abscissa")
    display = simple.Show(abscissa, view)
    display.UseIndexForXAxis = 0
    display.XArrayName = "abscissa"
    return display


def chart(title, xtitle, ytitle):
    view = simple.CreateView("XYChartView")
    view.ViewSize = SIZE
    view.LeftAxisTitle = ytitle
    view.BottomAxisTitle = xtitle
    view.ChartTitle = title
    return view


def save_chart(view, name):
    simple.Render(view)
    simple.SaveScreenshot(os.path.join(args.outdir, name + ".png"), view, ImageResolution=SIZE)
    for source in list(simple.GetSources().values()):
        simple.Delete(source)
    simple.Delete(view)


LINE_COLOURS = ([0.1, 0.2, 0.8], [0.1, 0.6, 0.2], [0.9, 0.5, 0.0], [0.8, 0.1, 0.1])


def series(display, field, label, colour_index):
    display.SeriesVisibility = [field]
    display.SeriesColor = [field] + [str(c) for c in LINE_COLOURS[colour_index]]
    display.SeriesLabel = [field, label]
    display.SeriesLineThickness = [field, "3"]


@picture
def time_history():
    """Space = the time KORVA dim: T(t) at the plate's centre, for three conductivities."""
    view = chart("T(t) at x = 0.1 m, y = 0.05 m", "t (s)", "T")
    for i, k in enumerate((1.0, 26.0, 51.0)):
        reader = heat_reader(space=("t",), time=None, fixed={"x": 0.1, "y": 0.05, "k": k})
        series(chart_line(reader, view), "T", "k = %g W/m/K" % k, i)
    save_chart(view, "time-history")


def side_by_side(name, time, fills):
    """Two render views in one layout, each filled by fills[i](view) and framed on the
    plate; saved as one picture."""
    layout = simple.CreateLayout(name)
    layout.SplitHorizontal(0, 0.5)
    views = []
    for cell, fill in zip((1, 2), fills):
        view = render_view(time)
        simple.AssignViewToLayout(view=view, layout=layout, hint=cell)
        fill(view)
        views.append(view)
    for view in views:
        simple.Render(view)
        plate_camera(view)
    simple.SaveScreenshot(os.path.join(args.outdir, name + ".png"), layout,
                          ImageResolution=[2 * SIZE[0], SIZE[1]], TransparentBackground=0)
    for source in list(simple.GetSources().values()):
        simple.Delete(source)
    for view in views:
        simple.Delete(view)
    simple.RemoveLayout(layout)


def shown(reader, center, field, title, preset="Inferno (matplotlib)", text=None):
    """A fill for side_by_side: the reader coloured by a field, with a caption."""
    def fill(view):
        colour(simple.Show(reader, view), view, center, field, title, preset)
        if text:
            caption(view, text)
    return fill


def common_range(field, readers):
    """Colours of a field on the same scale over several readers."""
    ranges = [r.PointData[field].GetRange() for r in readers]
    simple.GetColorTransferFunction(field).RescaleTransferFunction(
        min(lo for lo, _ in ranges), max(hi for _, hi in ranges))


@picture
def fixed_values():
    """The same time at the lowest and the highest conductivity, on one colour scale."""
    readers = [heat_reader(fixed={"k": k}) for k in (1.0, 51.0)]
    for reader in readers:
        reader.UpdatePipeline(100.0)

    def scaled(fill):
        def both(view):
            fill(view)
            common_range("T", readers)
        return both
    side_by_side("fixed-values", 100.0, [
        scaled(shown(readers[0], "POINTS", "T", "T", text="t = 100 s, k = 1 W/m/K")),
        scaled(shown(readers[1], "POINTS", "T", "T", text="t = 100 s, k = 51 W/m/K"))])


@picture
def cells_and_derivatives():
    """The cell field flux beside the derivative dT/dk, both at t = 100 s, k = 26 W/m/K."""
    reader = heat_reader(fixed={"k": 26.0})
    reader.ComputeDerivatives = 1
    side_by_side("cells-derivatives", 100.0, [
        shown(reader, "CELLS", "flux", "flux", "Viridis (matplotlib)",
              "flux: a cell field"),
        shown(reader, "POINTS", "dT_dk", "dT/dk", "Cool to Warm",
              "dT_dk: derivative of T with respect to k")])


@picture
def reconstruction_filter():
    """The raw plate mesh with its mode 0, and the Reconstruction filter on the raw output of
    every KORVA dim."""
    plate = heat_reader(space=("x",), time=None)
    plate.DoReconstruction = 0
    raw = heat_reader(space=("x", "t", "k"), time=None)
    raw.DoReconstruction = 0
    raw.UpdatePipeline()
    rebuilt = simple.Reconstruction(Input=raw)
    rebuilt.UpdatePipelineInformation()
    labels = rebuilt.GetPropertyValue("VisualizationSpaceInfo")[0::2]
    names = list(rebuilt.GetPropertyValue("KORVADimsNameDataInfo"))
    counts = rebuilt.GetPropertyValue("KORVADimsDataInfo")
    owner = [d for d, count in enumerate(counts) for _ in range(count)]
    rebuilt.SetPropertyWithName("VisualizationSpaceStatus", [labels[owner[names.index("x")]]])
    rebuilt.SetPropertyWithName("VisualizationTimeStatus", [labels[owner[names.index("t")]]])
    positions = list(rebuilt.GetPropertyValue("KORVADimsMinRangeDataInfo"))
    positions[names.index("k")] = 11.0
    rebuilt.SetPropertyWithName("KORVADimsPosDataInfo", positions)
    rebuilt.UpdatePipelineInformation()

    def mesh(view):
        display = simple.Show(plate, view)
        display.SetRepresentationType("Surface With Edges")
        colour(display, view, "POINTS", "T_0", "T_0", "Viridis (matplotlib)")
        caption(view, "raw: the plate's KORVA dim, mode T_0")
    side_by_side("reconstruction-filter", 150.0, [
        mesh, shown(rebuilt, "POINTS", "T", "T", text="Reconstruction: t = 150 s, k = 11")])


@picture
def filters():
    """Two of the filters: the fixed values as text, and a transform that stretches the
    plate while keeping its axis annotations."""
    reader = heat_reader(fixed={"k": 41.0})
    view = render_view(60.0)
    stretched = simple.TransformWithAxis(Input=reader, OnAxesAlso=1)
    stretched.Transform.Scale = [1.0, 2.0, 1.0]
    display = simple.Show(stretched, view)
    colour(display, view, "POINTS", "T")
    annotate = simple.AnnotateFixedDimensionData(Input=reader)
    annotate.Format = "%.4g %s"
    text = simple.Show(annotate, view)
    text.WindowLocation = "Upper Left Corner"
    text.Color = [0, 0, 0]
    text.FontSize = 20

    def camera(v):
        plate_camera(v)
        v.CameraPosition = [0.1, 0.1, 0.9]
        v.CameraFocalPoint = [0.1, 0.1, 0.0]
        v.CameraParallelScale = 0.13
    save(view, "filters", camera)


@picture
def reader_sync():
    """Two readers of the sample, one showing T and one flux, whose k is moved by ReaderSync."""
    from KorvaTools import ReaderSync
    first = heat_reader(fixed={"k": 1.0})
    second = heat_reader(fixed={"k": 1.0})
    sync = ReaderSync()
    sync.SetFixedDimension("k", 36.0)
    sync.UpdatePipeline()
    side_by_side("reader-sync", 100.0, [
        shown(first, "POINTS", "T", "T", text="reader 1: T at k = 36 W/m/K"),
        shown(second, "CELLS", "flux", "flux", "Viridis (matplotlib)",
              "reader 2: flux at k = 36 W/m/K")])


@picture
def pvserver():
    """The plate rendered by a pvserver (run with --server)."""
    reader = heat_reader(fixed={"k": 51.0})
    view = render_view(200.0)
    display = simple.Show(reader, view)
    colour(display, view, "POINTS", "T")
    where = "a pvserver" if args.server else "the built-in server"
    caption(view, "T at t = 200 s, k = 51 W/m/K, read and rendered by " + where)
    save(view, "pvserver", plate_camera)


@picture
def korvafile_svd():
    """A user's own factors: the SVD of a sampled function, written by korvafile."""
    import korvafile
    x, t = np.linspace(0.0, 1.0, 81), np.linspace(0.0, 2.0, 61)
    field = np.exp(-((x[:, None] - 0.3 - 0.3 * t[None, :]) / 0.1) ** 2) * np.cos(3 * t)[None, :]
    u, s, vt = np.linalg.svd(field, full_matrices=False)
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "wave.korva")
    korvafile.from_svd(path, u, s, vt, [x, t], ["x", "t"], ["m", "s"], field="wave", rank=8,
                       heavy="xml")
    view = chart("from_svd, rank 8: wave(x) at four times", "x (m)", "wave")
    for i, time in enumerate((0.0, 0.5, 1.0, 1.5)):
        reader = heat_reader(space=("x",), time=None, fixed={"t": time}, sample=path)
        series(chart_line(reader, view), "wave", "t = %g s" % time, i)
    save_chart(view, "korvafile-svd")
    shutil.rmtree(folder)


os.makedirs(args.outdir, exist_ok=True)
for name, make in PICTURES.items():
    if not args.only or name in args.only.split(","):
        make()
        print("rendered", name)
