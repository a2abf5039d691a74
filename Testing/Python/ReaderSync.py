"""The KorvaTools Python module: one fixed coordinate moved in several readers at once.

Usage: pvpython ReaderSync.py PLUGIN DATA_DIR
"""
import os
import sys

from paraview import simple

import korvatesting as kt

kt.load_plugin(sys.argv[1])
data = sys.argv[2]
import KorvaTools  # noqa: E402  (the plug-in's module, importable once the plug-in is loaded)


def open_pair():
    first = simple.KORVAReader(FileName=os.path.join(data, "sync_a.korva"))
    second = simple.KORVAReader(FileName=os.path.join(data, "sync_b.korva"))
    for reader in (first, second):
        reader.UpdatePipelineInformation()
    return first, second


def amp_value(reader):
    names = list(reader.GetPropertyValue("KORVADimsNameDataInfo"))
    reader.UpdatePipeline()
    reader.UpdatePropertyInformation()
    return reader.GetPropertyValue("FixedDimensionsUsed")[names.index("Amp")]


def check_merged_range_and_fraction():
    first, second = open_pair()
    sync = KorvaTools.ReaderSync()
    kt.equal(len(sync.KORVAReaders), 2, "readers found")
    kt.equal((sync.mins["Amp"], sync.maxs["Amp"]), (0.0, 3.0), "merged Amp range")
    sync.SetFixedDimensionPer("Amp", 0.5)
    sync.UpdatePipeline()
    # 1.5 is a node of the first grid (0, 0.5, ..., 2) and of the second (1, 1.5, ..., 3).
    kt.close(amp_value(first), 1.5, 1e-12, "Amp in the first reader")
    kt.close(amp_value(second), 1.5, 1e-12, "Amp in the second reader")
    sync.SetFixedDimension("Amp", 2.0)
    sync.SetFixedDimension("nowhere", 9.0)
    sync.SetFixedDimensionPer("nowhere", 0.1)
    sync.UpdatePipeline()
    kt.close(amp_value(first), 2.0, 1e-12, "Amp after SetFixedDimension")
    index = list(sync.mins.keys()).index("Amp")
    sync.SetFixedDimensionIndexPer(index, 1.0)
    with kt.captured_messages() as messages:
        sync.UpdatePipeline()
        kt.close(amp_value(second), 3.0, 1e-12, "Amp after SetFixedDimensionIndexPer")
        # 3 lies past the first grid's end: it shows that end, as a reader given 2 does, and
        # says the value asked lay outside.
        kt.close(amp_value(first), 2.0, 1e-12, "Amp past the first grid's end")
    if "is outside its grid" not in messages[0]:
        raise AssertionError("no message for Amp outside its grid: %r" % messages[0])
    past = kt.gather(first)
    kt.equal(past.GetFieldData().GetArray("vtkValidPointMask").GetTuple1(0), 0, "mask")
    at_end, _ = open_pair()
    names = list(at_end.GetPropertyValue("KORVADimsNameDataInfo"))
    positions = list(at_end.GetPropertyValue("KORVADimsMinRangeDataInfo"))
    positions[names.index("Amp")] = 2.0
    at_end.SetPropertyWithName("KORVADimsPosDataInfo", positions)
    at_end.UpdatePipeline()
    expected = kt.gather(at_end).GetPointData().GetArray("U")
    got = past.GetPointData().GetArray("U")
    kt.equal(got.GetNumberOfTuples(), expected.GetNumberOfTuples(), "U tuples")
    for t in range(got.GetNumberOfTuples()):
        kt.close(got.GetValue(t), expected.GetValue(t), 1e-12, "U[%d] past the end" % t)


def check_bad_arguments_are_refused():
    """Indices outside the list and non-finite values raise, and no property changes."""
    first, second = open_pair()
    sync = KorvaTools.ReaderSync()
    sync.SetFixedDimension("Amp", 2.0)
    before = [list(reader.GetProperty("FixedDimensions")) for reader in (first, second)]
    count = len(sync.mins)
    calls = [(sync.SetFixedDimensionIndexPer, (-1, 0.5), IndexError),
             (sync.SetFixedDimensionIndexPer, (count, 0.5), IndexError),
             (sync.SetFixedDimensionIndexPer, (0.5, 0.5), TypeError),
             (sync.SetFixedDimensionIndexPer, (0, float("nan")), ValueError)]
    for bad in (float("nan"), float("inf"), -float("inf")):
        calls += [(sync.SetFixedDimension, ("Amp", bad), ValueError),
                  (sync.SetFixedDimensionPer, ("Amp", bad), ValueError)]
    for method, arguments, error in calls:
        try:
            method(*arguments)
        except error:
            pass
        else:
            raise AssertionError("%s%r raised no %s" % (method.__name__, arguments,
                                                        error.__name__))
    kt.equal([list(reader.GetProperty("FixedDimensions")) for reader in (first, second)],
             before, "fixed values after the refusals")


def check_reconstruction_filters_move_too():
    """The Reconstruction filter is a KORVA source: its Amp moves with the readers'."""
    first, second = open_pair()
    raw = kt.raw_reader(os.path.join(data, "sync_a.korva"))
    filt = simple.Reconstruction(Input=raw)
    filt.UpdatePipelineInformation()
    sync = KorvaTools.ReaderSync()
    if filt not in sync.KORVAReaders:
        raise AssertionError("the Reconstruction filter is not among the synchronised sources")
    sync.SetFixedDimension("Amp", 1.5)
    sync.UpdatePipeline()
    for source, what in ((first, "reader"), (filt, "Reconstruction filter")):
        kt.close(amp_value(source), 1.5, 1e-12, "Amp in the " + what)


def check_state_text():
    first, second = open_pair()
    sync = KorvaTools.ReaderSync()
    kt.equal(sync.GetState(), "", "state without printstate")
    sync.printstate = 1
    expected = "STATE;" + "".join(":%s:%s:%s" % (n, sync.mins[n], sync.maxs[n])
                                  for n in sync.maxs) + ";FIN\n"
    kt.equal(sync.GetState(), expected, "armed state")
    if ":Amp:0.0:3.0" not in expected:
        raise AssertionError("merged Amp range missing from %r" % expected)
    kt.equal(sync.GetState(), "", "second call")


def check_no_reader():
    sync = KorvaTools.ReaderSync()
    sync.printstate = 1
    kt.equal(sync.GetState(), "STATE;;FIN\n", "state with no reader")


checks = kt.Checks()
for check in (check_merged_range_and_fraction, check_bad_arguments_are_refused,
              check_reconstruction_filters_move_too, check_state_text, check_no_reader):
    checks.run(check)
checks.finish()
