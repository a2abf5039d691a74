"""The seven "...OnBlock" filters on the reader's raw multiblock, against ParaView's own filters.

Usage: pvpython ApplyOnBlocks.py PLUGIN DATA_DIR
"""
import os
import sys
import tempfile

from paraview import servermanager, simple
from vtkmodules.vtkCommonCore import vtkOutputWindow, vtkStringOutputWindow

import korvatesting as kt

kt.load_plugin(sys.argv[1])
data = sys.argv[2]

# Partitions of mixed.korva: 0 quads (unstructured), 1 polyline, 2 rectilinear, 3 uniform grid.
THREE_BLOCKS = [0, 2, 3]
# Partitions of curvi.korva: 0 a line (unstructured), 1 a 2-D structured grid.
CURVI = ("curvi.korva", [0, 1])


def raw_reader(partitions, name="mixed.korva"):
    """The reader without reconstruction: a multiblock, or one data set for one partition."""
    return kt.raw_reader(os.path.join(data, name), partitions)


def fetch(proxy):
    proxy.UpdatePipeline()
    return servermanager.Fetch(proxy, 0)


def points(dataset):
    return [dataset.GetPoint(i) for i in range(dataset.GetNumberOfPoints())]


def arrays(attributes):
    return sorted(attributes.GetArrayName(i) for i in range(attributes.GetNumberOfArrays()))


def check_same_dataset(actual, expected, what):
    if actual is None or expected is None:
        raise AssertionError("%s: block missing (%r, %r)" % (what, actual, expected))
    kt.equal(actual.GetClassName(), expected.GetClassName(), what + " class")
    kt.equal(actual.GetNumberOfCells(), expected.GetNumberOfCells(), what + " cells")
    kt.equal(arrays(actual.GetPointData()), arrays(expected.GetPointData()), what + " point arrays")
    kt.equal(arrays(actual.GetCellData()), arrays(expected.GetCellData()), what + " cell arrays")
    kt.equal(len(points(actual)), len(points(expected)), what + " points")
    for p, q in zip(points(actual), points(expected)):
        for a, b in zip(p, q):
            kt.close(a, b, 1e-12, what + " point")


def check_blocks(output, source, filtered, what):
    """Every block of output is the source's block, or filtered[index] at its flat index."""
    kt.equal(output.GetNumberOfBlocks(), source.GetNumberOfBlocks(), what + " block count")
    for b in range(source.GetNumberOfBlocks()):
        kt.equal(output.GetMetaData(b).Get(output.NAME()), source.GetMetaData(b).Get(source.NAME()),
                 what + " block name")
        expected = filtered.get(b + 1, source.GetBlock(b))  # top-level flat index b + 1
        check_same_dataset(output.GetBlock(b), expected, "%s block %d" % (what, b))


# Proxy, settings of the exposed properties by their names in ParaView's own proxies, the
# partition whose block is filtered, ParaView's own filter, and the file with its partitions.
CASES = [
    ("SliceOnBlock", {"CutFunction": "Plane"}, 0, simple.Slice),
    ("SliceOnBlock", {"CutFunction": "Plane"}, 2, simple.Slice),  # rectilinear: poly data
    ("ClipOnBlock", {"ClipFunction": "Scalar", "SelectInputScalars": ["POINTS", "A_0"],
                     "Value": 0.0, "Invert": 0}, 0, simple.Clip),
    ("ExtractSurfaceOnBlock", {"PieceInvariant": 1}, 0, simple.ExtractSurface),
    ("FeatureEdgesOnBlock", {"FeatureAngle": 10.0}, 0, simple.FeatureEdges),
    ("ExtractSubsetOnBlock", {"VOI": [1, 4, 0, 2, 0, 0], "SampleRateI": 2}, 1,
     simple.ExtractSubset, CURVI),
    ("ShrinkOnBlock", {"ShrinkFactor": 0.25}, 0, simple.Shrink),
    ("CalculatorOnBlock", {"ResultArrayName": "twice", "Function": "2*A_0"}, 3,
     simple.Calculator),
]


def configure(proxy, settings, block):
    for name, value in settings.items():
        proxy.GetProperty(name).SetData(value)
    if "CutFunction" in settings:
        # A plane through the middle of the filtered block, across its first axis.
        bounds = block.GetBounds()
        plane = proxy.GetProperty("CutFunction").GetData()
        plane.Origin = [(bounds[0] + bounds[1]) / 2.0, 0.0, 0.0]
        plane.Normal = [1.0, 0.0, 0.0]


def check_each_filter_on_its_block_only():
    for name, settings, partition, stock, *where in CASES:
        fixture, partitions = where[0] if where else ("mixed.korva", THREE_BLOCKS)
        what = "%s on partition %d of %s" % (name, partition, fixture)
        position = partitions.index(partition)
        reader = raw_reader(partitions, fixture)
        stock_input = reader
        if name == "FeatureEdgesOnBlock":
            # ParaView's feature edges take poly data only: the block's surface first (the
            # filter on block does that itself).
            stock_input = simple.ExtractSurface(Input=reader)
        source = fetch(reader)
        on_block = getattr(simple, name)(Input=reader)
        configure(on_block, settings, source.GetBlock(position))
        on_block.BlockIndices = [position + 1]
        # ParaView's filter on every block; only the selected one is compared.
        everywhere = stock(Input=stock_input)
        configure(everywhere, settings, source.GetBlock(position))
        expected = fetch(everywhere).GetBlock(position)
        if expected.GetNumberOfCells() == 0:
            raise AssertionError(what + ": the settings leave nothing to compare")
        check_blocks(fetch(on_block), source, {position + 1: expected}, what)
        for proxy in list(simple.GetSources().values()):
            simple.Delete(proxy)


def check_empty_selection_passes_through():
    reader = raw_reader(THREE_BLOCKS)
    shrink = simple.ShrinkOnBlock(Input=reader, ShrinkFactor=0.5)
    check_blocks(fetch(shrink), fetch(reader), {}, "no block selected")
    shrink.BlockIndices = [2]
    shrink.BlockIndices = []
    check_blocks(fetch(shrink), fetch(reader), {}, "selection cleared")


def check_inner_property_change_reexecutes():
    reader = raw_reader(THREE_BLOCKS)
    source = fetch(reader)
    clip = simple.ClipOnBlock(Input=reader, BlockIndices=[1])
    stock = simple.Clip(Input=raw_reader([0]))
    settings = {"ClipFunction": "Scalar", "SelectInputScalars": ["POINTS", "A_0"], "Invert": 0}
    for proxy in (clip, stock):
        configure(proxy, settings, None)
    values = source.GetBlock(0).GetPointData().GetArray("A_0").GetRange()
    counts = []
    for fraction in (0.25, 0.75):
        value = values[0] + fraction * (values[1] - values[0])
        clip.Value = value  # a property of the sub-proxy only
        stock.Value = value
        expected = fetch(stock)
        check_blocks(fetch(clip), source, {1: expected}, "clip at %g" % value)
        counts.append(expected.GetNumberOfCells())
    if counts[0] == counts[1]:
        raise AssertionError("the two clip values should keep different cells: %s" % counts)


def check_selected_composite_filters_its_leaves():
    # A nested multiblock: block 0 the reader's three blocks (flat indices 1 to 4), block 1 a
    # single data set (flat index 5).
    reader = raw_reader(THREE_BLOCKS)
    nested = simple.GroupDatasets(Input=[reader, raw_reader([3])])
    source = fetch(nested)
    stock = fetch(simple.Shrink(Input=nested, ShrinkFactor=0.5))
    inner_source, inner_stock = source.GetBlock(0), stock.GetBlock(0)
    for indices, filtered in (([1], [0, 1, 2]), ([3], [1]), ([3, 5], [1, 3])):
        shrink = simple.ShrinkOnBlock(Input=nested, ShrinkFactor=0.5)
        shrink.BlockIndices = indices
        output = fetch(shrink)
        what = "BlockIndices %s" % indices
        kt.equal(output.GetNumberOfBlocks(), 2, what + " top blocks")
        check_blocks(output.GetBlock(0), inner_source,
                     {b + 1: inner_stock.GetBlock(b) for b in filtered if b < 3}, what)
        last = stock.GetBlock(1) if 3 in filtered else source.GetBlock(1)
        check_same_dataset(output.GetBlock(1), last, what + " last block")
        simple.Delete(shrink)


BARE = """<ServerManagerConfiguration><ProxyGroup name="filters">
  <SourceProxy name="ApplyOnBlocksWithoutFilter" class="vtkApplyOnBlocksFilter">
    <InputProperty name="Input" command="SetInputConnection"/>
    <IntVectorProperty name="BlockIndices" command="AddIndex" clean_command="RemoveAllIndices"
      number_of_elements="0" number_of_elements_per_command="1" repeat_command="1"/>
  </SourceProxy>
  <SourceProxy name="MetaFilterWithoutSubProxy" class="vtkApplyOnBlocksFilter"
    si_class="vtkSIMetaFilterProxy">
    <InputProperty name="Input" command="SetInputConnection"/>
  </SourceProxy>
</ProxyGroup></ServerManagerConfiguration>
"""


def errors_of(action):
    """Runs action and returns what it reported; pvpython prints through the same window."""
    original = vtkOutputWindow.GetInstance()
    window = vtkStringOutputWindow()
    vtkOutputWindow.SetInstance(window)
    try:
        result = action()
    finally:
        vtkOutputWindow.SetInstance(original)
    return result, window.GetOutput()


def check_missing_inner_filter_fails():
    path = os.path.join(tempfile.mkdtemp(), "ApplyOnBlocksWithoutFilter.xml")
    with open(path, "w") as stream:
        stream.write(BARE)
    simple.LoadPlugin(path, remote=False)
    reader = raw_reader(THREE_BLOCKS)
    bare = servermanager.filters.ApplyOnBlocksWithoutFilter(Input=reader)
    bare.BlockIndices = [2]
    output, errors = errors_of(lambda: fetch(bare))
    kt.equal(output.GetNumberOfBlocks(), 0, "nothing produced without an inner filter")
    if "no inner filter" not in errors:
        raise AssertionError("no error for the missing inner filter: %r" % errors)
    bare.BlockIndices = []
    output, errors = errors_of(lambda: fetch(bare))
    check_blocks(output, fetch(reader), {}, "no selection needs no inner filter")
    _, errors = errors_of(
        lambda: servermanager.filters.MetaFilterWithoutSubProxy(Input=reader))
    if "Missing subproxy: Filter" not in errors:
        raise AssertionError("no error for the missing sub-proxy: %r" % errors)


def check_inputs_offered():
    """Multiblocks only: ParaView offers the filters on none of the other inputs."""
    sphere = simple.Sphere()
    reconstructed = simple.KORVAReader(FileName=os.path.join(data, "mixed.korva"))
    collection = simple.ConvertToPartitionedDataSetCollection(Input=raw_reader(THREE_BLOCKS))
    table = simple.ProgrammableSource(OutputDataSetType="vtkTable")
    cases = [(raw_reader(THREE_BLOCKS), True), (sphere, False), (reconstructed, False),
             (collection, False), (table, False)]
    for source, offered in cases:
        source.UpdatePipeline()
        what = source.GetDataInformation().GetDataClassName()
        for name in ("SliceOnBlock", "ShrinkOnBlock", "FeatureEdgesOnBlock"):
            on_block = getattr(simple, name)(Input=source)
            kt.equal(bool(on_block.GetProperty("Input").SMProperty.IsInDomains()), offered,
                     "%s offered on %s" % (name, what))
            simple.Delete(on_block)


def check_defaults_follow_the_input():
    """The plane starts at the centre of the input's bounds and the subset at its whole
    extent, as with ParaView's own Slice, Clip and Extract Subset on the same input."""
    reader = raw_reader(THREE_BLOCKS)
    pairs = [(simple.SliceOnBlock(Input=reader).CutFunction.Origin,
              simple.Slice(Input=reader).SliceType.Origin, "slice origin"),
             (simple.ClipOnBlock(Input=reader).ClipFunction.Origin,
              simple.Clip(Input=reader).ClipType.Origin, "clip origin")]
    curvi = raw_reader(*CURVI[::-1])
    pairs.append((simple.ExtractSubsetOnBlock(Input=curvi).VOI,
                  simple.ExtractSubset(Input=curvi).VOI, "subset VOI"))
    for ours, stock, what in pairs:
        kt.equal(list(ours), list(stock), what)
    bounds = reader.GetDataInformation().GetBounds()
    kt.equal(list(pairs[0][0]), [(bounds[2 * a] + bounds[2 * a + 1]) / 2 for a in range(3)],
             "slice origin at the centre")
    if list(pairs[2][0]) == [0] * 6:
        raise AssertionError("the subset starts as one point")


checks = kt.Checks()
checks.run(check_inputs_offered)
checks.run(check_defaults_follow_the_input)
checks.run(check_each_filter_on_its_block_only)
checks.run(check_empty_selection_passes_through)
checks.run(check_inner_property_change_reexecutes)
checks.run(check_selected_composite_filters_its_leaves)
checks.run(check_missing_inner_filter_fails)
checks.finish()
