"""The "TransformFilterWithAxis" proxy on the reader's outputs, against ParaView's own Transform.

Usage: pvpython TransformWithAxis.py PLUGIN DATA_DIR [--server HOST:PORT]
"""
import math
import os
import sys

from paraview import servermanager, simple

import korvatesting as kt

args = kt.start()
data = args.data

AXIS_ARRAYS = ["AxisBaseFor%s", "LabelRangeFor%s", "LinearTransformFor%s"]


def reader(name="heat_xml.korva", partitions=None):
    """The reconstruction on the first KORVA dim, or the raw meshes of the given partitions."""
    proxy = simple.KORVAReader(FileName=os.path.join(data, name))
    proxy.UpdatePipelineInformation()
    labels = proxy.GetPropertyValue("VisualizationSpaceInfo")[0::2]
    if partitions is not None:
        proxy.DoReconstruction = 0
    proxy.SetPropertyWithName("VisualizationSpaceStatus",
                              [labels[p] for p in (partitions or [0])])
    return proxy


def fetch(proxy):
    proxy.UpdatePipeline()
    return servermanager.Fetch(proxy, 0)


def values(fd, name):
    array = fd.GetAbstractArray(name)
    if array is None:
        raise AssertionError("no field-data array %s" % name)
    return [array.GetVariantValue(k).ToDouble() if array.IsNumeric()
            else array.GetValue(k) for k in range(array.GetNumberOfValues())]


def close_all(actual, expected, what, tolerance=1e-6):
    kt.equal(len(actual), len(expected), what + " size")
    for a, b in zip(actual, expected):
        kt.close(a, b, tolerance, what)


def names(fd):
    return sorted(fd.GetAbstractArray(i).GetName() for i in range(fd.GetNumberOfArrays()))


def check_same_geometry(actual, expected, what):
    """Points and the point and cell vectors and normals, as ParaView's own Transform gives them."""
    kt.equal(actual.GetClassName(), expected.GetClassName(), what + " class")
    kt.equal(actual.GetNumberOfPoints(), expected.GetNumberOfPoints(), what + " points")
    for i in range(actual.GetNumberOfPoints()):
        close_all(actual.GetPoint(i), expected.GetPoint(i), what + " point")
    for attributes in ("GetPointData", "GetCellData"):
        ours, theirs = getattr(actual, attributes)(), getattr(expected, attributes)()
        for kind in ("GetVectors", "GetNormals"):
            mine, stock = getattr(ours, kind)(), getattr(theirs, kind)()
            if (mine is None) != (stock is None):
                raise AssertionError("%s: %s %s %r vs %r" % (what, attributes, kind, mine, stock))
            if mine is not None:
                kt.equal(mine.GetName(), stock.GetName(), what + " name")
                close_all([mine.GetComponent(t, k) for t in range(mine.GetNumberOfTuples())
                           for k in range(3)],
                          [stock.GetComponent(t, k) for t in range(stock.GetNumberOfTuples())
                           for k in range(3)], "%s %s %s" % (what, attributes, kind), 1e-5)


def with_vectors(source):
    """Point normals, point vectors and cell vectors, made by ParaView's calculators."""
    normals = simple.Calculator(Input=source, Function="iHat+jHat", ResultArrayName="N",
                                ResultNormals=1)
    vectors = simple.Calculator(Input=normals, Function="coords", ResultArrayName="V")
    return simple.Calculator(Input=vectors, AttributeType="Cell Data", Function="2*kHat+iHat",
                             ResultArrayName="C")


def rotated_about_z(source, degrees):
    """The filter and ParaView's own Transform on source, both rotating it about z."""
    filt = simple.TransformWithAxis(Input=source)
    stock = simple.Transform(Input=source)
    for proxy in (filt, stock):
        proxy.Transform.Rotate = [0.0, 0.0, degrees]
    return filt, stock


def whole_bounds(source):
    """The bounds of the whole data set, every process's piece, as ParaView gathers them."""
    source.UpdatePipeline()
    return source.GetDataInformation().GetBounds()


def check_rotation_about_z():
    source = with_vectors(reader())
    inp = fetch(source)
    filt, stock = rotated_about_z(source, 90.0)
    out = fetch(filt)
    check_same_geometry(out, fetch(stock), "rotation")
    kt.equal(names(out.GetFieldData()), sorted(names(inp.GetFieldData()) + [
             "OrientedBoundingBox", "LabelRangeActiveFlag"] +
             [n % a for n in AXIS_ARRAYS for a in "XYZ"]),
             "field data: the input's arrays and the axis arrays")
    bounds = whole_bounds(source)
    pieces = kt.pieces(filt)
    kt.equal(sum(1 for piece in pieces if piece.GetNumberOfPoints() > 0) > 1, kt.ranks() > 1,
             "the input is split over the processes")
    # Under MPI every piece describes the axes of the whole data set.
    for rank, piece in enumerate(pieces):
        if piece.GetNumberOfPoints() == 0:
            continue
        fd, what = piece.GetFieldData(), " of piece %d" % rank
        close_all(values(fd, "AxisBaseForX"), [0, 1, 0], "AxisBaseForX" + what)
        close_all(values(fd, "AxisBaseForY"), [-1, 0, 0], "AxisBaseForY" + what)
        close_all(values(fd, "AxisBaseForZ"), [0, 0, 1], "AxisBaseForZ" + what)
        # In the rotated basis the box is the input's bounds again.
        close_all(values(fd, "OrientedBoundingBox"), bounds, "OrientedBoundingBox" + what)
        kt.equal(values(fd, "LabelRangeActiveFlag"), [1, 1, 1], "LabelRangeActiveFlag" + what)
        for k, axis in enumerate("XYZ"):
            low, high = bounds[2 * k], bounds[2 * k + 1]
            close_all(values(fd, "LabelRangeFor" + axis), [low, high],
                      "LabelRangeFor" + axis + what)
            close_all(values(fd, "LinearTransformFor" + axis), [high - low, (high + low) / 2],
                      "LinearTransformFor" + axis + what)
    # Only the transform proxy changes: the filter runs again through its modification time.
    filt.Transform.Rotate = [0.0, 0.0, 180.0]
    stock.Transform.Rotate = [0.0, 0.0, 180.0]
    out = fetch(filt)
    check_same_geometry(out, fetch(stock), "second rotation")
    close_all(values(out.GetFieldData(), "AxisBaseForX"), [-1, 0, 0], "AxisBaseForX at 180")


def check_axis_arrays_of_the_input_are_kept():
    # Two quarter turns in a row: the second filter starts from the first one's arrays.
    source = reader()
    inp = fetch(source)
    first = simple.TransformWithAxis(Input=source)
    first.Transform.Rotate = [0.0, 0.0, 90.0]
    second = simple.TransformWithAxis(Input=first)
    second.Transform.Rotate = [0.0, 0.0, 90.0]
    second.Transform.Scale = [2.0, 1.0, 1.0]
    fd, bounds = fetch(second).GetFieldData(), whole_bounds(source)
    close_all(values(fd, "LabelRangeForX"), bounds[0:2], "LabelRangeForX of the first input")
    close_all(values(fd, "LinearTransformForX"), [bounds[1] - bounds[0],
              (bounds[1] + bounds[0]) / 2], "LinearTransformForX of the first input")
    # Normals follow the inverse transpose: (0, 1, 0) scaled by 1/2 in X, turned, normalised.
    close_all(values(fd, "AxisBaseForX"), [-1, 0, 0], "AxisBaseForX after two turns")
    close_all(values(fd, "AxisBaseForY"), [0, -1, 0], "AxisBaseForY after two turns")


def check_switches_and_titles():
    # The raw mesh carries "AxisTitleForX"/"AxisTitleForY" with the coordinate names and units.
    source = reader(partitions=[0])
    inp = fetch(source).GetFieldData()
    for titles, on_axes, expected_new in (
            ({}, 0, []),
            ({"TitleY": "Height", "UnitY": "mm"}, 0, []),
            ({"TitleZ": "Depth"}, 1, ["AxisTitleForZ", "OrientedBoundingBox",
                                      "LabelRangeActiveFlag"]
             + [n % a for n in AXIS_ARRAYS for a in "XYZ"])):
        filt = simple.TransformWithAxis(Input=source, OnAxesAlso=on_axes, **titles)
        filt.Transform.Translate = [1.0, 2.0, 3.0]
        fd = fetch(filt).GetFieldData()
        what = "titles %s, OnAxesAlso %d" % (titles, on_axes)
        kt.equal(names(fd), sorted(names(inp) + expected_new), what + ": arrays")
        kt.equal(values(fd, "AxisTitleForX"), values(inp, "AxisTitleForX"), what + ": X kept")
        if "TitleY" in titles:
            kt.equal(values(fd, "AxisTitleForY"), ["Height"], what + ": Y replaced")
            unit = [fd.GetAbstractArray("AxisTitleForY").GetInformation().Get(key)
                    for key in information_keys(fd.GetAbstractArray("AxisTitleForY"))
                    if key.GetName() == "UNIT"]
            kt.equal(unit, ["mm"], what + ": unit key")
        simple.Delete(filt)


def information_keys(array):
    from vtkmodules.vtkCommonCore import vtkInformationIterator
    iterator = vtkInformationIterator()
    iterator.SetInformationWeak(array.GetInformation())
    iterator.InitTraversal()
    keys = []
    while not iterator.IsDoneWithTraversal():
        keys.append(iterator.GetCurrentKey())
        iterator.GoToNextItem()
    return keys


def check_flat_z_keeps_a_z_basis():
    filt = simple.TransformWithAxis(Input=reader())
    filt.Transform.Scale = [1.0, 1.0, 0.0]
    fd = fetch(filt).GetFieldData()
    x, y, z = (values(fd, "AxisBaseFor" + a) for a in "XYZ")
    cross = [x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]]
    if math.sqrt(sum(c * c for c in z)) == 0.0:
        raise AssertionError("AxisBaseForZ is zero")
    close_all(z, cross, "AxisBaseForZ is the cross product of the other two")


def check_structured_inputs_give_structured_grids():
    # Partitions of mixed.korva: 2 a rectilinear grid, 3 a uniform grid.
    for partition in (2, 3):
        source = reader("mixed.korva", [partition])
        inp = fetch(source)
        filt, stock = rotated_about_z(source, 30.0)
        out = fetch(filt)
        what = "%s input" % inp.GetClassName()
        kt.equal(out.GetClassName(), "vtkStructuredGrid", what)
        expected = fetch(stock)
        check_same_geometry(out, expected, what)
        # ParaView's Transform passes the field data as it is: under MPI, fetching an image
        # piece itself comes back empty.
        kt.equal(values(out.GetFieldData(), "AxisTitleForX"),
                 values(expected.GetFieldData(), "AxisTitleForX"), what + ": titles pass")
        simple.Delete(filt)
        simple.Delete(stock)


checks = kt.Checks()
checks.run(check_rotation_about_z)
checks.run(check_axis_arrays_of_the_input_are_kept)
checks.run(check_switches_and_titles)
checks.run(check_flat_z_keeps_a_z_basis)
checks.run(check_structured_inputs_give_structured_grids)
checks.finish()
