"""korvafile on plain python3: round trips through read, the files' structure, refused input,
writes that fail half-way, the CP and SVD forms, and life without meshio or h5py.

Run: python3 -m unittest discover -s python/tests (with python/ on PYTHONPATH or installed).
"""
import os
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from unittest import mock

import numpy as np

import korvafile as kf
from korvafile import xdmf

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, os.pardir, os.pardir, "examples")
try:
    import meshio
except ImportError:
    meshio = None


def quad_mesh(nx, ny):
    """An unstructured quad mesh of nx * ny points, its cells split in triangles on the left
    half, so that the mesh has two cell blocks."""
    x, y = np.meshgrid(np.linspace(0, 1, nx), np.linspace(0, 0.5, ny))
    points = np.stack([x.ravel(), y.ravel()], axis=1)
    j, i = np.meshgrid(np.arange(ny - 1), np.arange(nx - 1), indexing="ij")
    p = (j * nx + i).ravel()
    quads = np.stack([p, p + 1, p + 1 + nx, p + nx], axis=1)
    left = i.ravel() < (nx - 1) // 2
    triangles = np.concatenate([quads[left][:, [0, 1, 2]], quads[left][:, [0, 2, 3]]])
    return points, [("triangle", triangles), ("quad", quads[~left])]


def hexahedra_mesh():
    points = np.array([[x, y, z] for z in (0, 1) for y in (0, 1) for x in (0, 1, 2)], float)
    hexes = np.array([[0, 1, 4, 3, 6, 7, 10, 9], [1, 2, 5, 4, 7, 8, 11, 10]])
    return points, hexes


# Every kind of KORVA dim the module writes: name -> builder.
GRID_KINDS = {
    "polyline": lambda: kf.line(np.linspace(0.0, 2.0, 7) ** 2, "t", "s"),
    "single value": lambda: kf.line([3.5], "k", "W/m/K"),
    "rectilinear line": lambda: kf.line(np.linspace(1.0, 2.0, 5), "mu", "", grid="rectilinear"),
    "regular 1-D": lambda: kf.regular([0.5], [0.25], [6], ["x"], ["m"]),
    "regular 2-D": lambda: kf.regular([0.0, -1.0], [0.1, 0.2], [5, 4], ["x", "y"], ["m", "m"]),
    "regular 3-D": lambda: kf.regular([0, 0, 0], [1, 2, 3], [3, 2, 2], ["x", "y", "z"]),
    "rectilinear 2-D": lambda: kf.rectilinear([[0, 0.1, 0.4, 1.0], [2, 3, 5]], ["a", "b"],
                                              ["m", "s"]),
    "rectilinear 3-D": lambda: kf.rectilinear([[0, 1], [0, 2, 3], [1, 4]], ["x", "y", "z"]),
    "two cell blocks": lambda: kf.unstructured(*quad_mesh(5, 4), names=["x", "y"],
                                               units=["m", "m"]),
    "hexahedra": lambda: kf.unstructured(hexahedra_mesh()[0],
                                         [("hexahedron", hexahedra_mesh()[1])],
                                         ["x", "y", "z"], ["m"] * 3),
    "curvilinear": lambda: kf.curvilinear(
        np.stack([np.tile(np.arange(4.0), 3) + 0.1 * np.repeat(np.arange(3.0), 4),
                  np.repeat(np.arange(3.0), 4)], axis=1), [4, 3], ["r", "s"]),
}


def factors(dims, center, modes, components, seed):
    rng = np.random.default_rng(seed)
    rows = [d.npoints if center == "Node" else d.ncells for d in dims]
    shape = (modes,) if components == 1 else (modes, components)
    return [rng.uniform(-2, 2, (n,) + shape) for n in rows]


def stored(array, precision):
    """Values as a file of that precision holds them."""
    return np.asarray(array, np.float32 if precision == "float" else np.float64)


class Folder(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.folder = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.folder, name)


class RoundTrip(Folder):
    def check_round_trip(self, kind, heavy, precision):
        time = kf.line([0.0, 1.0, 3.0], "t", "s")
        dims = [GRID_KINDS[kind](), time]
        point = factors(dims, "Node", 3, 1, 1)
        cell = factors(dims, "Cell", 2, 3, 2)
        path = self.path("rt.korva")
        kf.write(path, dims, {"U": point}, heavy=heavy, precision=precision,
                 cell_fields={"heat_flux": cell})
        back = kf.read(path)
        self.assertEqual([d.grid_name for d in back.dims], ["PGD1", "PGD2"])
        for mine, theirs in zip(back.dims, dims):
            self.assertEqual((mine.kind, mine.names, mine.units, mine.ncells),
                             (theirs.kind, theirs.names, theirs.units, theirs.ncells))
            if theirs.kind == "regular":
                # Origin and spacing are stored; the points follow from them.
                for got, want in ((mine.origin, theirs.origin), (mine.spacing, theirs.spacing)):
                    np.testing.assert_array_equal(got, stored(want, precision))
                np.testing.assert_allclose(mine.points, theirs.points, rtol=1e-6, atol=1e-7)
            else:
                np.testing.assert_array_equal(mine.points, stored(theirs.points, precision))
            if theirs.kind == "unstructured":
                self.assertEqual([k for k, _ in mine.cells], [k for k, _ in theirs.cells])
                for (_, a), (_, b) in zip(mine.cells, theirs.cells):
                    np.testing.assert_array_equal(a, b)
        self.assertEqual(sorted(back.fields), ["U"])
        self.assertEqual(sorted(back.cell_fields), ["heat_flux"])
        for got, want in zip(back.fields["U"] + back.cell_fields["heat_flux"], point + cell):
            self.assertEqual(got.shape, want.shape)
            np.testing.assert_array_equal(got, stored(want, precision))
        return back

    def test_every_grid_kind_inline_and_hdf5_in_both_precisions(self):
        for kind in GRID_KINDS:
            for heavy in ("xml", "hdf5"):
                for precision in ("double", "float"):
                    with self.subTest(kind=kind, heavy=heavy, precision=precision):
                        self.check_round_trip(kind, heavy, precision)

    def test_what_read_gives_writes_the_same_file_again(self):
        dims = [GRID_KINDS["two cell blocks"](), GRID_KINDS["regular 2-D"]()]
        first, second = self.path("first.korva"), self.path("second.korva")
        kf.write(first, dims, {"U": factors(dims, "Node", 2, 1, 3)}, heavy="xml",
                 cell_fields={"q": factors(dims, "Cell", 1, 1, 4)})
        back = kf.read(first)
        kf.write(second, back.dims, back.fields, heavy="xml", cell_fields=back.cell_fields)
        with open(first) as a, open(second) as b:
            self.assertEqual(a.read(), b.read())

    @unittest.skipIf(meshio is None, "meshio is not installed")
    def test_meshio_mesh(self):
        points, blocks = quad_mesh(4, 3)
        mesh = meshio.Mesh(np.hstack([points, np.zeros((len(points), 1))]), blocks)
        dim = kf.unstructured(mesh, names=["x", "y"], units=["m", "m"])
        self.assertEqual(dim.ncoords, 2)
        self.assertEqual([k for k, _ in dim.cells], ["triangle", "quad"])
        path = self.path("mesh.korva")
        kf.write(path, [dim], {"U": [np.ones((len(points), 1))]}, heavy="xml")
        self.assertEqual(kf.read(path).dims[0].ncells, sum(len(c) for _, c in blocks))


class FileStructure(Folder):
    def test_grids_information_and_heavy_data_names(self):
        dims = [kf.line([0, 1, 2], "t", "s"), kf.regular([0, 0], [1, 1], [2, 2], ["x", "y"],
                                                          ["m", "cm"])]
        path = self.path("result.v2.korva")
        kf.write(path, dims, {"T": factors(dims, "Node", 2, 1, 5)})
        self.assertEqual(sorted(os.listdir(self.folder)), ["result.v2.h5", "result.v2.korva"])
        grids = ElementTree.parse(path).getroot().find("Domain").findall("Grid")
        self.assertEqual([g.get("Name") for g in grids], ["PGD1", "PGD2"])
        info = [(i.get("Name"), i.get("Value")) for i in grids[1].findall("Information")]
        self.assertEqual(info, [("Dims", "2"), ("Dim0", "x"), ("Unit0", "m"), ("Dim1", "y"),
                                ("Unit1", "cm")])
        self.assertEqual([a.get("Name") for a in grids[0].findall("Attribute")], ["T_0", "T_1"])
        # Every heavy data item names the final .h5, under the group of its grid.
        for grid in grids:
            for item in grid.iter("DataItem"):
                self.assertEqual(item.get("Format"), "HDF")
                where, dataset = item.text.split(":")
                self.assertEqual(where, "result.v2.h5")
                self.assertTrue(dataset.startswith("/%s/" % grid.get("Name")), dataset)

    def test_names_with_xml_characters_and_a_name_as_long_as_a_name_can_be(self):
        """Field and file names go into the text of heavy data items escaped; the temporary
        files of a write have short names of their own."""
        dims = [kf.line([0.0, 1.0, 2.0], "t<&>", "s")]
        values = {'T&<"q\'>': [np.arange(6.0).reshape(3, 2)]}
        for heavy in ("hdf5", "xml"):
            for name in ("a&b<c.korva", "n" * 249 + ".korva"):
                with self.subTest(heavy=heavy, name=name[:12]):
                    path = self.path(name)
                    kf.write(path, dims, values, heavy=heavy)
                    back = kf.read(path)
                    self.assertEqual(back.dims[0].names, ["t<&>"])
                    np.testing.assert_array_equal(back.fields['T&<"q\'>'][0],
                                                  values['T&<"q\'>'][0])

    def test_a_polyline_keeps_its_point_order(self):
        values = [3.0, 1.0, 2.0]
        path = self.path("unsorted.korva")
        kf.write(path, [kf.line(values, "s")], {"U": [np.eye(3)]}, heavy="xml")
        np.testing.assert_array_equal(kf.read(path).dims[0].points[:, 0], values)


def good_dims():
    return [kf.line([0.0, 1.0, 2.0], "t", "s"), kf.regular([0, 0], [1, 1], [3, 2], ["x", "y"])]


def good_fields():
    return {"U": [np.ones((3, 2)), np.ones((6, 2))]}


# Input that must be refused before anything is written: (what, call with path, text expected).
BAD_INPUT = [
    ("mode counts differ", lambda p: kf.write(p, good_dims(), {
        "U": [np.ones((3, 2)), np.ones((6, 3))]}), "2 modes on KORVA dim 0 but 3"),
    ("rows are not points", lambda p: kf.write(p, good_dims(), {
        "U": [np.ones((4, 2)), np.ones((6, 2))]}), "4 rows, but the grid has 3 points"),
    ("rows are not cells", lambda p: kf.write(p, good_dims(), None, cell_fields={
        "q": [np.ones((3, 1)), np.ones((2, 1))]}), "3 rows, but the grid has 2 cells"),
    ("component counts differ", lambda p: kf.write(p, good_dims(), {
        "V": [np.ones((3, 2, 3)), np.ones((6, 2, 2))]}), "3 components on KORVA dim 0 but 2"),
    ("a NaN", lambda p: kf.write(p, good_dims(), {
        "U": [np.ones((3, 2)), np.full((6, 2), np.nan)]}), "not finite"),
    ("an infinite coordinate", lambda p: kf.write(p, [kf.line([0, np.inf], "t")],
                                                  {"U": [np.ones((2, 1))]}), "not finite"),
    ("too large for float", lambda p: kf.write(p, good_dims(), {
        "U": [np.full((3, 2), 1e39), np.ones((6, 2))]}, precision="float"), "too large"),
    ("a factor per KORVA dim", lambda p: kf.write(p, good_dims(), {"U": [np.ones((3, 2))]}),
     "1 factor matrices for 2 KORVA dims"),
    ("a vector, not a matrix", lambda p: kf.write(p, good_dims(), {
        "U": [np.ones(3), np.ones(6)]}), "a matrix (rows, modes)"),
    ("no field name", lambda p: kf.write(p, good_dims(), {"": good_fields()["U"]}),
     "a field needs a name"),
    ("a field on points and cells", lambda p: kf.write(p, good_dims(), good_fields(),
                                                       cell_fields={"U": []}), "both"),
    ("no fields", lambda p: kf.write(p, good_dims(), {}), "no fields"),
    ("no coordinate name", lambda p: kf.line([0, 1], ""), "needs a name"),
    ("a Dim of no coordinate name", lambda p: kf.write(p, [kf.Dim(
        "rectilinear", good_dims()[0].points, [" "], [""], counts=[3, 1, 1],
        axes=[np.arange(3.0), np.zeros(1), np.zeros(1)])], {"U": [np.ones((3, 1))]}),
     "needs a name"),
    ("complex factors", lambda p: kf.write(p, good_dims(), {
        "U": [np.ones((3, 2)) * (1 + 2j), np.ones((6, 2))]}), "complex"),
    ("complex coordinates", lambda p: kf.line([0, 1j], "t"), "complex"),
    ("names missing", lambda p: kf.regular([0, 0], [1, 1], [2, 2], ["x"]), "1 name(s)"),
    ("units miscounted", lambda p: kf.rectilinear([[0, 1]], ["x"], ["m", "s"]), "unit(s)"),
    ("not a Dim", lambda p: kf.write(p, [np.arange(3)], good_fields()), "build it with"),
    ("an unknown cell type", lambda p: kf.unstructured(np.zeros((3, 2)), [("polygon", [[0, 1, 2]])],
                                                        ["x", "y"]), "not supported"),
    ("cells beyond the points", lambda p: kf.unstructured(np.zeros((3, 2)), [
        ("triangle", [[0, 1, 3]])], ["x", "y"]), "points outside"),
    ("decreasing axis", lambda p: kf.rectilinear([[0, 2, 1]], ["x"]), "increase"),
    ("more names than point components", lambda p: kf.unstructured(
        np.zeros((2, 1)), [("line", [[0, 1]])], ["x", "y"]), "1 to 1 coordinate names"),
    ("missing folder", lambda p: kf.write(os.path.join(p, "no", "out.korva"), good_dims(),
                                          good_fields()), "does not exist"),
    ("its own heavy data", lambda p: kf.write(os.path.join(os.path.dirname(p), "x.h5"),
                                              good_dims(), good_fields()), "its own"),
    ("bad heavy", lambda p: kf.write(p, good_dims(), good_fields(), heavy="hdf"), "heavy"),
    ("weights miscounted", lambda p: kf.from_cp(p, [1, 2, 3], [np.ones((3, 2)), np.ones((2, 2))],
                                                [[0, 1, 2], [0, 1]], ["a", "b"]), "3 weights"),
    ("a CP coordinate unnamed", lambda p: kf.from_cp(p, None, [np.ones((2, 1))] * 2,
                                                     [[0, 1], [0, 1]], ["a", None]), "a name"),
    ("an SVD of the wrong shapes", lambda p: kf.from_svd(p, np.ones((3, 2)), np.ones(3),
                                                         np.ones((3, 4)), [[0, 1, 2], [0, 1, 2, 3]],
                                                         ["a", "b"]), "from_svd"),
]


class RefusedInput(Folder):
    def test_bad_input_is_refused_and_nothing_is_written(self):
        earlier = self.path("out.korva")
        kf.write(earlier, good_dims(), {"U": [np.full((3, 2), 7.0), np.ones((6, 2))]})
        before = {n: open(self.path(n), "rb").read() for n in os.listdir(self.folder)}
        for what, call, expected in BAD_INPUT:
            with self.subTest(what):
                with self.assertRaises(kf.KorvaError) as raised:
                    call(earlier)
                self.assertIn(expected, str(raised.exception))
                self.assertEqual({n: open(self.path(n), "rb").read()
                                  for n in os.listdir(self.folder)}, before)

    def test_a_folder_in_the_way_is_refused(self):
        for heavy, blocked in (("xml", "out.korva"), ("hdf5", "out.h5")):
            with self.subTest(heavy=heavy):
                os.mkdir(self.path(blocked))
                with self.assertRaisesRegex(kf.KorvaError, "is a folder"):
                    kf.write(self.path("out.korva"), good_dims(), good_fields(), heavy=heavy)
                self.assertEqual(os.listdir(self.folder), [blocked])
                os.rmdir(self.path(blocked))


class FailedWrites(Folder):
    """A write that fails half-way leaves no file of its own and keeps the earlier pair."""

    def write_earlier(self, heavy):
        path = self.path("out.korva")
        kf.write(path, good_dims(), {"U": [np.full((3, 2), 7.0), np.ones((6, 2))]}, heavy=heavy)
        return path, {n: open(self.path(n), "rb").read() for n in os.listdir(self.folder)}

    def assert_unchanged(self, before, path):
        self.assertEqual({n: open(self.path(n), "rb").read() for n in os.listdir(self.folder)},
                         before)
        np.testing.assert_array_equal(kf.read(path).fields["U"][0], np.full((3, 2), 7.0))

    def test_failure_while_writing_the_heavy_data(self):
        for heavy in ("xml", "hdf5"):
            with self.subTest(heavy=heavy):
                path, before = self.write_earlier(heavy)
                calls = []

                def failing_item(heavy_data, *args, **kwargs):
                    calls.append(1)
                    if len(calls) == 4:
                        raise OSError("disk full")
                    return original(heavy_data, *args, **kwargs)

                original = xdmf.HeavyData.item
                with mock.patch.object(xdmf.HeavyData, "item", failing_item):
                    with self.assertRaisesRegex(kf.KorvaError, "cannot write .*disk full"):
                        kf.write(path, good_dims(), good_fields(), heavy=heavy)
                self.assert_unchanged(before, path)
                for name in os.listdir(self.folder):
                    os.remove(self.path(name))

    def test_failure_when_the_file_takes_its_place_puts_the_heavy_data_back(self):
        path, before = self.write_earlier("hdf5")
        replace = os.replace

        def failing_replace(source, target):
            if target == path:
                raise OSError("no room for the name")
            return replace(source, target)

        with mock.patch.object(xdmf.os, "replace", failing_replace):
            with self.assertRaisesRegex(kf.KorvaError, "no room"):
                kf.write(path, good_dims(), good_fields())
        self.assert_unchanged(before, path)

    def test_a_new_pair_replaces_the_earlier_one(self):
        path, _ = self.write_earlier("hdf5")
        kf.write(path, good_dims(), {"U": [np.full((3, 2), 5.0), np.ones((6, 2))]})
        self.assertEqual(sorted(os.listdir(self.folder)), ["out.h5", "out.korva"])
        np.testing.assert_array_equal(kf.read(path).fields["U"][0], np.full((3, 2), 5.0))


class Decompositions(Folder):
    def test_cp_weights_are_folded_into_the_first_factor(self):
        rng = np.random.default_rng(7)
        weights = np.array([2.0, -0.5, 3.0])
        parts = [rng.normal(size=(n, 3)) for n in (4, 5, 6)]
        tensor = np.einsum("r,ir,jr,kr->ijk", weights, *parts)
        path = self.path("cp.korva")
        coords = [np.arange(4.0), np.linspace(0, 1, 5), kf.regular([0, 0], [1, 1], [3, 2],
                                                                     ["x", "y"])]
        kf.from_cp(path, weights, parts, coords, ["a", "b", None], ["m", "s", None],
                   field="W", heavy="xml")
        back = kf.read(path)
        np.testing.assert_allclose(back.fields["W"][0], parts[0] * weights, rtol=1e-15)
        np.testing.assert_array_equal(back.fields["W"][1], parts[1])
        np.testing.assert_allclose(np.einsum("ir,jr,kr->ijk", *back.fields["W"]), tensor,
                                   rtol=1e-12, atol=1e-12)
        self.assertEqual([d.names for d in back.dims], [["a"], ["b"], ["x", "y"]])
        self.assertEqual([d.units for d in back.dims], [["m"], ["s"], ["", ""]])

    def test_svd_of_a_matrix_and_its_truncation(self):
        x, t = np.linspace(0, 1, 30), np.linspace(0, 2, 20)
        matrix = np.sin(np.outer(x, t)) + np.outer(x, np.ones_like(t))
        u, s, vt = np.linalg.svd(matrix)
        for rank, tolerance in ((None, 1e-12), (2, s[2] * 1.01)):
            with self.subTest(rank=rank):
                path = self.path("svd.korva")
                kf.from_svd(path, u, s, vt, [x, t], ["x", "t"], ["m", "s"], rank=rank)
                rows, columns = kf.read(path).fields["U"]
                self.assertEqual(rows.shape[1], rank or len(s))
                self.assertLess(np.abs(rows @ columns.T - matrix).max(), tolerance)


class EvenlySpacedLines(Folder):
    # Evenly spaced values become a regular grid (the reader's fastest output) unless the
    # caller names the grid; anything else stays a polyline.
    CASES = [
        ("linspace", np.linspace(0.0, 1.0, 1001), "auto", "regular"),
        ("far from the origin", np.linspace(1000.0, 1001.0, 1000), "auto", "regular"),
        ("single precision", np.linspace(-3.0, 7.0, 301, dtype=np.float32), "auto", "regular"),
        ("whole numbers", [0, 1, 2, 3], "auto", "regular"),
        ("squares", np.linspace(0.0, 2.0, 7) ** 2, "auto", "unstructured"),
        ("decreasing", np.linspace(1.0, 0.0, 5), "auto", "unstructured"),
        ("one step off by 1e-12", np.linspace(0.0, 1.0, 11) + np.eye(11)[4] * 1e-12, "auto",
         "unstructured"),
        ("single value", [3.5], "auto", "unstructured"),
        ("polyline asked for", np.linspace(0.0, 1.0, 11), "polyline", "unstructured"),
        ("rectilinear asked for", np.linspace(0.0, 1.0, 11), "rectilinear", "rectilinear"),
        ("regular asked for", np.linspace(0.0, 1.0, 11), "regular", "regular"),
    ]

    def test_kinds_and_values_read_back(self):
        for what, values, grid, kind in self.CASES:
            with self.subTest(what):
                dim = kf.line(values, "x", "m", grid=grid)
                self.assertEqual(dim.kind, kind)
                path = self.path("line.korva")
                kf.write(path, [dim], {"U": [np.ones((dim.npoints, 1))]}, heavy="xml")
                back = kf.read(path).dims[0]
                self.assertEqual(back.kind, kind)
                self.assertEqual(back.npoints, len(values))
                given = np.asarray(values, np.float64)
                ulps = 4 * np.finfo(np.asarray(values).dtype if what == "single precision"
                                    else np.float64).eps * np.abs(given).max()
                np.testing.assert_allclose(back.points[:, 0], given, rtol=0, atol=ulps)

    def test_a_regular_grid_asked_for_needs_even_values(self):
        with self.assertRaisesRegex(kf.KorvaError, "evenly spaced"):
            kf.line([0.0, 1.0, 3.0], "x", "m", grid="regular")

    def test_decompositions_write_evenly_spaced_coordinates_as_regular_grids(self):
        x, t = np.linspace(0, 1, 30), np.linspace(0, 2, 20)
        u, s, vt = np.linalg.svd(np.outer(np.sin(x), np.cos(t)))
        path = self.path("svd.korva")
        kf.from_svd(path, u, s, vt, [x, t], ["x", "t"], ["m", "s"], rank=1)
        self.assertEqual([d.kind for d in kf.read(path).dims], ["regular", "regular"])
        kf.from_cp(path, None, [np.ones((30, 1)), np.ones((3, 1))], [x, [0.0, 0.5, 2.0]],
                   ["x", "k"], ["m", ""])
        self.assertEqual([d.kind for d in kf.read(path).dims], ["regular", "unstructured"])


class ReadOtherFiles(Folder):
    def test_files_of_the_sample_generator(self):
        """The sample generator's files, whose expected names it records itself, and its
        grid forms that korvafile does not write (2DSMesh, 2DCoRectMesh, no Dims)."""
        sys.path.insert(0, EXAMPLES)
        import korvagen as kg
        dims = [kg.curvilinear(4, 3, two_entry=True), kg.regular([1, 2], [0.5, 0.25], [3, 4],
                                                                 two_entry=True),
                kg.polyline([0, 1, 2], write_dims=False), kg.unstructured_hexahedra(2, 3, 2)]
        sample = kg.Sample(dims, [kg.Field("T", modes=2), kg.Field("q", "Cell", modes=1)])
        path = self.path("gen.korva")
        meta = sample.write(path, heavy="hdf5")
        back = kf.read(path)
        self.assertEqual([d.names for d in back.dims], [g["names"] for g in meta["grids"]])
        self.assertEqual([d.kind for d in back.dims], [g["kind"] for g in meta["grids"]])
        for d, dim in enumerate(dims):
            np.testing.assert_array_equal(back.dims[d].points, dim.points)
            for name, center in (("T", "Node"), ("q", "Cell")):
                got = (back.fields if center == "Node" else back.cell_fields)[name][d]
                want = np.stack([sample.values(name, m, d) for m in range(got.shape[1])], 1)
                np.testing.assert_array_equal(got, want)

    def test_values_in_the_text_of_information_elements(self):
        """Older writers put a name or unit of more than 10 characters into the element's
        text instead of its Value."""
        path = self.path("text.korva")
        kf.write(path, [kf.line([0.0, 1.0], "conductivity", "W m-1 K-1")],
                 {"U": [np.ones((2, 1))]}, heavy="xml")
        text = open(path).read()
        for key, value in (("Dim0", "conductivity"), ("Unit0", "W m-1 K-1")):
            text = text.replace('<Information Name="%s" Value="%s"/>' % (key, value),
                                '<Information Name="%s">%s</Information>' % (key, value))
        with open(path, "w") as stream:
            stream.write(text)
        back = kf.read(path).dims[0]
        self.assertEqual((back.names, back.units), (["conductivity"], ["W m-1 K-1"]))

    def test_unreadable_files(self):
        cases = [("missing.korva", None, "cannot read"),
                 ("not_xml.korva", "just text", "cannot read"),
                 ("other.korva", "<Other/>", "not a KORVA file"),
                 ("gap.korva", None, "has modes [0, 2]")]
        kf.write(self.path("gap.korva"), good_dims(), {"U": [np.ones((3, 3)), np.ones((6, 3))]},
                 heavy="xml")
        text = open(self.path("gap.korva")).read()
        first = text.index("<Attribute", text.index('Name="PGD2"'))
        second = text.index("<Attribute", first + 1)
        with open(self.path("gap.korva"), "w") as stream:
            stream.write(text[:second] + text[text.index("<Attribute", second + 1):])
        for name, content, expected in cases:
            with self.subTest(name):
                if content is not None:
                    with open(self.path(name), "w") as stream:
                        stream.write(content)
                with self.assertRaises(kf.KorvaError) as raised:
                    kf.read(self.path(name))
                self.assertIn(expected, str(raised.exception))


class OptionalModules(Folder):
    def run_without(self, module, code):
        """Runs code in a fresh interpreter in which module cannot be imported."""
        script = ("import sys; sys.modules[%r] = None\n"
                  "import numpy as np, korvafile as kf\n"
                  "path = sys.argv[1]\n%s\n" % (module, code))
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
        return subprocess.run([sys.executable, "-c", script, self.path("out.korva")], env=env,
                              capture_output=True, text=True, check=False)

    def test_without_meshio(self):
        done = self.run_without("meshio", """
kf.write(path, [kf.unstructured([[0, 0], [1, 0], [0, 1]], [("triangle", [[0, 1, 2]])], ["x", "y"])],
         {"U": [np.ones((3, 1))]})
print(kf.read(path).dims[0].ncells)""")
        self.assertEqual((done.returncode, done.stdout.strip()), (0, "1"), done.stderr)

    def test_without_h5py_hdf5_is_refused_and_xml_works(self):
        done = self.run_without("h5py", """
try:
    kf.write(path, [kf.line([0, 1], "t")], {"U": [np.ones((2, 1))]})
except kf.KorvaError as error:
    print("refused:", error)
kf.write(path, [kf.line([0, 1], "t")], {"U": [np.ones((2, 1))]}, heavy="xml")
print(kf.read(path).fields["U"][0].shape)""")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("refused: heavy='hdf5' needs h5py", done.stdout)
        self.assertIn("(2, 1)", done.stdout)


if __name__ == "__main__":
    unittest.main()
