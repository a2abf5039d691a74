#!/usr/bin/env python3
"""Self-check of korvagen (runs as a script or under pytest)."""

import os
import sys
import tempfile
import xml.etree.ElementTree as ET

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import korvagen as kg  # noqa: E402


def _small(precision, kind="sin"):
    dims = [kg.unstructured_quads(4, 3, (0.0, 1.0), (0.0, 0.3)),
            kg.regular([0.5, 1.0], [0.1, 0.3], [3, 2]),
            kg.polyline([0.0, 0.1, 0.7], name="t", unit="s")]
    return kg.Sample(dims, [kg.Field("T", modes=2),
                            kg.Field("q", "Cell", modes=2, components=3)],
                     precision=precision, kind=kind)


def test_inline_and_hdf5_values_are_exact():
    """Arrays in the file equal nodal()/cellwise() bit for bit."""
    import h5py
    for precision in ("double", "float"):
        s = _small(precision)
        with tempfile.TemporaryDirectory() as tmp:
            for heavy in ("xml", "hdf5"):
                path = os.path.join(tmp, "s_%s.korva" % heavy)
                s.write(path, heavy=heavy)
                grids = ET.parse(path).getroot().find("Domain")
                h5 = (h5py.File(path[:-6] + ".h5", "r") if heavy == "hdf5"
                      else None)
                for d, grid in enumerate(grids.findall("Grid")):
                    for att in grid.findall("Attribute"):
                        name, _, mode = att.get("Name").rpartition("_")
                        item = att.find("DataItem")
                        assert item.get("Precision") == (
                            "8" if precision == "double" else "4")
                        if h5 is not None:
                            got = h5[item.text.split(":", 1)[1]][()]
                        else:
                            got = np.array(item.text.split(), dtype=np.float64)
                        want = s.values(name, int(mode), d)
                        got = got.astype(want.dtype)
                        assert np.array_equal(got.ravel(), want.ravel()), \
                            (heavy, precision, att.get("Name"))
                if h5 is not None:
                    h5.close()


def test_older_format_and_exact_sidecar():
    """version=2 drops Format from inline items, small arrays stay inline
    below inline_below, and exact=True keeps the written arrays in the
    sidecar."""
    s = _small("double")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "old.korva")
        meta = s.write(path, heavy="hdf5", version=2, inline_below=10,
                       exact=True)
        root = ET.parse(path).getroot()
        assert root.get("Version") == "2.0"
        for item in root.iter("DataItem"):
            size = np.prod([int(v) for v in item.get("Dimensions").split()])
            assert item.get("Format") == ("HDF" if size >= 10 else None)
        for d, grid in enumerate(meta["grids"]):
            assert np.array_equal(grid["exact"]["points"],
                                  s.dims[d].points.ravel())
            for name, values in grid["exact"]["arrays"].items():
                field, _, mode = name.rpartition("_")
                assert np.array_equal(values,
                                      s.values(field, int(mode), d).ravel())


def test_linear_kind_cell_value_is_mean_of_corners():
    s = _small("double", kind="linear")
    for d, dim in enumerate(s.dims):
        conn = dim.cells if dim.kind == "unstructured" else None
        if conn is None:
            continue
        corner_mean = s.nodal("T", 1, d)[conn].mean(axis=1)
        assert np.allclose(s.cellwise("T", 1, d), corner_mean, rtol=1e-13)


def test_exact_broadcasts_fixed_dims():
    s = _small("double")
    pts = s.dims[0].points[:5, :2]
    fixed = {1: np.array([[0.55, 1.2]]), 2: np.array([[0.3]])}
    got = s.exact("q", {0: pts, **fixed})
    tiled = s.exact("q", {0: pts, 1: np.repeat(fixed[1], 5, axis=0),
                          2: np.repeat(fixed[2], 5, axis=0)})
    assert got.shape == (5, 3) and np.array_equal(got, tiled)


if __name__ == "__main__":
    for name, fn in list(globals().items()):
        if name.startswith("test_"):
            fn()
            print("ok  ", name)
