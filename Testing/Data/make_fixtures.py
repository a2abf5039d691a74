#!/usr/bin/env python3
"""Write the KORVA test fixtures into OUTDIR (each with its .json sidecar).

Usage: make_fixtures.py OUTDIR [NAME ...]

Runs with python3 (numpy, h5py) or pvpython.  FIXTURES maps each file name
to (builder, heavy); a builder returns a korvagen.Sample, so tests can also
rebuild a fixture in memory and call Sample.exact() on it.
"""

import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                os.pardir, os.pardir, "examples"))
import korvagen as kg  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reconstruction_cases  # noqa: E402


def heat_float():
    return kg.heat_sample(precision="float")


def mixed():
    dims = [
        kg.rectilinear([np.array([1.0, 2.0, 4.0, 8.0, 16.0, 32.0]) * 1e5],
                       names=["p"], units=["Pa"], grid_name="R"),
        kg.unstructured_quads(6, 5, (0.0, 1.0), (0.0, 0.5), grid_name="Q"),
        kg.regular([-1.0, 0.0], [0.5, 0.25], [5, 4], names=["u", "v"],
                   units=["m", "m"], grid_name="U"),
        kg.polyline(np.linspace(0.0, 3.0, 7), name="t", unit="s",
                    grid_name="L"),
    ]
    return kg.Sample(dims, [kg.Field("A", "Node", modes=2),
                            kg.Field("B", "Cell", modes=1)], seed=1)


def nodims():
    dims = [
        kg.unstructured_quads(5, 4, (0.0, 2.0), (-1.0, 1.0),
                              write_dims=False),
        kg.polyline(np.linspace(0.0, 1.0, 5), axis=1, write_dims=False),
        kg.rectilinear([[0.0, 0.5, 1.5], [1.0, 2.0, 2.5, 3.0]],
                       write_dims=False),
    ]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=1)], seed=2)


def nodims_order():
    # Default names count grids in the reader's order, not the file's.
    dims = [
        kg.rectilinear([[0.0, 0.5, 1.5], [1.0, 2.0, 2.5]], write_dims=False),
        kg.unstructured_quads(3, 4, (0.0, 2.0), (-1.0, 1.0),
                              write_dims=False),
    ]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=1)], seed=11)


def units():
    dims = [kg.unstructured_quads(4, 3, (0.0, 1.0), (0.0, 1.0),
                                  write_units=[True, False])]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=1)], seed=3)


def time_kinds():
    dims = [
        kg.polyvertex([0.0, 0.25, 1.0], name="t1", unit="s"),
        kg.polyline([0.0, 0.5, 1.0, 1.5, 2.0], name="t2", unit="s"),
        kg.rectilinear([[0.1, 0.2, 0.4]], names=["t3"], units=["s"]),
        kg.regular([2.0], [0.5], [3], names=["t4"], units=["s"]),
    ]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=1)], seed=4)


def time_past_its_points():
    """A plate and a time line of three points whose second cell names point 7 (in the HDF5
    connectivity, where no check of the light data sees it)."""
    dims = [kg.unstructured_quads(3, 3, (0.0, 1.0), (0.0, 1.0)),
            kg.unstructured([0.0, 0.5, 1.0], [[0, 1], [1, 7]], "Polyline", names=["t"],
                            units=["s"])]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=1)], seed=13)


def uniform_space():
    dims = [
        kg.regular([0.0], [0.1], [11], names=["x"], units=["m"]),
        kg.regular([0.0], [0.1], [21], names=["y"], units=["m"]),
        kg.polyline(np.linspace(1.0, 3.0, 5), name="k", unit="W/m/K"),
    ]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=2),
                            kg.Field("C", "Cell", modes=1)], seed=5)


def bad_dims():
    dims = [kg.unstructured_quads(3, 3, dims_value=v) for v in
            ("abc", "-1", "7")]
    dims.append(kg.unstructured_quads(3, 3, names=("x", "y", "z"),
                                      units=("m", "m", "m"), dims_value="3"))
    return kg.Sample(dims, [kg.Field("U", "Node", modes=1)], seed=6)


def underscore():
    dims = [kg.unstructured_quads(4, 4, (0.0, 1.0), (0.0, 1.0))]
    fields = [kg.Field("heat_flux", "Node", modes=3),
              kg.Field("U", "Node", modes=2),
              kg.Field("T", "Cell", modes=1)]
    return kg.Sample(dims, fields, seed=7, extras=[("plain", "Node")])


def many_modes():
    # More than ten modes: listed U_0 ... U_9, U_10, U_11 on the panel.
    dims = [kg.unstructured_quads(3, 3, (0.0, 1.0), (0.0, 1.0))]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=12),
                            kg.Field("C", "Cell", modes=11)], seed=12)


def hex3d():
    dims = [kg.unstructured_hexahedra(4, 3, 3, (0.0, 1.0), (0.0, 0.5),
                                      (0.0, 0.25)),
            kg.polyline(np.linspace(1.0, 2.0, 6), name="k", unit="")]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=2)], seed=8)


def curvi():
    dims = [kg.curvilinear(7, 5, (0.0, 1.0), (0.0, 0.5), warp=0.15),
            kg.polyline(np.linspace(0.0, 1.0, 4), name="k", unit="")]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=1)], seed=9)


def vector():
    dims = [kg.unstructured_triangles(4, 3, (0.0, 1.0), (0.0, 1.0)),
            kg.polyline(np.linspace(0.0, 1.0, 5), name="t", unit="s")]
    return kg.Sample(dims, [kg.Field("V", "Node", modes=2, components=3),
                            kg.Field("W", "Cell", modes=1, components=3)],
                     seed=10)


def sync_pair(low, high, seed):
    """A plate and a coordinate Amp over [low, high], for the synchronisation module."""
    dims = [kg.unstructured_quads(3, 3, (0.0, 1.0), (0.0, 1.0)),
            kg.polyline(np.linspace(low, high, 5), name="Amp", unit="V")]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=1)], seed=seed)


def pgd_reversed():
    """Grids in file order PGD2 (time), PGD1 (plate): the Xdmf2 back end reads PGD1 first."""
    dims = [kg.polyline(np.linspace(0.0, 2.0, 5), name="t", unit="s",
                        grid_name="PGD2"),
            kg.unstructured_quads(4, 3, (0.0, 1.0), (0.0, 0.5),
                                  grid_name="PGD1")]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=2)], seed=40)


def line_pair(npoints, make):
    """Two one-coordinate grids of npoints each: their product has npoints squared points."""
    dims = [make(0.0, 1.0, npoints, "x"), make(0.0, 2.0, npoints, "y")]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=2)], seed=50)


def polyline_dim(low, high, npoints, name):
    return kg.polyline(np.linspace(low, high, npoints), name=name, unit="m")


def regular_dim(low, high, npoints, name):
    return kg.regular([low], [(high - low) / (npoints - 1)], [npoints],
                      names=[name], units=["m"])
def older_structured(space):
    """An older-format file: one structured space grid and an inline time line."""
    def build():
        dims = [space(), kg.polyline(np.linspace(0.0, 1.0, 3), name="t", unit="s")]
        return kg.Sample(dims, [kg.Field("U", "Node", modes=2),
                                kg.Field("F", "Cell", modes=1)], seed=50)
    return build


OLDER_SPACES = {
    "regular": lambda: kg.regular([0.5, -1.0], [0.25, 0.5], [5, 4], two_entry=True),
    "rectilinear": lambda: kg.rectilinear([[0.0, 0.1, 0.3, 0.6, 1.0], [0.0, 0.5, 2.0, 4.5]]),
    "curvilinear": lambda: kg.curvilinear(5, 4, (0.0, 1.0), (0.0, 0.5), two_entry=True),
    "curvilinear3d": lambda: kg.curvilinear(5, 4, (0.0, 1.0), (0.0, 0.5), nz=3),
}


FIXTURES = {
    "sync_a.korva": (lambda: sync_pair(0.0, 2.0, 30), "xml"),
    "sync_b.korva": (lambda: sync_pair(1.0, 3.0, 31), "xml"),
    "heat_xml.korva": (kg.heat_sample, "xml"),
    "heat_h5.korva": (kg.heat_sample, "hdf5"),
    "heat_float.korva": (heat_float, "xml"),
    "mixed.korva": (mixed, "xml"),
    "nodims.korva": (nodims, "xml"),
    "nodims_order.korva": (nodims_order, "xml"),
    "units.korva": (units, "xml"),
    "time_kinds.korva": (time_kinds, "xml"),
    "time_past_its_points.korva": (time_past_its_points, "hdf5"),
    "uniform_space.korva": (uniform_space, "xml"),
    "bad_dims.korva": (bad_dims, "xml"),
    "underscore.korva": (underscore, "xml"),
    "hex3d.korva": (hex3d, "xml"),
    "many_modes.korva": (many_modes, "xml"),
    "curvi.korva": (curvi, "xml"),
    "vector.korva": (vector, "hdf5"),
    "pgd_reversed.korva": (pgd_reversed, "xml"),
    "curvi_h5.korva": (curvi, "hdf5"),
    # Products beyond any machine's memory, and one that fits but is large.
    "huge_lines.korva": (lambda: line_pair(100001, polyline_dim), "hdf5"),
    "huge_regular.korva": (lambda: line_pair(100001, regular_dim), "hdf5"),
    "large_lines.korva": (lambda: line_pair(3000, polyline_dim), "hdf5"),
}
# Files the stock reader cannot read either: the cross-check leaves them out.
BROKEN = {"time_past_its_points.korva"}
# Older-format structured grids (read by the Xdmf2 back end), with their exact arrays in the
# sidecar; with HDF5, the small time line stays inline.
for _kind, _space in OLDER_SPACES.items():
    for _heavy in ("xml", "hdf5"):
        FIXTURES["older_%s_%s.korva" % (_kind, _heavy)] = (
            older_structured(_space), _heavy,
            {"version": 2, "inline_below": 10, "exact": True})



def main(argv):
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if argv else 2
    outdir = argv[0]
    names = argv[1:] or list(FIXTURES)
    unknown = [n for n in names if n not in FIXTURES]
    if unknown:
        print("unknown fixture(s): %s" % ", ".join(unknown), file=sys.stderr)
        return 2
    os.makedirs(outdir, exist_ok=True)
    t0 = time.time()
    for name in names:
        build, heavy, *options = FIXTURES[name]
        build().write(os.path.join(outdir, name), heavy=heavy,
                      **(options[0] if options else {}))
    if not argv[1:]:
        reconstruction_cases.write_cases(outdir)
    print("wrote %d fixtures in %.2f s" % (len(names), time.time() - t0))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
