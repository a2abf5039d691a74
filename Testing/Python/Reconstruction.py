"""The "Reconstruction" filter on pipeline data, compared with the reader's own reconstruction.

Usage: pvpython Reconstruction.py PLUGIN DATA_DIR
"""
import builtins
import json
import os
import sys

from paraview import servermanager, simple

import korvatesting as kt

kt.load_plugin(sys.argv[1])
data = sys.argv[2]


def set_space_time(proxy, space, time=None):
    labels = proxy.GetPropertyValue("VisualizationSpaceInfo")[0::2]
    proxy.SetPropertyWithName("VisualizationSpaceStatus", [labels[d] for d in space])
    proxy.SetPropertyWithName("VisualizationTimeStatus", [labels[time]] if time is not None else [])


def fetch_values(proxy, name, time=None):
    proxy.UpdatePipeline(time) if time is not None else proxy.UpdatePipeline()
    array = servermanager.Fetch(proxy, 0).GetPointData().GetArray(name)
    if array is None:
        raise AssertionError("no array %s" % name)
    return [array.GetComponent(t, k) for t in range(array.GetNumberOfTuples())
            for k in range(array.GetNumberOfComponents())]


def raw_and_filter(name):
    """A reader with every KORVA dim in its raw multiblock, and the filter on it."""
    raw = simple.KORVAReader(FileName=os.path.join(data, name))
    raw.UpdatePipelineInformation()
    raw.DoReconstruction = 0
    set_space_time(raw, range(raw.GetPropertyValue("KORVA_Dims")))
    raw.UpdatePipeline()  # the filter describes its inputs from their data
    filt = simple.Reconstruction(Input=raw)
    filt.UpdatePipelineInformation()
    return raw, filt


def check_same(first, second, what, tolerance=1e-12):
    kt.equal(len(first), len(second), what + " sizes")
    for a, b in zip(first, second):
        # Programmable sources run in this namespace and bring numpy's max and abs in.
        kt.close(a, b, tolerance * builtins.max(1.0, builtins.abs(b)), what)


def check_same_fields_as_the_reader():
    raw, filt = raw_and_filter("heat_h5.korva")
    reader = simple.KORVAReader(FileName=os.path.join(data, "heat_h5.korva"))
    reader.UpdatePipelineInformation()
    kt.equal(list(filt.GetPropertyValue("KORVADimsNameDataInfo")), ["x", "y", "t", "k"],
             "names from the raw output's axis titles")
    kt.equal(list(filt.GetPropertyValue("KORVADimsUnitDataInfo")), ["m", "m", "s", "W/m/K"],
             "units from the raw output's axis titles")
    kt.equal(list(filt.TimestepValues), [], "no time before one is chosen")
    for proxy in (reader, filt):
        set_space_time(proxy, [0], time=1)
        proxy.SetPropertyWithName("KORVADimsPosDataInfo", [0.0, 0.0, 0.0, 18.5])
        proxy.UseInterpolation = 1
        proxy.ComputeDerivatives = 1
        proxy.UpdatePipelineInformation()
    kt.equal(list(filt.TimestepValues), list(reader.TimestepValues), "time steps")
    for name in ("T", "dT_dk", "dT_dt"):
        check_same(fetch_values(filt, name, 35.0), fetch_values(reader, name, 35.0), name)


def check_unticked_modes_like_the_reader():
    """Modes unticked in the raw reader, mode 0 among them, leave the same sum in the filter
    as in the reader with the same modes unticked."""
    for unticked in (["T_0"], ["T_0", "T_3"], ["T_2"]):
        raw, filt = raw_and_filter("heat_h5.korva")
        reader = simple.KORVAReader(FileName=os.path.join(data, "heat_h5.korva"))
        reader.UpdatePipelineInformation()
        kept = ["T_%d" % m for m in range(5) if "T_%d" % m not in unticked]
        for proxy in (raw, reader):
            proxy.SetPropertyWithName("PointArrayStatus", kept)
        raw.UpdatePipeline()
        filt.UpdatePipelineInformation()
        for proxy in (reader, filt):
            set_space_time(proxy, [0])
        check_same(fetch_values(filt, "T"), fetch_values(reader, "T"),
                   "T without %s" % unticked)
        for proxy in (filt, reader, raw):
            simple.Delete(proxy)


def check_modes_only_where_every_dim_has_them():
    script = """
import numpy as np
from vtkmodules.vtkCommonDataModel import vtkImageData
from vtkmodules.util.numpy_support import numpy_to_vtk
out = self.GetOutput()
out.SetDimensions(%d, 1, 1)
out.SetOrigin(%g, 0, 0)
out.SetSpacing(0.5, 1, 1)
for name, values in %s:
    array = numpy_to_vtk(np.array(values, dtype=float), deep=1)
    array.SetName(name)
    out.GetPointData().AddArray(array)
"""
    first = simple.ProgrammableSource(OutputDataSetType="vtkImageData", Script=script % (
        3, 0.0, [("U_0", [1, 2, 3]), ("U_1", [1, 1, 1]), ("U_2", [5, 5, 5]), ("plain", [0, 0, 0])]))
    first.ScriptRequestInformation = "self.GetExecutive().GetOutputInformation(0).Set(" \
        "self.GetExecutive().WHOLE_EXTENT(), 0, 2, 0, 0, 0, 0)"
    second = simple.ProgrammableSource(OutputDataSetType="vtkImageData", Script=script % (
        2, 10.0, [("U_0", [2, 4]), ("U_1", [10, 20])]))
    second.ScriptRequestInformation = "self.GetExecutive().GetOutputInformation(0).Set(" \
        "self.GetExecutive().WHOLE_EXTENT(), 0, 1, 0, 0, 0, 0)"
    first.UpdatePipeline()
    second.UpdatePipeline()
    filt = simple.Reconstruction(Input=[first, second])
    filt.UpdatePipelineInformation()
    kt.equal(list(filt.GetPropertyValue("KORVADimsNameDataInfo")), ["dim 0 X", "dim 1 X"], "names")
    kt.equal(list(filt.GetPropertyValue("KORVADimsUnitDataInfo")), ["unitX", "unitX"], "units")
    set_space_time(filt, [0])
    filt.UseInterpolation = 0
    filt.SetPropertyWithName("KORVADimsPosDataInfo", [0.0, 10.5])  # nearest node of dim 1: 10.5
    # U_2 lives only in dim 0: left out; U = U_0 * 4 + U_1 * 20 at the node x = 10.5.
    check_same(fetch_values(filt, "U"), [1 * 4 + 1 * 20, 2 * 4 + 20, 3 * 4 + 20], "U without U_2")
    filt.ExpandFields = 1
    check_same(fetch_values(filt, "U"), [4 + 20 + 5, 8 + 20 + 5, 12 + 20 + 5], "U with U_2 times ones")
    # A fixed value above the range comes back at the lower bound.
    filt.SetPropertyWithName("KORVADimsPosDataInfo", [0.0, 99.0])
    filt.UpdatePipeline()
    filt.UpdatePropertyInformation()
    kt.close(filt.GetPropertyValue("FixedDimensionsUsed")[1], 10.0, 1e-12, "reset to the lower bound")


def check_curvilinear_space_like_the_reader():
    # A curvilinear grid alone is a structured grid that reaches the surface filter whole; with
    # a rectilinear line it is an unstructured product.
    raw, filt = raw_and_filter("recon_curvilinear_alone.korva")
    reader = simple.KORVAReader(FileName=os.path.join(data, "recon_curvilinear_alone.korva"))
    reader.UpdatePipelineInformation()
    for space, kind in (([2], "vtkStructuredGrid"), ([1, 2], "vtkUnstructuredGrid")):
        what = "space %s" % space
        for proxy in (reader, filt):
            set_space_time(proxy, space)
            proxy.SetPropertyWithName("KORVADimsPosDataInfo", [2.2, 0.1, 0.0, 0.0])
            proxy.UseInterpolation = 0
            proxy.UpdatePipeline()
            kt.equal(proxy.GetDataInformation().GetDataClassName(), kind, what)
        check_same(fetch_values(filt, "U"), fetch_values(reader, "U"), what + " U")
    set_space_time(filt, [2])
    filt.UpdatePipeline()
    surface = simple.ExtractSurface(Input=filt)
    surface.UpdatePipeline()
    kt.equal(surface.GetDataInformation().GetNumberOfPoints(), 24, "points of the surface")


POINTS_ALONG_X = """
from vtkmodules.vtkCommonCore import vtkPoints
out = self.GetOutput()
points = vtkPoints()
for x in %r:
    points.InsertNextPoint(x, 0, 0)
out.SetPoints(points)
out.Allocate(%d)
for cell in %r:
    out.InsertNextCell(len(cell) == 1 and 1 or 3, len(cell), cell)
"""


def points_along_x(xs, cells):
    return simple.ProgrammableSource(OutputDataSetType="vtkUnstructuredGrid",
                                     Script=POINTS_ALONG_X % (list(xs), len(cells), cells))


def check_time_steps_one_per_point():
    """One time step per point, whatever the time grid's cells or storage: vertices in any
    order, line segments, ParaView's own Line (one poly-line of 11 points) and a row of its
    Wavelet (image data)."""
    tenths = [0.1 * i for i in range(11)]
    grids = [
        ("vertices", points_along_x((0.2, 0.0, 0.1), [[0], [1], [2]]), [0.0, 0.1, 0.2]),
        ("segments", points_along_x(tenths, [[i, i + 1] for i in range(10)]), tenths),
        ("Line", simple.Line(Point1=[0, 0, 0], Point2=[1, 0, 0], Resolution=10), tenths),
        ("Wavelet row", simple.Wavelet(WholeExtent=[0, 10, 0, 0, 0, 0]), list(range(11))),
    ]
    for what, times, expected in grids:
        space = points_along_x((0.2, 0.0, 0.1), [[0], [1], [2]])
        space.UpdatePipeline()
        times.UpdatePipeline()
        filt = simple.Reconstruction(Input=[space, times])
        filt.UpdatePipelineInformation()
        set_space_time(filt, [0], time=1)
        filt.UpdatePipelineInformation()
        check_same(list(filt.TimestepValues), expected, what + ": time steps", 1e-6)
        set_space_time(filt, [0])
        filt.UpdatePipelineInformation()
        kt.equal(list(filt.TimestepValues), [], what + ": no time steps once time is cleared")


def check_follows_the_raw_reader():
    raw = simple.KORVAReader(FileName=os.path.join(data, "heat_h5.korva"), DoReconstruction=0)
    raw.UpdatePipelineInformation()
    labels = raw.GetPropertyValue("VisualizationSpaceInfo")[0::2]
    filt = simple.Reconstruction(Input=raw)
    with kt.captured_messages() as texts:
        filt.UpdatePipeline()
    if "tick the KORVA dims" not in texts[0]:
        raise AssertionError("no advice for a raw reader without KORVA dims: %s" % texts[0])

    def described():
        filt.UpdatePipelineInformation()
        # A one-element property reads as its value: go through the elements.
        values = [list(filt.GetProperty(name)) for name in (
            "KORVADimsNameDataInfo", "KORVADimsUnitDataInfo", "VisualizationSpaceInfo",
            "KORVADimsMinRangeDataInfo")]
        values[2] = values[2][0::2]
        return values

    # The raw reader is never updated by hand: the filter describes what it hands over.
    cases = (([0, 2], ["x", "y", "k"], ["m", "m", "W/m/K"],
              ["Partition 0 ( x,y ) ", "Partition 1 ( k ) "]),
             ([0, 1, 2], ["x", "y", "t", "k"], ["m", "m", "s", "W/m/K"],
              ["Partition 0 ( x,y ) ", "Partition 1 ( t ) ", "Partition 2 ( k ) "]),
             ([1], ["t"], ["s"], ["Partition 0 ( t ) "]))
    for ticked, names, units, listed in cases:
        raw.SetPropertyWithName("VisualizationSpaceStatus", [labels[d] for d in ticked])
        got_names, got_units, got_listed, lows = described()
        if ticked == [1]:
            kt.equal(len(filt.TimestepValues), 0, "time gone with the KORVA dims it was among")
        kt.equal(got_names, names, "names with %s ticked" % ticked)
        kt.equal(got_units, units, "units with %s ticked" % ticked)
        kt.equal(got_listed, listed, "list with %s ticked" % ticked)
        kt.equal(len(lows), len(names), "ranges beside the names with %s ticked" % ticked)
        if ticked == [0, 1, 2]:
            set_space_time(filt, [0], time=1)
            filt.UpdatePipelineInformation()
            kt.equal(len(filt.TimestepValues), 21, "time steps of t")


def check_mode_gaps_and_array_types_give_the_exact_sums():
    """The filter on the raw grids of the reader's cases with a mode gap and with float, double
    and int32 mode arrays side by side: every field equals the exact sum of the stored factors,
    in double precision."""
    with open(os.path.join(data, "reconstruction_cases.json")) as stream:
        cases = {c["name"]: c for c in json.load(stream)}
    for name in ("mode_gap", "mode_gap_expanded", "float_space_double_parameters_h5",
                 "int32_beside_float_and_double"):
        case = cases[name]
        raw, filt = raw_and_filter(case["file"])
        set_space_time(filt, case["space"])
        positions = [0.0] * len(filt.GetPropertyValue("KORVADimsNameDataInfo"))
        for d, values in case["positions"].items():  # one coordinate per KORVA dim here
            positions[int(d)] = values[0]
        filt.SetPropertyWithName("KORVADimsPosDataInfo", positions)
        filt.UseInterpolation = 0
        filt.ExpandFields = int(case.get("expand", False))
        with kt.captured_messages() as texts:
            filt.UpdatePipeline()
        output = servermanager.Fetch(filt, 0)
        for field, expected in case["fields"].items():
            what = "%s %s" % (name, field)
            attributes = output.GetPointData() if expected["center"] == "Node" else \
                output.GetCellData()
            array = attributes.GetArray(field)
            if array is None or not array.IsA("vtkDoubleArray"):
                raise AssertionError("%s: no double array (%r)" % (what, array))
            check_same([array.GetComponent(t, 0) for t in range(array.GetNumberOfTuples())],
                       [v[0] for v in expected["values"]], what, 1e-11)
        for warning in case.get("warnings", []):
            kt.equal(texts[0].count(warning), 1, "%s: %r once in %s" % (name, warning, texts[0]))


checks = kt.Checks()
for check in (check_same_fields_as_the_reader, check_unticked_modes_like_the_reader,
              check_modes_only_where_every_dim_has_them,
              check_curvilinear_space_like_the_reader, check_time_steps_one_per_point,
              check_follows_the_raw_reader,
              check_mode_gaps_and_array_types_give_the_exact_sums):
    checks.run(check)
checks.finish()
