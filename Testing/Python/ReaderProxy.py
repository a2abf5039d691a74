"""The KORVAReader proxy driven through the server manager, built-in or against a pvserver.

Usage: pvpython ReaderProxy.py PLUGIN DATA_DIR [--server HOST:PORT] [--scratch DIR]
"""
import argparse
import json
import math
import os
import re
import sys

import numpy as np
from paraview import servermanager, simple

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
label = "server" if args.server else "builtin"


def data(name):
    return os.path.join(args.data, name)


def reader_for(name, **properties):
    reader = simple.KORVAReader(FileName=data(name), **properties)
    reader.UpdatePipelineInformation()
    return reader


def space_labels(reader):
    return reader.GetPropertyValue("VisualizationSpaceInfo")[0::2]


# The Output Type that follows the setting of the same name (the property's default).
OUTPUT_TYPE_OF_SETTINGS = "Settings"
# The cases' choices, as the reader's engine numbers them.
OUTPUT_CHOICES = {0: "Fastest exact", 1: "As stored"}


def case_choices(described, case):
    """The property values that set up a case, from a proxy that describes the KORVA dims."""
    # Array-selection properties take the list of the names to switch on.
    labels = space_labels(described)
    time = case.get("time", -1)
    counts = described.GetPropertyValue("KORVADimsDataInfo")
    offsets = [sum(counts[:d]) for d in range(len(counts))]
    fixed = list(described.GetPropertyValue("KORVADimsMinRangeDataInfo"))
    for d, values in case.get("positions", {}).items():
        for l, value in enumerate(values):
            fixed[offsets[int(d)] + l] = value
    return {"VisualizationSpaceStatus": [labels[d] for d in case["space"]],
            "VisualizationTimeStatus": [labels[time]] if time >= 0 else [],
            "KORVADimsPosDataInfo": fixed,
            "UseInterpolation": 1 if case.get("interpolation") else 0,
            "ExpandFields": 1 if case.get("expand") else 0,
            "ComputeDerivatives": 1 if case.get("derivatives") else 0,
            "OutputType": OUTPUT_CHOICES.get(case.get("output_choice"),
                                             case.get("output_choice", OUTPUT_TYPE_OF_SETTINGS))}


def configure(reader, case):
    for name, value in case_choices(reader, case).items():
        reader.SetPropertyWithName(name, value)


def fetch(reader, time=None):
    if time is None:
        reader.UpdatePipeline()
    else:
        reader.UpdatePipeline(time)
    source = reader
    uniform = reader.GetDataInformation().GetDataClassName() == "vtkUniformGrid"
    if uniform:
        # The client-server link cannot carry uniform grids: bring the points over as an
        # unstructured grid, in the same order.
        source = simple.MergeBlocks(Input=reader)
        source.MergePoints = 0
        source.UpdatePipeline(time) if time is not None else source.UpdatePipeline()
    return kt.gather(source, structured=uniform)


def check_defaults():
    reader = reader_for("heat_xml.korva")
    for name, value in (("UseInterpolation", 1), ("ExpandFields", 0),
                        ("ComputeDerivatives", 0), ("ContinuousUpdate", 0),
                        ("DoReconstruction", 1), ("Refresh", 0),
                        ("OutputType", OUTPUT_TYPE_OF_SETTINGS)):
        kt.equal(reader.GetProperty(name)[0], value, name)
    kt.equal(list(reader.Stride), [1, 1, 1], "Stride")
    simple.Delete(reader)


def check_information():
    reader = reader_for("heat_xml.korva")
    meta = json.load(open(data("heat_xml.korva.json")))
    kt.equal(reader.GetPropertyValue("KORVA_Dims"), 3, "KORVA_Dims")
    kt.equal(list(reader.GetPropertyValue("KORVADimsDataInfo")), [2, 1, 1], "KORVADimsDataInfo")
    kt.equal(list(reader.GetPropertyValue("KORVADimsNameDataInfo")), ["x", "y", "t", "k"],
             "names")
    kt.equal(list(reader.GetPropertyValue("KORVADimsUnitDataInfo")), ["m", "m", "s", "W/m/K"],
             "units")
    lows = sum((g["min"] for g in meta["grids"]), [])
    highs = sum((g["max"] for g in meta["grids"]), [])
    for got, want in zip(reader.GetPropertyValue("KORVADimsMinRangeDataInfo"), lows):
        kt.close(got, want, 1e-12, "min")
    for got, want in zip(reader.GetPropertyValue("KORVADimsMaxRangeDataInfo"), highs):
        kt.close(got, want, 1e-12, "max")
    kt.equal(list(reader.GetPropertyValue("FixedDimensionsUsed")), lows, "FixedDimensionsUsed")
    kt.equal(list(reader.GetPropertyValue("PointArrayInfo"))[0::2],
             ["T_%d" % m for m in range(5)], "PointArrayInfo")
    kt.equal(list(reader.GetPropertyValue("CellArrayInfo"))[0::2],
             ["flux_%d" % m for m in range(3)], "CellArrayInfo")
    kt.equal(list(reader.TimestepValues), [], "no time yet")
    configure(reader, {"space": [0], "time": 1, "positions": {"2": [12.0]}})
    reader.UpdatePipelineInformation()
    kt.equal(list(reader.TimestepValues), [10.0 * i for i in range(21)], "TimestepValues")
    fetch(reader, 30.0)
    reader.UpdatePropertyInformation()
    used = reader.GetPropertyValue("FixedDimensionsUsed")
    kt.close(used[3], 11.0, 1e-12, "the k node actually used")
    simple.Delete(reader)


def reconstruction_cases():
    return {case["name"]: case for case in json.load(open(data("reconstruction_cases.json")))}


def check_case_output(source, case, what=""):
    """The fields source reconstructs, against the exact sums of the case."""
    what = case["name"] + what
    output = fetch(source, case["time_value"] if case.get("time", -1) >= 0 else None)
    kt.equal(source.GetDataInformation().GetDataSetType(), case["output_type"], what + " type")
    expected_arrays = dict(case["fields"])
    for name, values in case.get("expected_derivatives", {}).items():
        expected_arrays[name] = {"center": "Node", "values": values}
    for name, expected in expected_arrays.items():
        attributes = output.GetPointData() if expected["center"] == "Node" \
            else output.GetCellData()
        array = attributes.GetArray(name)
        if array is None:
            raise AssertionError("%s: no array %s" % (what, name))
        values = expected["values"]
        kt.equal(array.GetNumberOfTuples(), len(values), what + " " + name)
        scale = case.get("field_tolerance",
                         2e-5 if case["precision"] == "float" else 1e-11)
        for t, row in enumerate(values):
            for k, want in enumerate(row):
                kt.close(array.GetComponent(t, k), want, scale * max(1.0, abs(want)),
                         "%s %s[%d]" % (what, name, t))


def check_reconstruction_cases():
    # All cores (the default setting) and one thread give the exact sums alike.
    settings = simple.GetSettingsProxy("KorvaSettings")
    kt.equal(settings.GetPropertyValue("ReconstructionThreads"), 0, "default threads")
    try:
        for threads in (0, 1):
            settings.SetPropertyWithName("ReconstructionThreads", threads)
            check_cases_with(threads)
    finally:
        settings.SetPropertyWithName("ReconstructionThreads", 0)


def check_cases_with(threads):
    for case in reconstruction_cases().values():
        reader = reader_for(case["file"])
        configure(reader, case)
        check_case_output(reader, case, " (%d threads)" % threads)
        simple.Delete(reader)


def fresh_ranges(array):
    """Every range the data information holds, as VTK computes it on a copy without cached
    ranges."""
    from vtkmodules.vtkCommonCore import vtkAbstractArray, vtkDataArray
    copy = array.NewInstance()
    copy.DeepCopy(array)
    copy.Modified()
    for key in (vtkAbstractArray.PER_COMPONENT(), vtkAbstractArray.PER_FINITE_COMPONENT(),
                vtkDataArray.L2_NORM_RANGE(), vtkDataArray.L2_NORM_FINITE_RANGE()):
        copy.GetInformation().Remove(key)
    return [(copy.GetRange(c), copy.GetFiniteRange(c))
            for c in range(-1, copy.GetNumberOfComponents())]


def expect_ranges_after_a_move(source, described, case, positions):
    """Moves the fixed values of source (property positions, KORVA dims as described lists
    them); the data information then holds the ranges of the new values."""
    lows = described.GetPropertyValue("KORVADimsMinRangeDataInfo")
    highs = described.GetPropertyValue("KORVADimsMaxRangeDataInfo")
    source.SetPropertyWithName(positions, [0.3 * a + 0.7 * b for a, b in zip(lows, highs)])
    output = fetch(source)
    information = source.GetDataInformation()
    for center, attributes, arrays in (
            ("Node", information.GetPointDataInformation(), output.GetPointData()),
            ("Cell", information.GetCellDataInformation(), output.GetCellData())):
        names = [n for n, f in case["fields"].items() if f["center"] == center]
        if center == "Node":
            names += list(case.get("expected_derivatives", {}))
        for name in names:
            what = "%s %s" % (case["name"], name)
            info = attributes.GetArrayInformation(name)
            if info is None:
                raise AssertionError(what + ": not in the data information")
            for c, (whole, finite) in enumerate(fresh_ranges(arrays.GetArray(name)), -1):
                kt.equal(tuple(info.GetComponentRange(c)), whole, "%s range %d" % (what, c))
                kt.equal(tuple(info.GetComponentFiniteRange(c)), finite,
                         "%s finite range %d" % (what, c))


def check_ranges_after_a_move():
    # The reconstruction supplies the ranges itself, in the reader and in the filter.
    cases = reconstruction_cases()
    for case in cases.values():
        if case.get("time", -1) < 0:
            reader = reader_for(case["file"])
            configure(reader, case)
            reader.UpdatePipeline()
            expect_ranges_after_a_move(reader, reader, case, "KORVADimsPosDataInfo")
            simple.Delete(reader)
    for name in filter_cases():
        case = cases[name]
        if case.get("time", -1) < 0:
            raw = raw_reader(case)
            filt = simple.Reconstruction(Input=raw)
            configure(filt, case)
            filt.UpdatePipeline()
            expect_ranges_after_a_move(filt, raw, case, "KORVADimsPosDataInfo")
            for source in (filt, raw):
                simple.Delete(source)


def check_point_array_selection():
    reader = reader_for("heat_h5.korva")
    configure(reader, {"space": [0], "positions": {}})
    reader.SetPropertyWithName("PointArrayStatus", ["T_0", "T_2", "T_3", "T_4"])
    reader.DoReconstruction = 0
    output = fetch(reader)
    names = [output.GetPointData().GetArrayName(i)
             for i in range(output.GetPointData().GetNumberOfArrays())]
    if "T_1" in names or "T_0" not in names:
        raise AssertionError("point arrays read: %s" % names)
    simple.Delete(reader)


def check_structured_grid_downstream():
    # A structured grid handed out alone, reconstructed or raw, whole or sub-sampled, reaches
    # the surface filter of its representation whole, also after an output of the same reader
    # with another extent. The Xdmf3 back end reads grids whole whatever the stride; the Xdmf2
    # back end (older files) sub-samples them.
    # file, raw, space, stride, output class, points of the output and of its surface
    cases = (
        ("uniform_space.korva", 1, [1], 1, "vtkUniformGrid", 11, 11),
        ("uniform_space.korva", 1, [1], 2, "vtkUniformGrid", 11, 11),
        ("mixed.korva", 1, [3], 2, "vtkUniformGrid", 20, 20),
        ("mixed.korva", 1, [3], 1, "vtkUniformGrid", 20, 20),
        ("older_regular_xml.korva", 1, [0], 1, "vtkImageData", 20, 20),
        ("older_regular_xml.korva", 1, [0], 2, "vtkImageData", 6, 6),
        ("older_regular_hdf5.korva", 1, [0], 2, "vtkImageData", 6, 6),
        ("older_rectilinear_xml.korva", 1, [0], 2, "vtkRectilinearGrid", 6, 6),
        ("older_rectilinear_xml.korva", 1, [0], 1, "vtkRectilinearGrid", 20, 20),
        ("older_curvilinear_hdf5.korva", 1, [0], 2, "vtkStructuredGrid", 6, 6),
        ("recon_curvilinear_alone.korva", 0, [1], 1, "vtkRectilinearGrid", 3, 3),
        ("recon_curvilinear_alone.korva", 0, [2], 1, "vtkStructuredGrid", 24, 24),
        ("recon_curvilinear_alone.korva", 0, [1, 2], 1, "vtkUnstructuredGrid", 72, 64),
        ("recon_curvilinear_alone.korva", 1, [1], 1, "vtkRectilinearGrid", 3, 3),
        ("recon_curvilinear_alone.korva", 1, [2], 1, "vtkStructuredGrid", 24, 24),
        ("recon_curvilinear_alone.korva", 0, [2], 1, "vtkStructuredGrid", 24, 24))
    readers = {}
    for name, raw, space, stride, kind, points, outside in cases:
        what = "%s %s space %s stride %d" % (
            name, "raw" if raw else "reconstructed", space, stride)
        if name not in readers:
            reader = reader_for(name)
            readers[name] = (reader, simple.ExtractSurface(Input=reader))
        reader, surface = readers[name]
        labels = space_labels(reader)
        reader.DoReconstruction = 0 if raw else 1
        reader.SetPropertyWithName("VisualizationSpaceStatus", [labels[d] for d in space])
        reader.Stride = [stride, stride, 1]
        reader.UpdatePipeline()
        surface.UpdatePipeline()
        kt.equal(reader.GetDataInformation().GetDataClassName(), kind, what)
        if raw or kt.ranks() == 1:
            kt.equal(reader.GetDataInformation().GetNumberOfPoints(), points, what + " points")
            kt.equal(surface.GetDataInformation().GetNumberOfPoints(), outside,
                     what + " points of the surface")
        else:
            # Pieces of a reconstruction share their boundary points, and each has a surface
            # of its own: count the points once, over the pieces put together.
            kt.equal(kt.gather(reader).GetNumberOfPoints(), points, what + " points")


def check_older_structured_file_with_zero_stride():
    # An older-format inline 2DSMesh read by the Xdmf2 back end, with a stride of 0 from Python:
    # read whole, without a crash.
    reader = reader_for("older_curvilinear_xml.korva")
    reader.DoReconstruction = 0
    reader.SetPropertyWithName("VisualizationSpaceStatus", [space_labels(reader)[0]])
    reader.Stride = [0, 0, 1]
    output = fetch(reader)
    kt.equal(output.GetClassName(), "vtkStructuredGrid", "older curvilinear grid")
    kt.equal(output.GetNumberOfPoints(), 20, "points of the older curvilinear grid")
    exact = json.load(open(data("older_curvilinear_xml.korva.json")))["grids"][0]["exact"]
    values = output.GetPointData().GetArray("U_1")
    kt.equal([values.GetValue(i) for i in range(20)], exact["arrays"]["U_1"], "U_1 as stored")
    simple.Delete(reader)


def check_grouped_listing():
    settings = simple.GetSettingsProxy("KorvaSettings")
    saved = settings.GetPropertyValue("GUIMaxNbModes")
    settings.SetPropertyWithName("GUIMaxNbModes", 4)
    try:
        reader = reader_for("underscore.korva")
        kt.equal(list(reader.GetPropertyValue("PointArrayInfo"))[0::2],
                 ["U (2)", "heat_flux (3)"], "grouped PointArrayInfo")
        simple.Delete(reader)
    finally:
        settings.SetPropertyWithName("GUIMaxNbModes", saved)


def check_reader_factory():
    reader = simple.OpenDataFile(data("heat_xml.korva"))
    kt.equal(reader.GetXMLName(), "KORVAReader", "reader chosen for .korva")
    simple.Delete(reader)
    factory = servermanager.vtkSMProxyManager.GetProxyManager().GetReaderFactory()
    session = servermanager.ActiveConnection.Session
    kt.equal(factory.CanReadFile(data("heat_xml.korva"), session), True, "factory accepts")
    text = os.path.join(scratch, "not_korva_%s.korva" % label)
    with open(text, "w") as out:
        out.write("plain text\n")
    kt.equal(factory.CanReadFile(text, session), False, "factory refuses a text file")


def check_bad_file_then_good():
    broken = os.path.join(scratch, "broken_%s.korva" % label)
    with open(broken, "w") as out:
        out.write("<?xml version='1.0'?><Xdmf><Domain>")
    reader = simple.KORVAReader(FileName=broken)
    reader.UpdatePipelineInformation()
    reader.FileName = data("heat_xml.korva")
    reader.UpdatePipelineInformation()
    configure(reader, {"space": [0], "positions": {}})
    output = fetch(reader)
    kt.equal(output.GetNumberOfPoints(), 400, "points after recovering")
    simple.Delete(reader)


def reader_errors(text):
    """The errors the reader itself reported in a block of VTK messages (the executive adds
    its own notice of a failed pass)."""
    return [block for block in text.split("ERROR: In ")[1:]
            if block.split("\n", 1)[-1].startswith("vtkKORVAReader")]


def check_refused_space_then_a_valid_one():
    # A space refused with one error of the reader and a failed pass; the session and the
    # last good output survive, and a valid space works again.
    for name, first, refused, message, then in (
            # 100001 x 100001 points would not fit in memory.
            ("huge_lines.korva", ([0], 100001), [0, 1], "is too large", ([1], 100001)),
            # Two two-coordinate grids: the output mesh has no axis for a fourth coordinate.
            ("mixed.korva", ([0, 2], 180), [0, 3], "at most three coordinates in all",
             ([0, 1], 210))):
        # As stored, one line and the product of two give one output type, which can keep the
        # last good output.
        reader = reader_for(name, OutputType="As stored")
        configure(reader, {"space": first[0], "output_choice": "As stored"})
        kt.equal(fetch(reader).GetNumberOfPoints(), first[1], name + " points of a valid space")
        configure(reader, {"space": refused, "output_choice": "As stored"})
        with kt.captured_messages() as texts:
            kept = fetch(reader).GetNumberOfPoints()
        kt.equal(kept, first[1], name + " points kept after the refusal")
        if not args.server:  # a server reports to its own output
            errors = reader_errors(texts[0])
            if len(errors) != 1 or message not in errors[0] or \
                    "returned failure" not in texts[0]:
                raise AssertionError("%s: not one error %r and a failed pass: %s"
                                     % (name, message, texts[0]))
        configure(reader, {"space": then[0]})
        kt.equal(fetch(reader).GetNumberOfPoints(), then[1], name + " points after the refusal")
        simple.Delete(reader)


def check_state_round_trip():
    case = [c for c in json.load(open(data("reconstruction_cases.json")))
            if c["name"] == "lines_nearest"][0]
    reader = reader_for(case["file"])
    configure(reader, case)
    before = fetch(reader).GetPointData().GetArray("U")
    values = [before.GetValue(i) for i in range(before.GetNumberOfTuples())]
    state = os.path.join(scratch, "state_%s.pvsm" % label)
    simple.SaveState(state)
    simple.Delete(reader)
    simple.LoadState(state)
    restored = [s for s in simple.GetSources().values() if s.GetXMLName() == "KORVAReader"]
    kt.equal(len(restored), 1, "readers in the loaded state")
    after = fetch(restored[0]).GetPointData().GetArray("U")
    kt.equal([after.GetValue(i) for i in range(after.GetNumberOfTuples())], values,
             "U after loading the state")
    for source in list(simple.GetSources().values()):
        simple.Delete(source)
    # A state saved before readers had an Output Type gets the default, and the same values.
    older = os.path.join(scratch, "state_without_output_type_%s.pvsm" % label)
    text = open(state).read()
    stripped = re.sub(r'<Property name="OutputType" id="[^"]*"[^>]*>.*?</Property>\s*', "",
                      text, flags=re.S)
    kt.equal(stripped != text, True, "the state holds the reader's Output Type")
    with open(older, "w") as stream:
        stream.write(stripped)
    simple.LoadState(older)
    restored = [s for s in simple.GetSources().values() if s.GetXMLName() == "KORVAReader"]
    kt.equal(restored[0].GetPropertyValue("OutputType"), OUTPUT_TYPE_OF_SETTINGS,
             "Output Type of an older state")
    check_case_output(restored[0], case, " (older state)")
    for source in list(simple.GetSources().values()):
        simple.Delete(source)


def check_output_type_setting():
    # Readers whose Output Type is "Settings" follow the setting; their own choice wins over it.
    cases = reconstruction_cases()
    settings = simple.GetSettingsProxy("KorvaSettings")
    kt.equal(settings.GetPropertyValue("OutputType"), "Fastest exact", "the setting's default")
    try:
        settings.SetPropertyWithName("OutputType", "As stored")
        as_stored = dict(cases["lines_as_stored"], output_choice=OUTPUT_TYPE_OF_SETTINGS)
        fastest = dict(cases["lines_nearest"], output_choice="Fastest exact")
        for case in (as_stored, fastest):
            reader = reader_for(case["file"])
            configure(reader, case)
            check_case_output(reader, case, " (setting As stored)")
            simple.Delete(reader)
    finally:
        settings.SetPropertyWithName("OutputType", "Fastest exact")


def raw_reader(case):
    """A reader handing every KORVA dim of the case's file over as it is, not updated yet."""
    raw = reader_for(case["file"], DoReconstruction=0)
    raw.SetPropertyWithName("VisualizationSpaceStatus", space_labels(raw))
    return raw


def filter_cases():
    """Cases for the filter on a raw reader. The uniform output only where one process holds
    all the data: the filter's empty pieces elsewhere cannot tell an image from other types."""
    one_process = servermanager.ActiveConnection.GetNumberOfDataPartitions() == 1
    # The filter locates fixed and time positions as the reader does, grid ends included.
    ends = ("rectilinear_plate_corner", "rectilinear_time_past_last_step")
    return ("heat_time", "uniform") + ends if one_process else ("heat_time",) + ends


def check_filter_created_with_its_choices():
    # With every KORVA dim handed over, the filter lists them as the reader does.
    for name in filter_cases():
        case = reconstruction_cases()[name]
        raw = raw_reader(case)
        # Python names the properties after their labels.
        labels = {"VisualizationSpaceStatus": "VisualizationSpace",
                  "VisualizationTimeStatus": "VisualizationTime",
                  "KORVADimsPosDataInfo": "FixedDimensions"}
        choices = {labels.get(k, k): v for k, v in case_choices(raw, case).items()}
        filt = simple.Reconstruction(Input=raw, **choices)
        check_case_output(filt, case, " (filter created with its choices)")
        for source in (filt, raw):
            simple.Delete(source)


def check_filter_on_raw_reader_state_round_trip():
    cases = reconstruction_cases()
    chosen = filter_cases()
    for name in chosen:
        raw = raw_reader(cases[name])
        filt = simple.Reconstruction(registrationName="filter " + name, Input=raw)
        filt.UpdatePipelineInformation()
        configure(filt, cases[name])
        check_case_output(filt, cases[name], " before saving")
    state = os.path.join(scratch, "filter_state_%s.pvsm" % label)
    simple.SaveState(state)
    simple.ResetSession()  # the session keeps the plug-in's definitions
    simple.LoadState(state)
    for name in chosen:
        filt = simple.FindSource("filter " + name)
        raw = filt.Input[0]
        kt.equal(raw.GetProperty("DoReconstruction")[0], 0, name + " raw reader")
        raw.UpdatePipeline()
        kt.equal(raw.GetDataInformation().GetNumberOfDataSets(),
                 raw.GetPropertyValue("KORVA_Dims"), name + " raw blocks after loading")
        check_case_output(filt, cases[name], " after loading the state")


# Files changed under an open reader: a pair written by korvafile in the scratch folder, a
# polyline x (the space) and a polyline k (fixed), two modes of U; the reader's output against
# numpy's own sum of the factors.
PAIR_MODES = 2


def write_pair(name, x_count, k_values, seed, k_unit="W/m/K"):
    """Writes the pair; returns the path, x, k and the factor matrices of U."""
    path = os.path.join(scratch, "%s_%s.korva" % (name, label))
    x = np.linspace(0.0, 1.0, x_count) ** 1.5
    k = np.asarray(k_values, dtype=float)
    rng = np.random.default_rng(seed)
    factors = [rng.uniform(0.5, 2.0, (len(x), PAIR_MODES)),
               rng.uniform(0.5, 2.0, (len(k), PAIR_MODES))]
    kf.write(path, [kf.line(x, "x", "m"), kf.line(k, "k", k_unit)], {"U": factors})
    return path, x, k, factors


def pair_reader(path):
    """A reader of the pair with x as its space, k fixed (the two KORVA dims in file order)."""
    reader = reader_for(path)
    kt.equal(list(reader.GetPropertyValue("KORVADimsNameDataInfo")), ["x", "k"], "coordinates")
    reader.SetPropertyWithName("VisualizationSpaceStatus", [space_labels(reader)[0]])
    return reader


def numpy_sum(factors, k, at, modes=None, interpolate=True):
    """numpy's U along x with k at the value at: linear in k's cell, or at its nearest node."""
    row = np.array([np.interp(at, k, factors[1][:, m]) for m in range(PAIR_MODES)]) \
        if interpolate else factors[1][int(np.argmin(np.abs(k - at)))]
    modes = list(range(PAIR_MODES)) if modes is None else modes
    return factors[0][:, modes] @ row[modes]


def expect_pair_output(reader, x, values, what):
    output = fetch(reader)
    kt.equal(output.GetNumberOfPoints(), len(x), what + " points")
    got = np.array([output.GetPoint(p)[0] for p in range(len(x))])
    order = np.argsort(got)  # pieces put together need not keep the file's order
    kt.equal(np.allclose(got[order], x, rtol=0, atol=1e-12), True, what + " x")
    array = output.GetPointData().GetArray("U")
    u = np.array([array.GetValue(p) for p in range(len(x))])[order]
    error = np.max(np.abs(u - values))
    if error > 1e-12 * np.max(np.abs(values)):
        raise AssertionError("%s: U differs from numpy's sum by %g" % (what, error))


def refresh(reader):
    """The panel's Refresh button: the command is sent even when the property holds 1."""
    reader.GetProperty("Refresh").SetElement(0, 1)
    reader.SMProxy.UpdateProperty("Refresh", 1)


def check_changes_keep_fixed_values():
    # k asked for and interpolation, then what changes before the next pass: a refresh, with the
    # k values of the pair written again before it (None: the same file; a k outside the new
    # range is clamped into it), or interpolation toggled. The next pass starts from the k
    # asked for, not from the node the pass before took: ParaView does not send it again.
    cases = (("a node, nearest", 5.0, 0, "refresh", None),
             ("between nodes, interpolated", 3.5, 1, "refresh", None),
             ("a node past the new end", 5.0, 1, "refresh", [1.0, 2.0, 4.0]),
             ("between nodes, rewritten", 1.5, 1, "refresh", [1.0, 2.0, 3.0, 6.0]),
             ("between nodes, nearest then interpolated", 1.4, 0, "toggle", None))
    for what, asked, interpolate, change, rewritten in cases:
        path, x, k, factors = write_pair("refresh", 7, [1.0, 2.0, 5.0, 8.0], 11)
        reader = pair_reader(path)
        reader.UseInterpolation = interpolate
        reader.SetPropertyWithName("KORVADimsPosDataInfo", [0.0, asked])
        expect_pair_output(reader, x, numpy_sum(factors, k, asked, interpolate=interpolate),
                           what + " before the " + change)
        if rewritten is not None:
            path, x, k, factors = write_pair("refresh", 7, rewritten, 12)
        if change == "refresh":
            refresh(reader)
        else:
            interpolate = 1 - interpolate
            reader.UseInterpolation = interpolate
        used = min(max(asked, k[0]), k[-1])
        expect_pair_output(reader, x, numpy_sum(factors, k, used, interpolate=interpolate),
                           what + " after the " + change)
        reader.UpdatePropertyInformation()
        node = used if interpolate else k[int(np.argmin(np.abs(k - used)))]
        kt.equal(list(reader.GetPropertyValue("FixedDimensionsUsed")), [0.0, node],
                 what + ": FixedDimensionsUsed")
        kt.equal(list(reader.GetPropertyValue("KORVADimsMaxRangeDataInfo")), [1.0, k[-1]],
                 what + ": ranges")
        simple.Delete(reader)


def check_pair_rewritten_while_open():
    # A mode switched off after the pair was written again with another number of points (or
    # the same: files of the same sizes, written within the same second): the heavy data is
    # read with the new file's layout, and the selection holds.
    for before, after in ((6, 9), (9, 6), (6, 6)):
        what = "%d then %d points" % (before, after)
        path, x, k, factors = write_pair("rewritten", before, [1.0, 2.0, 5.0], 21)
        reader = pair_reader(path)
        reader.SetPropertyWithName("KORVADimsPosDataInfo", [0.0, 2.0])
        expect_pair_output(reader, x, numpy_sum(factors, k, 2.0), what + ", first file")
        path, x, k, factors = write_pair("rewritten", after, [1.0, 2.0, 5.0], 22)
        reader.SetPropertyWithName("PointArrayStatus", ["U_0"])
        expect_pair_output(reader, x, numpy_sum(factors, k, 2.0, modes=[0]),
                           what + ", mode 0 of the new file")
        simple.Delete(reader)


def check_deleted_heavy_data_is_named():
    path, x, k, factors = write_pair("deleted", 5, [1.0, 2.0, 5.0], 31)
    reader = pair_reader(path)
    expect_pair_output(reader, x, numpy_sum(factors, k, 1.0), "before the removal")
    heavy = os.path.splitext(path)[0] + ".h5"
    os.remove(heavy)
    reader.SetPropertyWithName("PointArrayStatus", ["U_1"])
    with kt.captured_messages() as texts:
        reader.UpdatePipeline()
    # A server's errors reach the client's output window (those of its first process).
    kt.equal("".join(texts).count(heavy + ": file not found"), 1,
             "the missing file named once in %r" % texts)
    path, x, k, factors = write_pair("deleted", 8, [1.0, 2.0, 5.0], 32)
    expect_pair_output(reader, x, numpy_sum(factors, k, 1.0, modes=[1]), "the pair written again")


def check_empty_unit_crosses_to_the_client():
    # Fetched from a server, an array's information goes through VTK's legacy serialization,
    # which cannot carry an empty string: the empty unit stays empty without a warning.
    path, x, k, factors = write_pair("nounit", 4, [1.0, 2.0, 5.0], 41, k_unit="")
    reader = pair_reader(path)
    reader.SetPropertyWithName("KORVADimsPosDataInfo", [0.0, 2.0])
    with kt.captured_messages() as texts:
        expect_pair_output(reader, x, numpy_sum(factors, k, 2.0), "empty unit")
    kt.equal([t for t in texts if "Malformed" in t], [], "messages of the fetch")
    annotate = simple.AnnotateFixedDimensionData(Input=reader)
    annotate.UpdatePipeline()
    text = servermanager.Fetch(annotate, 0).GetColumnByName("Text").GetValue(0)
    kt.equal(text, "k: %f  \n" % 2.0, "the annotation of k, without a unit")
    raw = reader_for(path, DoReconstruction=0)
    raw.SetPropertyWithName("VisualizationSpaceStatus", space_labels(raw))
    filt = simple.Reconstruction(Input=raw)
    filt.UpdatePipelineInformation()
    kt.equal(list(filt.GetPropertyValue("KORVADimsUnitDataInfo")), ["m", ""],
             "units of the reconstruction filter on the raw reader")


checks = kt.Checks()
for check in (check_defaults, check_information, check_reconstruction_cases,
              check_ranges_after_a_move,
              check_point_array_selection, check_structured_grid_downstream,
              check_older_structured_file_with_zero_stride,
              check_grouped_listing, check_reader_factory,
              check_bad_file_then_good, check_refused_space_then_a_valid_one,
              check_state_round_trip, check_output_type_setting,
              check_filter_created_with_its_choices,
              check_filter_on_raw_reader_state_round_trip,
              check_changes_keep_fixed_values, check_pair_rewritten_while_open,
              check_deleted_heavy_data_is_named, check_empty_unit_crosses_to_the_client):
    checks.run(check)
checks.finish()
