"""Files written by the korvafile module, read by the plug-in's reader (reconstructions against
numpy's own from the same factors) and by ParaView's stock Xdmf3 reader; files written by the
plug-in's writers, read back by korvafile.

Usage: pvpython KorvaFile.py PLUGIN DATA_DIR
"""
import os
import shutil
import sys

import meshio
import numpy as np
from paraview import servermanager, simple
from vtkmodules.util.numpy_support import vtk_to_numpy
from vtkmodules.vtkCommonDataModel import vtkDataObjectTreeIterator

import korvatesting as kt

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                os.pardir, "python"))
import korvafile as kf  # noqa: E402

kt.load_plugin(sys.argv[1])
scratch = os.path.abspath(os.path.join(sys.argv[2], "scratch", "korvafile"))
shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(scratch)


def quads_and_triangles():
    nx, ny = 5, 4
    x, y = np.meshgrid(np.linspace(0, 1, nx), np.linspace(0, 0.6, ny))
    points = np.stack([x.ravel(), y.ravel() + 0.1 * x.ravel() ** 2], axis=1)
    j, i = np.meshgrid(np.arange(ny - 1), np.arange(nx - 1), indexing="ij")
    p = (j * nx + i).ravel()
    quads = np.stack([p, p + 1, p + 1 + nx, p + nx], axis=1)
    left = i.ravel() < 2
    triangles = np.concatenate([quads[left][:, [0, 1, 2]], quads[left][:, [0, 2, 3]]])
    return kf.unstructured(points, [("triangle", triangles), ("quad", quads[~left])],
                           ["x", "y"], ["m", "m"])


def meshio_hexahedra():
    points = np.array([[x, y, z] for z in (0, 1) for y in (0, 1) for x in (0, 1, 2)], float)
    hexes = np.array([[0, 1, 4, 3, 6, 7, 10, 9], [1, 2, 5, 4, 7, 8, 11, 10]])
    return kf.unstructured(meshio.Mesh(points, [("hexahedron", hexes)]),
                           names=["x", "y", "z"], units=["m", "m", "m"])


def curvilinear():
    i, j = np.meshgrid(np.arange(4.0), np.arange(3.0))
    points = np.stack([(i + 0.2 * j).ravel(), (j + 0.1 * i ** 2).ravel()], axis=1)
    return kf.curvilinear(points, [4, 3], ["r", "s"], ["m", "m"])


# Kinds of space KORVA dim; each case adds a time line and a parameter on a rectilinear line.
SPACE_KINDS = {
    "polyline": lambda: kf.line(np.linspace(0.0, 1.0, 9) ** 1.5, "x", "m"),
    "rectilinear line": lambda: kf.line(np.linspace(-1.0, 1.0, 7), "x", "m", "rectilinear"),
    "regular 2-D": lambda: kf.regular([0.0, 1.0], [0.25, 0.5], [5, 3], ["x", "y"], ["m", "m"]),
    "regular 3-D": lambda: kf.regular([0, 0, 0], [1, 0.5, 2], [3, 4, 2], ["x", "y", "z"]),
    "rectilinear 2-D": lambda: kf.rectilinear([[0, 0.1, 0.5, 1.0], [0, 2, 3]], ["x", "y"]),
    "triangles and quads": quads_and_triangles,
    "meshio hexahedra": meshio_hexahedra,
    "curvilinear": curvilinear,
}
TIMES = np.array([0.0, 10.0, 25.0, 40.0])
PARAMETERS = np.array([1.0, 2.0, 4.0, 8.0, 16.0])
POINT_MODES, CELL_MODES, CELL_COMPONENTS = 3, 2, 3


def solution(kind, seed):
    dims = [SPACE_KINDS[kind](), kf.line(TIMES, "t", "s"),
            kf.line(PARAMETERS, "k", "W/m/K", "rectilinear")]
    rng = np.random.default_rng(seed)
    point = [rng.uniform(0.5, 2.0, (d.npoints, POINT_MODES)) for d in dims]
    cell = [rng.uniform(-1.0, 1.0, (d.ncells, CELL_MODES, CELL_COMPONENTS)) for d in dims]
    return dims, {"U": point}, {"q": cell}


def reader_dims(reader):
    """The coordinate names of the reader's KORVA dims, in its order."""
    counts = reader.GetPropertyValue("KORVADimsDataInfo")
    names = list(reader.GetPropertyValue("KORVADimsNameDataInfo"))
    offsets = np.cumsum([0] + list(counts))
    return [names[offsets[d]:offsets[d + 1]] for d in range(len(counts))]


def fetch(proxy, time):
    proxy.UpdatePipeline(time)
    source = proxy
    if proxy.GetDataInformation().GetDataClassName() in ("vtkUniformGrid", "vtkImageData"):
        source = simple.MergeBlocks(Input=proxy)
        source.MergePoints = 0
        source.UpdatePipeline(time)
    return servermanager.Fetch(source, 0)


def points_of(dataset):
    return np.array([dataset.GetPoint(p) for p in range(dataset.GetNumberOfPoints())])


def lerp(factor, values, position):
    """A 1-D factor interpolated linearly at position: its row, and its cell there."""
    cell = min(np.searchsorted(values, position, side="right") - 1, len(values) - 2)
    weight = (position - values[cell]) / (values[cell + 1] - values[cell])
    return (1 - weight) * factor[cell] + weight * factor[cell + 1], cell


def check_reconstruction(kind, heavy, precision):
    """The reader reconstructs the space KORVA dim at a time step and a parameter value
    between nodes, as numpy does from the same (stored) factors."""
    dims, fields, cell_fields = solution(kind, sorted(SPACE_KINDS).index(kind))
    path = os.path.join(scratch, "recon_%s_%s_%s.korva" % (kind.replace(" ", "_"), heavy,
                                                            precision))
    kf.write(path, dims, fields, heavy=heavy, precision=precision, cell_fields=cell_fields)
    dtype = np.float32 if precision == "float" else np.float64
    point = [f.astype(dtype).astype(np.float64) for f in fields["U"]]
    cell = [f.astype(dtype).astype(np.float64) for f in cell_fields["q"]]

    reader = simple.KORVAReader(FileName=path)
    reader.UpdatePipelineInformation()
    found = reader_dims(reader)
    labels = reader.GetPropertyValue("VisualizationSpaceInfo")[0::2]
    order = [found.index(d.names) for d in dims]  # reader's index of each written KORVA dim
    reader.SetPropertyWithName("VisualizationSpaceStatus", [labels[order[0]]])
    reader.SetPropertyWithName("VisualizationTimeStatus", [labels[order[1]]])
    parameter = 0.3 * PARAMETERS[1] + 0.7 * PARAMETERS[2]
    positions = list(reader.GetPropertyValue("KORVADimsMinRangeDataInfo"))
    positions[sum(len(n) for n in found[:order[2]])] = parameter
    reader.SetPropertyWithName("KORVADimsPosDataInfo", positions)
    reader.UseInterpolation = 1
    reader.UpdatePipelineInformation()
    kt.equal(list(reader.TimestepValues), list(TIMES), kind + " time steps")

    k_point, k_cell = lerp(point[2], PARAMETERS, parameter)
    _, k_cell_index = lerp(cell[2], PARAMETERS, parameter)
    tolerance = 2e-6 if precision == "float" else 1e-12
    for step in (0, 2):
        output = fetch(reader, TIMES[step])
        what = "%s %s %s t=%g" % (kind, heavy, precision, TIMES[step])
        np.testing.assert_allclose(points_of(output),
                                   dims[0].points.astype(dtype), rtol=0, atol=1e-6,
                                   err_msg=what + " points")
        want = point[0] @ (point[1][step] * k_point)
        got = vtk_to_numpy(output.GetPointData().GetArray("U"))
        np.testing.assert_allclose(got, want, rtol=tolerance, err_msg=what + " U")
        if step == 0:  # at the first node the time's cell is the first one
            want = np.einsum("cmk,mk->ck", cell[0], cell[1][0] * cell[2][k_cell_index])
            got = vtk_to_numpy(output.GetCellData().GetArray("q"))
            np.testing.assert_allclose(got, want, rtol=tolerance, atol=tolerance,
                                       err_msg=what + " q")
    simple.Delete(reader)


def leaves(output):
    iterator = vtkDataObjectTreeIterator()
    iterator.SetDataSet(output)
    iterator.InitTraversal()
    while not iterator.IsDoneWithTraversal():
        yield iterator.GetCurrentDataObject()
        iterator.GoToNextItem()


def check_stock_reader(heavy):
    """ParaView's own Xdmf3 reader sees every KORVA dim's mesh and mode arrays."""
    dims, fields, cell_fields = solution("triangles and quads", 11)
    dims[2] = kf.regular([0.0, 0.0], [1.0, 2.0], [3, 2], ["a", "b"])
    fields["U"][2] = np.arange(6.0 * POINT_MODES).reshape(6, POINT_MODES)
    cell_fields["q"][2] = np.ones((2, CELL_MODES, CELL_COMPONENTS))
    path = os.path.join(scratch, "stock_%s.korva" % heavy)
    kf.write(path, dims, fields, heavy=heavy, cell_fields=cell_fields)
    stock = simple.Xdmf3ReaderS(FileName=path)
    stock.UpdatePipeline()
    blocks = list(leaves(servermanager.Fetch(stock)))
    # The stock reader lists unstructured grids before regular ones, in file order.
    kt.equal([b.GetNumberOfPoints() for b in blocks], [dims[d].npoints for d in (0, 1, 2)],
             heavy + " points")
    kt.equal([b.GetNumberOfCells() for b in blocks], [dims[d].ncells for d in (0, 1, 2)],
             heavy + " cells")
    for block, d in zip(blocks, (0, 1, 2)):
        np.testing.assert_array_equal(points_of(block),
                                      dims[d].points, err_msg="%s points of %d" % (heavy, d))
        for m in range(POINT_MODES):
            np.testing.assert_array_equal(vtk_to_numpy(block.GetPointData().GetArray(
                "U_%d" % m)), fields["U"][d][:, m], err_msg="%s U_%d of %d" % (heavy, m, d))
        for m in range(CELL_MODES):
            np.testing.assert_array_equal(vtk_to_numpy(block.GetCellData().GetArray(
                "q_%d" % m)), cell_fields["q"][d][:, m], err_msg="%s q_%d of %d" % (heavy, m, d))


def check_plugin_writers(writer, ascii):
    """A korvafile file read raw by the plug-in and saved by its writer comes back through
    korvafile.read with the same KORVA dims, coordinates, units and factors."""
    dims, fields, cell_fields = solution("triangles and quads", 5)
    dims.append(kf.regular([0.5, 1.0], [0.5, 0.25], [4, 3], ["x2", "y2"], ["cm", ""]))
    fields["U"].append(np.linspace(0, 1, 12 * POINT_MODES).reshape(12, POINT_MODES))
    cell_fields["q"].append(np.ones((6, CELL_MODES, CELL_COMPONENTS)))
    # Units with blanks, names and units of more than 10 characters.
    dims.append(kf.regular([0.0, 0.0], [1.0, 1.0], [2, 2], ["plate x", "conductivity"],
                           ["m s-1", "W m-1 K-1 at 20 degrees"]))
    fields["U"].append(np.arange(4.0 * POINT_MODES).reshape(4, POINT_MODES))
    cell_fields["q"].append(np.full((1, CELL_MODES, CELL_COMPONENTS), 2.0))
    source = os.path.join(scratch, "to_plugin_%s_%d.korva" % (writer, ascii))
    kf.write(source, dims, fields, heavy="hdf5", cell_fields=cell_fields)
    reader = kt.raw_reader(source)
    order = [reader_dims(reader).index(d.names) for d in dims]
    path = os.path.join(scratch, "from_plugin_%s_%d.korva" % (writer, ascii))
    proxy = getattr(simple, writer)(Input=reader, FileName=path, UseASCII=ascii)
    proxy.UpdatePipeline()
    simple.Delete(proxy)
    back = kf.read(path)
    by_grid = {dim.grid_name: g for g, dim in enumerate(back.dims)}
    for d, dim in enumerate(dims):
        mine = by_grid["PGD%d" % (order[d] + 1)]  # the writer names grids in reader order
        got = back.dims[mine]
        what = "%s %d dim %d" % (writer, ascii, d)
        kt.equal((got.kind, got.names, got.units, got.ncells),
                 (dim.kind, dim.names, dim.units, dim.ncells), what)
        np.testing.assert_array_equal(got.points, dim.points, err_msg=what + " points")
        np.testing.assert_array_equal(back.fields["U"][mine], fields["U"][d], err_msg=what)
        np.testing.assert_array_equal(back.cell_fields["q"][mine], cell_fields["q"][d],
                                      err_msg=what)


checks = kt.Checks()
for kind in SPACE_KINDS:
    for heavy in ("xml", "hdf5"):
        for precision in ("double", "float"):
            checks.run(check_reconstruction, kind, heavy, precision)
for heavy in ("xml", "hdf5"):
    checks.run(check_stock_reader, heavy)
for writer in ("KORVAWriter2", "KORVAWriter3"):
    for ascii in (1, 0):
        checks.run(check_plugin_writers, writer, ascii)
checks.finish()
