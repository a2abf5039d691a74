"""The pipeline filters "AnnotateFieldData", "GlobalToPoint" and "AddZeros" on the reader's
outputs, ParaView's own filters and small programmable inputs.

Usage: pvpython PipelineFilters.py PLUGIN DATA_DIR [--server HOST:PORT]
With a server, only the checks whose answers combine the pieces of several processes run (the
others read the pipeline's messages in-process).
"""
import builtins
import os
import sys

from paraview import servermanager, simple

import korvatesting as kt

args = kt.start()
data = args.data

captured_messages = kt.captured_messages


def heat_reader(time=None, fixed=(50.0, 11.0)):
    """The heat sample reconstructed on its x, y plate; t and k fixed unless t is the time."""
    reader = simple.KORVAReader(FileName=os.path.join(data, "heat_xml.korva"))
    reader.UpdatePipelineInformation()
    labels = reader.GetPropertyValue("VisualizationSpaceInfo")[0::2]
    reader.SetPropertyWithName("VisualizationSpaceStatus", [labels[0]])
    reader.SetPropertyWithName("VisualizationTimeStatus", [labels[1]] if time is not None else [])
    reader.SetPropertyWithName("KORVADimsPosDataInfo", [0.0, 0.0] + list(fixed))
    reader.UpdatePipelineInformation()
    reader.UpdatePipeline(time) if time is not None else reader.UpdatePipeline()
    return reader


def fixed_values_used(reader):
    reader.UpdatePropertyInformation()
    used = reader.GetPropertyValue("FixedDimensionsUsed")
    return used[2], used[3]  # t, k after the two plate coordinates


def annotation(proxy, time=None):
    proxy.UpdatePipeline(time) if time is not None else proxy.UpdatePipeline()
    table = servermanager.Fetch(proxy, 0)
    kt.equal(table.GetNumberOfColumns(), 1, "one column")
    column = table.GetColumnByName("Text")
    if column is None or column.GetNumberOfValues() != 1:
        raise AssertionError("no one-value column Text")
    return column.GetValue(0)


# Accepted formats with the arguments they take: v the value, u the unit.
ACCEPTED_FORMATS = [
    ("%f %s", "vu"),
    ("%.3f %s", "vu"),
    ("%+12.4e [%s]", "vu"),
    ("%-8G|%-6s|", "vu"),
    ("100%% of %g", "v"),
    ("in %s", "u"),
    ("no conversion", ""),
]
# Formats that must never reach printf: each falls back to "%f %s".
REFUSED_FORMATS = ["%s%s%n", "%n", "%d", "%*f", "%s %f", "%f %f", "%lf %s", "%Lf", "%p",
                   "%f %s %s", "%.*f", "%1000000000f", "%0s", "trailing %", "%c", "%x %s"]


def expected_line(name, fmt, kinds, value, unit):
    arguments = tuple(value if k == "v" else unit for k in kinds)
    return "%s: %s \n" % (name, fmt % arguments if arguments else fmt)


def check_annotation_of_fixed_coordinates():
    """Two fixed coordinates, then every accepted and refused format."""
    reader = heat_reader()
    t, k = fixed_values_used(reader)
    annotate = simple.AnnotateFixedDimensionData(Input=reader)
    for fmt, kinds in ACCEPTED_FORMATS + [(f, None) for f in REFUSED_FORMATS]:
        annotate.Format = fmt
        if kinds is None:
            fmt, kinds = "%f %s", "vu"
        expected = expected_line("t", fmt, kinds, t, "s") + expected_line("k", fmt, kinds, k, "W/m/K")
        kt.equal(annotation(annotate), expected, "format %r" % annotate.Format)
    # The output port is declared as text: a render view shows it as a text annotation.
    representation = simple.Show(annotate, simple.CreateRenderView())
    kt.equal(representation.GetXMLName(), "TextSourceRepresentation", "representation")


def check_annotation_follows_time():
    """The time array carries a unit too; the annotation is valid whatever the time."""
    reader = heat_reader(time=0.0)
    annotate = simple.AnnotateFixedDimensionData(Input=reader)
    annotate.UpdatePipeline(0.0)
    time_range = annotate.GetDataInformation().DataInformation.GetTimeRange()
    kt.equal(list(time_range), [-1e+299, 1e+299], "time range")
    for time in reader.TimestepValues[3:5]:
        k = fixed_values_used(reader)[1]
        kt.equal(annotation(annotate, time), expected_line("k", "%f %s", "vu", k, "W/m/K")
                 + expected_line("t", "%f %s", "vu", time, "s"), "at time %g" % time)


def check_annotation_without_values():
    """A three-component array with a unit, masks only, and no input at all."""
    reader = heat_reader()
    t, k = fixed_values_used(reader)
    widen = simple.ProgrammableFilter(Input=reader, Script="""
source = inputs[0].VTKObject.GetFieldData().GetArray("t")
wide = source.NewInstance()
wide.SetName("wide")
wide.SetNumberOfComponents(3)
wide.InsertNextTuple3(1.0, 2.0, 3.0)
wide.GetInformation().Copy(source.GetInformation(), 0)
self.GetOutput().GetFieldData().AddArray(wide)
""")
    kt.equal(annotation(simple.AnnotateFixedDimensionData(Input=widen)),
             expected_line("t", "%f %s", "vu", t, "s")
             + expected_line("k", "%f %s", "vu", k, "W/m/K") + " \n", "three components")
    masks = simple.PassArrays(Input=reader, PointDataArrays=[], CellDataArrays=[],
                              FieldDataArrays=["vtkValidPointMask", "vtkValidCellMask"])
    kt.equal(annotation(simple.AnnotateFixedDimensionData(Input=masks)), "(no field data)\n",
             "masks only")
    simple.SetActiveSource(None)  # or the new filter takes the active source as its input
    kt.equal(annotation(simple.AnnotateFixedDimensionData()), "Nothing(no field data)\n",
             "no input")


GLOBAL_VALUES_SCRIPT = """
from vtkmodules.vtkCommonCore import vtkDoubleArray, vtkStringArray
out = self.GetOutput()
out.SetDimensions(3, 2, 11)
field = vtkDoubleArray()
field.SetName("f")
for k in range(11):
    for j in range(2):
        for i in range(3):
            field.InsertNextValue(i + 2.0 * j + 3.0 * k)
out.GetPointData().AddArray(field)
for name, values in %s:
    array = vtkDoubleArray()
    array.SetName(name)
    for v in values:
        array.InsertNextValue(v)
    out.GetFieldData().AddArray(array)
label = vtkStringArray()
label.SetName("label")
label.InsertNextValue("run")
out.GetFieldData().AddArray(label)
"""


def global_values(values):
    """An image over [0, 2] x [0, 1] x [0, 10] with f = x + 2y + 3z and one-value globals."""
    source = simple.ProgrammableSource(OutputDataSetType="vtkImageData",
                                       Script=GLOBAL_VALUES_SCRIPT % (values,))
    source.ScriptRequestInformation = "self.GetExecutive().GetOutputInformation(0).Set(" \
        "self.GetExecutive().WHOLE_EXTENT(), 0, 2, 0, 1, 0, 10)"
    return source


def point_of(proxy):
    proxy.UpdatePipeline()
    output = servermanager.Fetch(proxy, 0)
    names = {output.GetPointData().GetArrayName(i)
             for i in range(output.GetPointData().GetNumberOfArrays())}
    return output, names


def check_global_to_point():
    """Columns by name, 2-D, kept columns, probing inside and outside."""
    globals_ = [("Amp", [1.2]), ("DX", [0.3]), ("T", [5.0]), ("Far", [50.0])]
    source = global_values(globals_)
    # (columns, 2-D, keep, point, probed inside)
    cases = [
        (("Amp", "DX", "T"), 0, 0, (1.2, 0.3, 5.0), True),
        (("Amp", "DX", "T"), 0, 1, (1.2, 0.3, 5.0), True),
        (("Amp", "DX", ""), 1, 0, (1.2, 0.3, 0.0), True),
        (("Amp", "DX", "T"), 1, 0, (1.2, 0.3, 0.0), True),
        (("Amp", "DX", "Far"), 0, 0, (1.2, 0.3, 50.0), False),
    ]
    for columns, flat, keep, point, inside in cases:
        what = "%s 2D=%d keep=%d" % (columns, flat, keep)
        to_point = simple.GlobalDataToPoint(Input=source)
        for prop, column in zip(("X Pos", "Y Pos", "Z Pos"), columns):
            to_point.SetPropertyWithName(prop, column)
        to_point.SetPropertyWithName("Create2DPoints", flat)
        to_point.SetPropertyWithName("KeepAllDataArrays", keep)
        output, names = point_of(to_point)
        kt.equal((output.GetNumberOfPoints(), output.GetNumberOfCells()), (1, 1), what)
        kt.equal(output.GetCellType(0), 1, what + " vertex")
        for a in range(3):
            kt.close(output.GetPoint(0)[a], point[a], 1e-12, what)
        coordinates = {c for c in columns[:2 if flat else 3]}
        others = {name for name, _ in globals_} - coordinates | {"label"}
        expected = others | (coordinates if keep else set()) | ({"f"} if inside else set())
        kt.equal(names, expected, what + " point arrays")
        if inside:
            kt.close(output.GetPointData().GetArray("f").GetValue(0),
                     point[0] + 2 * point[1] + 3 * point[2], 1e-9, what + " probed f")
        simple.Delete(to_point)


def check_global_to_point_failures():
    """Missing, non-numeric or empty coordinate arrays fail; no field data is no point."""
    source = global_values([("Amp", [1.2]), ("DX", [0.3]), ("Empty", [])])
    missing = "Failed to locate  the columns to use for the point coordinates"
    for columns, flat, message in ((("Amp", "DX", ""), 0, missing),
                                   (("Amp", "label", "DX"), 0, missing),
                                   (("Amp", "Nope", ""), 1, missing),
                                   (("Empty", "DX", ""), 1, "has no component 0")):
        to_point = simple.GlobalDataToPoint(Input=source)
        for prop, column in zip(("X Pos", "Y Pos", "Z Pos"), columns):
            to_point.SetPropertyWithName(prop, column)
        to_point.SetPropertyWithName("Create2DPoints", flat)
        with captured_messages() as messages:
            output, _ = point_of(to_point)
        kt.equal(output.GetNumberOfPoints(), 0, "%s: no point" % (columns,))
        if "ERROR" not in messages[0] or message not in messages[0]:
            raise AssertionError("%s: error %r not reported: %r" % (columns, message, messages[0]))
        simple.Delete(to_point)
    plain = simple.ProgrammableSource(OutputDataSetType="vtkImageData",
                                      Script="self.GetOutput().SetDimensions(2, 2, 1)")
    to_point = simple.GlobalDataToPoint(Input=plain)
    with captured_messages() as messages:
        output, _ = point_of(to_point)
    kt.equal(output.GetNumberOfPoints(), 0, "no field data: empty output")
    kt.equal(messages[0], "", "no field data: no message")


POINTS_WITHOUT_CELLS_SCRIPT = """
from vtkmodules.vtkCommonCore import vtkDoubleArray, vtkPoints
out = self.GetOutput()
points = vtkPoints()
field = vtkDoubleArray()
field.SetName("f")
for i in range(%d):
    points.InsertNextPoint(1.25, 0.5 + i, 5.0)
    field.InsertNextValue(7.0)
out.SetPoints(points)
out.GetPointData().AddArray(field)
for name, value in (("Amp", 1.25), ("DX", 0.5), ("T", 5.0), ("Far", 50.0)):
    array = vtkDoubleArray()
    array.SetName(name)
    array.InsertNextValue(value)
    out.GetFieldData().AddArray(array)
"""


def check_global_to_point_without_cells():
    """Point sets with no cells, or no points either, give the point and the values, unprobed.
    The point lies on the first input point, inside the input's bounds."""
    for kind in ("vtkPolyData", "vtkUnstructuredGrid"):
        for count in (3, 0):
            what = "%s of %d points, no cells" % (kind, count)
            source = simple.ProgrammableSource(OutputDataSetType=kind,
                                               Script=POINTS_WITHOUT_CELLS_SCRIPT % count)
            to_point = simple.GlobalDataToPoint(Input=source)
            for prop, column in zip(("X Pos", "Y Pos", "Z Pos"), ("Amp", "DX", "T")):
                to_point.SetPropertyWithName(prop, column)
            with captured_messages() as messages:
                output, names = point_of(to_point)
            kt.equal(messages[0], "", what + ": no message")
            kt.equal((output.GetNumberOfPoints(), output.GetNumberOfCells()), (1, 1), what)
            for a, value in enumerate((1.25, 0.5, 5.0)):
                kt.close(output.GetPoint(0)[a], value, 0.0, what)
            kt.equal(names, {"Far"}, what + ": point arrays")
            simple.Delete(to_point)
            simple.Delete(source)


def check_global_to_point_on_reader():
    """The fixed coordinates of a reconstruction as a point, far from the plate it came from."""
    reader = heat_reader()
    t, k = fixed_values_used(reader)
    to_point = simple.GlobalDataToPoint(Input=reader)
    # The column choices are the numeric one-component field-data arrays, masks and titles aside.
    domain = to_point.GetProperty("X Pos").GetDomain("array_list")
    kt.equal(sorted(domain.GetString(i) for i in range(domain.GetNumberOfStrings())), ["k", "t"],
             "columns offered")
    to_point.SetPropertyWithName("X Pos", "t")
    to_point.SetPropertyWithName("Y Pos", "k")
    to_point.SetPropertyWithName("Create2DPoints", 1)
    output, names = point_of(to_point)
    kt.equal(output.GetNumberOfPoints(), 1, "one point")
    for a, value in enumerate((t, k, 0.0)):
        kt.close(output.GetPoint(0)[a], value, 1e-12, "coordinate %d" % a)
    if "T" in names or "t" in names or "vtkValidPointMask" not in names:
        raise AssertionError("point arrays: %s" % sorted(names))


PROBE_AT_SCRIPT = """
out = self.GetOutput()
out.ShallowCopy(self.GetInput())
from vtkmodules.vtkCommonCore import vtkDoubleArray
for name, value in (("px", %r), ("py", %r)):
    array = vtkDoubleArray()
    array.SetName(name)
    array.InsertNextValue(value)
    out.GetFieldData().AddArray(array)
"""


def check_global_to_point_probes_the_whole_data_set():
    """A point inside the plate, probed: one point in all, on the first process, with the
    values ParaView's own Probe Location finds there, whichever process holds that place."""
    for where in ((0.15, 0.03), (0.02, 0.09)):
        at = simple.ProgrammableFilter(Input=heat_reader(), Script=PROBE_AT_SCRIPT % where,
                                       CopyArrays=0)
        to_point = simple.GlobalDataToPoint(Input=at)
        to_point.SetPropertyWithName("X Pos", "px")
        to_point.SetPropertyWithName("Y Pos", "py")
        to_point.SetPropertyWithName("Create2DPoints", 1)
        to_point.UpdatePipeline()
        pieces = kt.pieces(to_point)
        kt.equal([piece.GetNumberOfPoints() for piece in pieces], [1] + [0] * (kt.ranks() - 1),
                 "%s: points per process" % (where,))
        probe = simple.ProbeLocation(Input=at, ProbeType="Fixed Radius Point Source")
        probe.ProbeType.Center = [where[0], where[1], 0.0]
        probe.UpdatePipeline()
        expected = servermanager.Fetch(probe).GetPointData()
        point = pieces[0].GetPointData()
        for name in ("T", "flux"):
            kt.equal(point.GetArray(name) is not None, True, "%s: %s probed" % (where, name))
            kt.close(point.GetArray(name).GetValue(0), expected.GetArray(name).GetValue(0),
                     1e-6 * builtins.max(1.0, builtins.abs(expected.GetArray(name).GetValue(0))),
                     "%s: %s" % (where, name))


ADD_ZEROS_SCRIPT = """
from vtkmodules.vtkCommonCore import vtkDoubleArray
out = self.GetOutput()
out.SetDimensions(3, 2, 1)
def add(data, name, components, count, offset):
    array = vtkDoubleArray()
    array.SetName(name)
    array.SetNumberOfComponents(components)
    for i in range(count * components):
        array.InsertNextValue(offset + i)
    data.AddArray(array)
    return array
for name, components, offset in %s:
    add(out.GetPointData(), name, components, 6, offset)
out.GetPointData().SetActiveScalars("T")
out.GetPointData().SetActiveVectors("U")
add(out.GetCellData(), "C", 1, 2, 7.0)
"""


def add_zeros_source(point_arrays):
    source = simple.ProgrammableSource(OutputDataSetType="vtkImageData",
                                       Script=ADD_ZEROS_SCRIPT % (point_arrays,))
    source.ScriptRequestInformation = "self.GetExecutive().GetOutputInformation(0).Set(" \
        "self.GetExecutive().WHOLE_EXTENT(), 0, 2, 0, 1, 0, 0)"
    source.UpdatePipeline()
    return source


def listed(proxy, info):
    proxy.UpdatePipelineInformation()
    values = proxy.GetPropertyValue(info)
    return dict(zip(values[0::2], values[1::2]))


def values_of(array):
    return [array.GetComponent(t, c) for t in range(array.GetNumberOfTuples())
            for c in range(array.GetNumberOfComponents())]


def check_add_zeros_renames_selected():
    """T becomes T_0 and stays the active scalars; U, unselected, keeps its name and role;
    VTK's own arrays are neither listed nor renamed, even when a state file selects them."""
    source = add_zeros_source([("T", 1, 0.0), ("U", 3, 10.0), ("vtkGhostType", 1, 0.0),
                               ("vtkValidPointMask", 1, 1.0)])
    zeros = simple.AddZeros(Input=source)
    kt.equal(listed(zeros, "PointArrayInfo"), {"T": "1", "U": "1"}, "point arrays listed")
    kt.equal(listed(zeros, "CellArrayInfo"), {"C": "1"}, "cell arrays listed")
    zeros.SetPropertyWithName("PointArrayStatus", ["T", "vtkGhostType", "vtkValidPointMask"])
    zeros.UpdatePipeline()
    output = servermanager.Fetch(zeros, 0)
    original = servermanager.Fetch(source, 0)
    points = output.GetPointData()
    kt.equal(sorted(points.GetArrayName(i) for i in range(points.GetNumberOfArrays())),
             ["T_0", "U", "vtkGhostType", "vtkValidPointMask"], "point arrays")
    kt.equal(points.GetScalars().GetName(), "T_0", "active scalars")
    kt.equal(points.GetVectors().GetName(), "U", "active vectors")
    kt.equal(values_of(points.GetArray("T_0")), values_of(original.GetPointData().GetArray("T")),
             "T_0 values")
    kt.equal(output.GetCellData().GetArrayName(0), "C_0", "cell array")
    kt.equal(output.GetDimensions(), original.GetDimensions(), "structure")


def check_add_zeros_names_that_meet():
    """T beside an existing T_0: nothing may be overwritten."""
    source = add_zeros_source([("T", 1, 0.0), ("T_0", 1, 100.0), ("U", 3, 10.0)])
    original = servermanager.Fetch(source, 0).GetPointData()
    zeros = simple.AddZeros(Input=source)
    listed(zeros, "PointArrayInfo")
    for selected, expected, warned in (
            (["T", "T_0"], {"T_0": "T", "T_0_0": "T_0", "U": "U"}, False),
            (["T"], {"T": "T", "T_0": "T_0", "U": "U"}, True)):
        zeros.SetPropertyWithName("PointArrayStatus", selected)
        with captured_messages() as messages:
            zeros.UpdatePipeline()
        kt.equal("warning" in messages[0].lower(), warned, "warning with %s selected" % selected)
        points = servermanager.Fetch(zeros, 0).GetPointData()
        names = {points.GetArrayName(i) for i in range(points.GetNumberOfArrays())}
        kt.equal(names, set(expected), "names with %s selected" % selected)
        for name, source_name in expected.items():
            kt.equal(values_of(points.GetArray(name)),
                     values_of(original.GetArray(source_name)), "%s from %s" % (name, source_name))


def check_add_zeros_on_multiblock():
    """Leaves of a multiblock list each name once; the input's leaves keep their names."""
    first = add_zeros_source([("T", 1, 0.0), ("U", 3, 10.0)])
    second = add_zeros_source([("T", 1, 5.0), ("V", 1, 1.0), ("U", 3, 10.0)])
    group = simple.GroupDatasets(Input=[first, second])
    group.UpdatePipeline()
    zeros = simple.AddZeros(Input=group)
    kt.equal(listed(zeros, "PointArrayInfo"), {"T": "1", "U": "1", "V": "1"}, "listed once")
    zeros.SetPropertyWithName("PointArrayStatus", ["T", "V"])
    zeros.UpdatePipeline()
    output = servermanager.Fetch(zeros, 0)
    kt.equal(output.GetNumberOfBlocks(), 2, "blocks")
    for b, expected in enumerate((["T_0", "U"], ["T_0", "U", "V_0"])):
        points = output.GetBlock(b).GetPointData()
        kt.equal(sorted(points.GetArrayName(i) for i in range(points.GetNumberOfArrays())),
                 expected, "block %d" % b)
        kt.equal(points.GetScalars().GetName(), "T_0", "block %d scalars" % b)
    kept = servermanager.Fetch(group, 0).GetBlock(0).GetPointData()
    kt.equal(kept.GetArray("T") is not None, True, "input leaf untouched")


def check_add_zeros_lists_new_arrays():
    """An array that appears later upstream is listed, enabled, at the next information pass."""
    source = add_zeros_source([("T", 1, 0.0), ("U", 3, 10.0)])
    zeros = simple.AddZeros(Input=source)
    listed(zeros, "PointArrayInfo")
    zeros.SetPropertyWithName("PointArrayStatus", ["U"])
    zeros.UpdatePipeline()
    source.Script = ADD_ZEROS_SCRIPT % ([("T", 1, 0.0), ("U", 3, 10.0), ("W", 1, 3.0)],)
    source.UpdatePipeline()
    kt.equal(listed(zeros, "PointArrayInfo"), {"T": "0", "U": "1", "W": "1"}, "W listed enabled")


def check_add_zeros_on_reader():
    """The reader's reconstructed T and flux become mode 0 with the same values."""
    reader = heat_reader()
    zeros = simple.AddZeros(Input=reader)
    listed(zeros, "PointArrayInfo")
    zeros.UpdatePipeline()
    output = servermanager.Fetch(zeros, 0)
    original = servermanager.Fetch(reader, 0)
    for attributes, name in (("GetPointData", "T"), ("GetCellData", "flux")):
        renamed = getattr(output, attributes)().GetArray(name + "_0")
        if renamed is None or getattr(output, attributes)().GetArray(name) is not None:
            raise AssertionError("%s not renamed" % name)
        expected = values_of(getattr(original, attributes)().GetArray(name))
        for a, b in zip(values_of(renamed), expected):
            kt.close(a, b, 1e-12 * builtins.max(1.0, builtins.abs(b)), name)
    kt.equal(output.GetFieldData().GetNumberOfArrays(),
             original.GetFieldData().GetNumberOfArrays(), "field data passed")


checks = kt.Checks()
parallel_checks = (check_global_to_point_probes_the_whole_data_set,)
in_process_checks = (
    check_annotation_of_fixed_coordinates, check_annotation_follows_time,
    check_annotation_without_values, check_global_to_point,
    check_global_to_point_failures, check_global_to_point_without_cells,
    check_global_to_point_on_reader,
    check_add_zeros_renames_selected, check_add_zeros_names_that_meet,
    check_add_zeros_on_multiblock, check_add_zeros_lists_new_arrays,
    check_add_zeros_on_reader)
for check in parallel_checks + (() if args.server else in_process_checks):
    checks.run(check)
checks.finish()
