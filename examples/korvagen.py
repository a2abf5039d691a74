#!/usr/bin/env python3
"""Generate KORVA sample files (separated-variables solutions stored as XDMF 3).

A KORVA file is an XDMF 3 document with one top-level uniform grid per
"KORVA dim" (one factor mesh of the separated representation).  A field
u(x_1, ..., x_D) is stored as modes: for every mode m and every dim d the grid
of dim d carries an attribute "<field>_<m>" holding F(d, m) on its points
(Center="Node") or cells (Center="Cell"), and

    u(x_1, ..., x_D) = sum_m prod_d F(d, m)(x_d).

This module builds such files from analytic separated functions, so that the
exact value of every field is known anywhere (see Sample.exact), and records
what a reader is expected to report in a JSON sidecar (<file>.json).

Library use::

    import korvagen as kg
    dims = [kg.unstructured_quads(20, 20, (0, 1), (0, 1)),
            kg.polyline(np.linspace(0, 10, 21), name="t", unit="s")]
    s = kg.Sample(dims, [kg.Field("T", modes=5), kg.Field("q", center="Cell")])
    s.write("out.korva", heavy="hdf5")

Command line: ``korvagen.py --help``.
"""

import argparse
import json
import os
import sys
import time
import zlib

import numpy as np

try:
    import korvafile  # noqa: F401
except ImportError:  # run from a checkout: the module lives in python/ beside examples/
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                    os.pardir, "python"))
from korvafile import xdmf  # noqa: E402
from korvafile.grids import MeshSizes  # noqa: E402

__all__ = [
    "KorvaDim", "Field", "Sample",
    "unstructured", "polyline", "polyvertex", "unstructured_quads",
    "unstructured_triangles", "unstructured_hexahedra", "rectilinear",
    "regular", "curvilinear",
    "heat_sample", "bench_1d", "bench_2d", "bench_3x1d",
]

AXES = "XYZ"

# VTK data set type numbers.
VTK_STRUCTURED_GRID = 2
VTK_RECTILINEAR_GRID = 3
VTK_UNSTRUCTURED_GRID = 4
VTK_UNIFORM_GRID = 10

# XDMF unstructured topology -> (nodes per element, VTK cell type).
_UNSTRUCTURED = {
    "Polyvertex": (1, 1),
    "Polyline": (2, 3),
    "Triangle": (3, 5),
    "Quadrilateral": (4, 9),
    "Tetrahedron": (4, 10),
    "Hexahedron": (8, 12),
}

# Order in which the Xdmf3 reader lists the grids of a domain.
_XDMF3_RANK = {"unstructured": 0, "rectilinear": 1, "curvilinear": 2,
               "regular": 3}
_VTK_TYPE = {"unstructured": VTK_UNSTRUCTURED_GRID,
             "rectilinear": VTK_RECTILINEAR_GRID,
             "curvilinear": VTK_STRUCTURED_GRID,
             "regular": VTK_UNIFORM_GRID}


# ---------------------------------------------------------------------------
# KORVA dims (factor meshes)
# ---------------------------------------------------------------------------

class KorvaDim(MeshSizes):
    """One factor mesh.  Build it with the factory functions below.

    Attributes: kind, points (n, 3) float64 (VTK point order: x fastest for
    structured grids), ncoords (coordinates of the construction), names,
    units, cell_type (VTK), and for unstructured grids `cells` (connectivity),
    for structured grids `shape` (nx, ny, nz).
    """

    def __init__(self, kind, points, ncoords, names, units, grid_name=None,
                 dims_value=None, write_dims=True, write_units=True,
                 cells=None, topology=None, shape=None, axes=None,
                 origin=None, spacing=None, two_entry=False, force_3d=False,
                 split_geometry=False):
        self.kind = kind
        self.points = np.ascontiguousarray(points, dtype=np.float64)
        self.ncoords = int(ncoords)
        self.names = [str(n) for n in names]
        self.units = [str(u) for u in units]
        if len(self.units) < len(self.names):
            self.units += [""] * (len(self.names) - len(self.units))
        self.grid_name = grid_name
        self.dims_value = None if dims_value is None else str(dims_value)
        self.write_dims = bool(write_dims)
        if isinstance(write_units, (bool, np.bool_)):
            self.write_units = [bool(write_units)] * len(self.names)
        else:
            self.write_units = [bool(w) for w in write_units]
            self.write_units += [True] * (len(self.names) - len(self.write_units))
        self.cells = None if cells is None else np.ascontiguousarray(cells)
        self.topology = topology
        self.shape = None if shape is None else tuple(int(s) for s in shape)
        self.axes = axes            # rectilinear coordinate vectors (3)
        self.origin = origin        # regular: 3 entries, X first
        self.spacing = spacing
        self.two_entry = bool(two_entry)
        self.force_3d = bool(force_3d)
        self.split_geometry = bool(split_geometry)
        lo = self.points.min(axis=0) if len(self.points) else np.zeros(3)
        hi = self.points.max(axis=0) if len(self.points) else np.zeros(3)
        self.lo = lo
        self.extent = hi - lo
        # Axes along which the geometry varies: the analytic functions
        # depend on these only.
        self.varying = [a for a in range(3) if self.extent[a] > 0]
        if kind == "unstructured":
            self.cell_type = _UNSTRUCTURED[topology][1]
        else:
            active = sum(1 for s in self.shape if s > 1)
            if kind == "curvilinear":
                self.cell_type = {0: 1, 1: 3, 2: 9, 3: 12}[active]
            else:
                self.cell_type = {0: 1, 1: 3, 2: 8, 3: 11}[active]

    # -- sizes and centroids ------------------------------------------------
    @property
    def counts(self):
        """The point counts of a structured grid, as MeshSizes reads them."""
        return self.shape

    def unstructured_cell_count(self):
        return len(self.cells)

    def centroids(self):
        """Cell centroids (mean of the cell's points), VTK cell order."""
        if self.kind == "unstructured":
            return self.points[self.cells].mean(axis=1)
        nx, ny, nz = self.shape
        p = self.points.reshape(nz, ny, nx, 3)
        for ax in range(3):          # numpy axis 0 = z, 1 = y, 2 = x
            if p.shape[ax] > 1:
                a = [slice(None)] * 4
                b = [slice(None)] * 4
                a[ax] = slice(None, -1)
                b[ax] = slice(1, None)
                p = 0.5 * (p[tuple(a)] + p[tuple(b)])
        return p.reshape(-1, 3)

    # -- what a reader should report --------------------------------------
    def declared_dims(self):
        """(count, valid) from the Dims information, or (None, False)."""
        if not self.write_dims:
            return None, False
        if self.dims_value is None:
            return len(self.names), True
        try:
            v = int(self.dims_value.strip())
        except ValueError:
            return None, False
        if 0 <= v <= 3:
            return v, True
        return None, False

    def default_dims(self):
        """Leading axes with non-zero extent, stopping at the first flat one."""
        n = 0
        while n < 3 and self.extent[n] > 0:
            n += 1
        return n


def _opts(kw):
    """Common Information options of every factory."""
    allowed = {"grid_name", "dims_value", "write_dims", "write_units", "split_geometry"}
    bad = set(kw) - allowed
    if bad:
        raise TypeError("unknown option(s): %s" % ", ".join(sorted(bad)))
    return kw


def _pad3(coords):
    c = np.asarray(coords, dtype=np.float64)
    if c.ndim == 1:
        c = c[:, None]
    out = np.zeros((c.shape[0], 3))
    out[:, :c.shape[1]] = c
    return out


def unstructured(points, connectivity, topology, names=None, units=None,
                 **kw):
    """Any unstructured mesh: points (n, ncoords<=3), connectivity (ncells, k),
    topology one of Polyvertex, Polyline, Triangle, Quadrilateral,
    Tetrahedron, Hexahedron."""
    if topology not in _UNSTRUCTURED:
        raise ValueError("unknown topology %r" % topology)
    p = np.asarray(points, dtype=np.float64)
    if p.ndim == 1:
        p = p[:, None]
    nc = p.shape[1]
    conn = np.asarray(connectivity).reshape(-1, _UNSTRUCTURED[topology][0])
    names = list(names) if names is not None else ["x", "y", "z"][:nc]
    units = list(units) if units is not None else [""] * len(names)
    return KorvaDim("unstructured", _pad3(p), nc, names, units, cells=conn,
                    topology=topology, **_opts(kw))


def _line_points(values, axis):
    v = np.asarray(values, dtype=np.float64).ravel()
    p = np.zeros((len(v), 3))
    p[:, axis] = v
    return p


def polyline(values, name="t", unit="s", axis=0, **kw):
    """1-D mesh of line cells joining consecutive values (placed along X, or
    along `axis`; with axis > 0 the coordinate count is still 1)."""
    p = _line_points(values, axis)
    n = len(p)
    conn = np.stack([np.arange(n - 1), np.arange(1, n)], axis=1)
    return KorvaDim("unstructured", p, 1, [name], [unit], cells=conn,
                    topology="Polyline", **_opts(kw))


def polyvertex(values, name="t", unit="s", axis=0, **kw):
    """1-D mesh with one vertex cell per value."""
    p = _line_points(values, axis)
    conn = np.arange(len(p)).reshape(-1, 1)
    return KorvaDim("unstructured", p, 1, [name], [unit], cells=conn,
                    topology="Polyvertex", **_opts(kw))


def _grid_points(nx, ny, x_range, y_range, nz=1, z_range=(0.0, 0.0)):
    x = np.linspace(x_range[0], x_range[1], nx)
    y = np.linspace(y_range[0], y_range[1], ny)
    z = np.linspace(z_range[0], z_range[1], nz) if nz > 1 else \
        np.array([float(z_range[0])])
    Z, Y, X = np.meshgrid(z, y, x, indexing="ij")
    return np.stack([X.ravel(), Y.ravel(), Z.ravel()], axis=1)


def _quad_cells(nx, ny):
    j, i = np.meshgrid(np.arange(ny - 1), np.arange(nx - 1), indexing="ij")
    p0 = (j * nx + i).ravel()
    return np.stack([p0, p0 + 1, p0 + 1 + nx, p0 + nx], axis=1)


def unstructured_quads(nx, ny, x_range=(0.0, 1.0), y_range=(0.0, 1.0),
                       names=("x", "y"), units=("m", "m"), **kw):
    """nx * ny points on a rectangle, (nx-1)(ny-1) quadrilaterals."""
    return KorvaDim("unstructured", _grid_points(nx, ny, x_range, y_range),
                    2, names, units, cells=_quad_cells(nx, ny),
                    topology="Quadrilateral", **_opts(kw))


def unstructured_triangles(nx, ny, x_range=(0.0, 1.0), y_range=(0.0, 1.0),
                           names=("x", "y"), units=("m", "m"), **kw):
    """Same points as unstructured_quads, each quad split in two triangles."""
    q = _quad_cells(nx, ny)
    tri = np.empty((2 * len(q), 3), dtype=q.dtype)
    tri[0::2] = q[:, [0, 1, 2]]
    tri[1::2] = q[:, [0, 2, 3]]
    return KorvaDim("unstructured", _grid_points(nx, ny, x_range, y_range),
                    2, names, units, cells=tri, topology="Triangle",
                    **_opts(kw))


def unstructured_hexahedra(nx, ny, nz, x_range=(0.0, 1.0),
                           y_range=(0.0, 1.0), z_range=(0.0, 1.0),
                           names=("x", "y", "z"), units=("m", "m", "m"), **kw):
    """nx * ny * nz points on a box, hexahedra in VTK/XDMF corner order."""
    k, j, i = np.meshgrid(np.arange(nz - 1), np.arange(ny - 1),
                          np.arange(nx - 1), indexing="ij")
    p0 = ((k * ny + j) * nx + i).ravel()
    s = nx * ny
    hexes = np.stack([p0, p0 + 1, p0 + 1 + nx, p0 + nx,
                      p0 + s, p0 + s + 1, p0 + s + 1 + nx, p0 + s + nx],
                     axis=1)
    pts = _grid_points(nx, ny, x_range, y_range, nz, z_range)
    return KorvaDim("unstructured", pts, 3, names, units, cells=hexes,
                    topology="Hexahedron", **_opts(kw))


def rectilinear(axes, names=None, units=None, force_3d=False, **kw):
    """Rectilinear grid from 1 to 3 coordinate vectors (X first).

    Written as 2DRectMesh/VXVY (1 or 2 vectors; a 1-D grid gets a single
    Y value 0) or 3DRectMesh/VXVYVZ; force_3d writes 3DRectMesh always."""
    vecs = [np.asarray(a, dtype=np.float64).ravel() for a in axes]
    nc = len(vecs)
    if not 1 <= nc <= 3:
        raise ValueError("rectilinear needs 1 to 3 coordinate vectors")
    full = vecs + [np.zeros(1)] * (3 - nc)
    shape = tuple(len(v) for v in full)
    Z, Y, X = np.meshgrid(full[2], full[1], full[0], indexing="ij")
    pts = np.stack([X.ravel(), Y.ravel(), Z.ravel()], axis=1)
    names = list(names) if names is not None else ["x", "y", "z"][:nc]
    units = list(units) if units is not None else [""] * len(names)
    return KorvaDim("rectilinear", pts, nc, names, units, shape=shape,
                    axes=full, force_3d=force_3d, **_opts(kw))


def regular(origin, spacing, shape, names=None, units=None, two_entry=False,
            **kw):
    """Regular grid with 1 to 3 axes given X first.

    Written as 3DCoRectMesh/ORIGIN_DXDYDZ with the missing axes of size 1;
    two_entry=True writes 2DCoRectMesh/ORIGIN_DXDY (1 or 2 axes) instead."""
    origin = [float(o) for o in np.atleast_1d(origin)]
    spacing = [float(s) for s in np.atleast_1d(spacing)]
    shape = [int(n) for n in np.atleast_1d(shape)]
    nc = len(shape)
    if not (1 <= nc <= 3 and len(origin) == nc and len(spacing) == nc):
        raise ValueError("origin, spacing and shape need 1 to 3 entries each")
    if two_entry and nc > 2:
        raise ValueError("the 2-entry form holds at most 2 axes")
    o3 = origin + [0.0] * (3 - nc)
    s3 = spacing + [1.0] * (3 - nc)
    n3 = shape + [1] * (3 - nc)
    vecs = [o3[a] + s3[a] * np.arange(n3[a]) for a in range(3)]
    Z, Y, X = np.meshgrid(vecs[2], vecs[1], vecs[0], indexing="ij")
    pts = np.stack([X.ravel(), Y.ravel(), Z.ravel()], axis=1)
    names = list(names) if names is not None else ["x", "y", "z"][:nc]
    units = list(units) if units is not None else [""] * len(names)
    return KorvaDim("regular", pts, nc, names, units, shape=n3, origin=o3,
                    spacing=s3, two_entry=two_entry, **_opts(kw))


def curvilinear(nx, ny, x_range=(0.0, 1.0), y_range=(0.0, 1.0), warp=0.1,
                nz=None, z_range=(0.0, 1.0), names=None, units=None,
                two_entry=False, **kw):
    """Structured grid (2-D, or 3-D with nz) on a box, warped smoothly by
    `warp` (fraction of the extent).  Written as 3DSMesh ("1 ny nx" in 2-D);
    two_entry=True writes a 2-D grid as 2DSMesh ("ny nx")."""
    nc = 2 if nz is None else 3
    pts = _grid_points(nx, ny, x_range, y_range, nz or 1,
                       z_range if nz else (0.0, 0.0))
    lx = x_range[1] - x_range[0]
    ly = y_range[1] - y_range[0]
    u = (pts[:, 0] - x_range[0]) / lx
    v = (pts[:, 1] - y_range[0]) / ly
    # Warp interior points only, so the box outline stays the same.
    pts[:, 0] += warp * lx * np.sin(np.pi * u) * np.sin(2 * np.pi * v) / 2
    pts[:, 1] += warp * ly * np.sin(2 * np.pi * u) * np.sin(np.pi * v) / 2
    names = list(names) if names is not None else ["x", "y", "z"][:nc]
    units = list(units) if units is not None else ["m"] * len(names)
    return KorvaDim("curvilinear", pts, nc, names, units,
                    shape=(nx, ny, nz or 1), two_entry=two_entry and nc == 2,
                    **_opts(kw))


# ---------------------------------------------------------------------------
# Fields and samples
# ---------------------------------------------------------------------------

_STORED_TYPES = {"float32": np.float32, "int32": np.int32}


class Field:
    """A separated field: `modes` modes, on points (Node) or cells (Cell)."""

    def __init__(self, name, center="Node", modes=1, components=1, scale=1.0):
        if center not in ("Node", "Cell"):
            raise ValueError("center must be 'Node' or 'Cell'")
        self.name = str(name)
        self.center = center
        self.modes = int(modes)
        self.components = int(components)
        self.scale = float(scale)


class Sample:
    """A KORVA sample: dims (list of KorvaDim, file order) and fields.

    kind="sin": F(f,m,d)(x) = c * prod over varying axes a of
    (1 + A sin(B (x_a - lo_a) / L_a + C)); kind="linear": F is affine,
    c0 + sum_a c_a (x_a - lo_a) / L_a, so linear interpolation in cells is
    exact.  Coefficients depend on (seed, field name, mode, dim, component).
    `extras` lists (name, center) of plain attributes that are not fields
    (values 0, 1, 2, ... on every grid).  `storage` maps a dim (file order)
    to the type its mode arrays are written in, other than `precision`'s:
    "float32", or "int32" (F scaled by 100 and rounded); F of that dim is
    then the function as stored."""

    def __init__(self, dims, fields, precision="double", seed=0, kind="sin",
                 extras=(), storage=None):
        if precision not in ("double", "float"):
            raise ValueError("precision must be 'double' or 'float'")
        self.storage = dict(storage or {})
        if set(self.storage.values()) - set(_STORED_TYPES):
            raise ValueError("storage types are %s" % sorted(_STORED_TYPES))
        if kind not in ("sin", "linear"):
            raise ValueError("kind must be 'sin' or 'linear'")
        self.dims = list(dims)
        self.fields = list(fields)
        self.precision = precision
        self.seed = int(seed)
        self.kind = kind
        self.extras = [(str(n), c) for n, c in extras]
        names = [d.grid_name if d.grid_name is not None else "PGD%d" % (i + 1)
                 for i, d in enumerate(self.dims)]
        self.grid_names = names
        if len(set(names)) != len(names):
            raise ValueError("grid names must be unique")
        fn = [f.name for f in self.fields]
        if len(set(fn)) != len(fn):
            raise ValueError("field names must be unique")
        self._coef = {}

    # -- analytic functions ---------------------------------------------------
    def _field(self, field):
        if isinstance(field, Field):
            return field
        for f in self.fields:
            if f.name == field:
                return f
        raise KeyError(field)

    def _coefficients(self, f, mode, d, comp):
        key = (f.name, mode, d, comp)
        c = self._coef.get(key)
        if c is None:
            rng = np.random.default_rng(
                [self.seed, zlib.crc32(f.name.encode()), mode, d, comp])
            amp = rng.uniform(0.1, 0.5, 3)
            freq = rng.uniform(0.5, 3.0, 3)
            phase = rng.uniform(0.0, 2 * np.pi, 3)
            c0 = rng.uniform(1.0, 2.0)
            slope = rng.uniform(-0.5, 0.5, 3)
            scale = 1.0
            if d == 0:
                scale = f.scale / (1.0 + mode)
            c = (amp, freq, phase, c0, slope, scale)
            self._coef[key] = c
        return c

    def evaluate(self, field, mode, dim, coords):
        """F(field, mode, dim) at coords (n, k), k <= 3 coordinates X, Y, Z
        of the dim (missing ones taken as 0).  Returns (n, components)."""
        f = self._field(field)
        d = self.dims[dim]
        x = _pad3(coords)
        out = np.empty((x.shape[0], f.components))
        for comp in range(f.components):
            amp, freq, phase, c0, slope, scale = \
                self._coefficients(f, mode, dim, comp)
            if self.kind == "sin":
                v = np.ones(x.shape[0])
                for a in d.varying:
                    u = (x[:, a] - d.lo[a]) / d.extent[a]
                    v *= 1.0 + amp[a] * np.sin(freq[a] * u + phase[a])
            else:
                v = np.full(x.shape[0], c0)
                for a in d.varying:
                    v += slope[a] * (x[:, a] - d.lo[a]) / d.extent[a]
            out[:, comp] = scale * v
        return self._as_stored(dim, out)

    def _as_stored(self, dim, values):
        kind = self.storage.get(dim)
        if kind == "float32":
            return values.astype(np.float32).astype(np.float64)
        if kind == "int32":
            return np.rint(100.0 * values)
        return values

    def exact(self, field, coords_by_dim):
        """sum_m prod_d F(field, m, d)(x_d); coords_by_dim maps every dim
        index to coordinates (n, k) or (1, k).  Returns (n, components)."""
        f = self._field(field)
        if not isinstance(coords_by_dim, dict):
            coords_by_dim = dict(enumerate(coords_by_dim))
        missing = set(range(len(self.dims))) - set(coords_by_dim)
        if missing:
            raise ValueError("no coordinates for dim(s) %s" % sorted(missing))
        total = None
        for m in range(f.modes):
            prod = None
            for d in range(len(self.dims)):
                v = self.evaluate(f, m, d, coords_by_dim[d])
                prod = v if prod is None else prod * v
            total = prod if total is None else total + prod
        return total

    def _dtype(self, dim=None):
        if dim in self.storage:
            return _STORED_TYPES[self.storage[dim]]
        return np.float64 if self.precision == "double" else np.float32

    def nodal(self, field, mode, dim):
        """Array written for a Node field: F at the points."""
        a = self.evaluate(field, mode, dim, self.dims[dim].points)
        return self._shape(a).astype(self._dtype(dim))

    def cellwise(self, field, mode, dim):
        """Array written for a Cell field: F at the cell centroids."""
        a = self.evaluate(field, mode, dim, self.dims[dim].centroids())
        return self._shape(a).astype(self._dtype(dim))

    @staticmethod
    def _shape(a):
        return a[:, 0] if a.shape[1] == 1 else a

    def values(self, field, mode, dim):
        f = self._field(field)
        if f.center == "Node":
            return self.nodal(f, mode, dim)
        return self.cellwise(f, mode, dim)

    # -- metadata --------------------------------------------------------------
    def xdmf3_order(self):
        return sorted(range(len(self.dims)),
                      key=lambda i: (_XDMF3_RANK[self.dims[i].kind], i))

    def metadata(self):
        order = self.xdmf3_order()
        grids = []
        for i, d in enumerate(self.dims):
            count, valid = d.declared_dims()
            if valid:
                names = (d.names + [""] * 3)[:count]
                units = [u if (k < len(d.names) and d.write_units[k]) else ""
                         for k, u in enumerate((d.units + [""] * 3)[:count])]
            else:
                # Missing or unusable Dims: the reader's default rule.
                count = d.default_dims()
                k = order.index(i)
                names = ["C%d %s" % (k, AXES[a]) for a in range(count)]
                units = [""] * count
            # Values as stored (float precision rounds coordinates).
            stored = np.asarray(d.points[:, :count], dtype=self._dtype())
            pts = stored.astype(np.float64)

            def as_stored(v):
                return np.asarray(v, dtype=self._dtype()).astype(
                    np.float64).tolist()
            g = {
                "name": self.grid_names[i],
                "kind": d.kind,
                "vtk_type": _VTK_TYPE[d.kind],
                "cell_type": d.cell_type,
                "dims": count,
                "names": names,
                "units": units,
                "min": pts.min(axis=0).tolist() if count else [],
                "max": pts.max(axis=0).tolist() if count else [],
                "points": d.npoints,
                "cells": d.ncells,
                "ncoords": d.ncoords,
                "dims_value": (None if not d.write_dims else
                               d.dims_value if d.dims_value is not None
                               else str(len(d.names))),
                "dims_valid": bool(valid),
            }
            if d.kind == "regular":
                g["origin"] = as_stored(d.origin[:count])
                g["spacing"] = as_stored(d.spacing[:count])
                g["last_index"] = [n - 1 for n in d.shape[:count]]
            if d.kind in ("rectilinear", "regular", "curvilinear"):
                g["shape"] = list(d.shape)
            grids.append(g)
        return {
            "precision": self.precision,
            "kind": self.kind,
            "seed": self.seed,
            "grids": grids,
            "xdmf3_order": order,
            "point_fields": {f.name: f.modes for f in self.fields
                             if f.center == "Node"},
            "cell_fields": {f.name: f.modes for f in self.fields
                            if f.center == "Cell"},
            "components": {f.name: f.components for f in self.fields},
            "other_point_arrays": [n for n, c in self.extras if c == "Node"],
            "other_cell_arrays": [n for n, c in self.extras if c == "Cell"],
        }

    # -- writing -----------------------------------------------------------------
    def write(self, path, heavy="xml", version=3, inline_below=0,
              exact=False):
        """Write `path` (.korva), `<stem>.h5` when heavy="hdf5", and the JSON
        sidecar `path + ".json"`.  Returns the metadata.

        version=2 writes the older format: root Version "2.0" and inline
        DataItems without a Format attribute (XML is the XDMF 2 default),
        which the Xdmf3 parser rejects.  With heavy="hdf5", arrays of fewer
        than `inline_below` values stay inline.  exact=True adds to the
        sidecar, per grid, the points and every attribute as stored."""
        if heavy not in ("xml", "hdf5"):
            raise ValueError("heavy must be 'xml' or 'hdf5'")
        if version not in (2, 3):
            raise ValueError("version must be 2 or 3")
        prec = 8 if self.precision == "double" else 4

        def build(heavy_data):
            return xdmf.document([self._grid_xml(i, d, heavy_data)
                                  for i, d in enumerate(self.dims)], version)

        xdmf.write_pair(path, heavy, build, precision=prec,
                        inline_below=int(inline_below), xml_format=version >= 3)
        meta = self.metadata()
        if exact:
            for i, g in enumerate(meta["grids"]):
                g["exact"] = self.stored_arrays(i)
        with open(path + ".json", "w", encoding="utf-8") as fh:
            json.dump(meta, fh, indent=1)
            fh.write("\n")
        return meta

    def stored_arrays(self, i):
        """Points (x, y, z per point, as stored) and every attribute of grid
        i (flattened, as stored), keyed by attribute name."""
        d = self.dims[i]
        arrays = {}
        for f in self.fields:
            for m in range(f.modes):
                arrays["%s_%d" % (f.name, m)] = \
                    self.values(f, m, i).astype(np.float64).ravel().tolist()
        return {"points": d.points.astype(self._dtype()).astype(np.float64)
                .ravel().tolist(),
                "arrays": arrays}

    def _information(self, d):
        """The Dims, Dim and Unit pairs, with the options for unusual files."""
        if not d.write_dims:
            return []
        dv = d.dims_value if d.dims_value is not None else len(d.names)
        pairs = [("Dims", dv)]
        for k, name in enumerate(d.names):
            pairs.append(("Dim%d" % k, name))
            if d.write_units[k]:
                pairs.append(("Unit%d" % k, d.units[k]))
        return pairs

    def _grid_xml(self, i, d, heavy):
        g = self.grid_names[i]
        if d.kind == "unstructured":
            npe = _UNSTRUCTURED[d.topology][0]
            body = xdmf.unstructured(heavy, g, d.points, d.topology, d.cells, npe,
                                     split=d.split_geometry)
        elif d.kind == "rectilinear":
            body = xdmf.rectilinear(heavy, g, d.axes, d.ncoords == 3 or d.force_3d)
        elif d.kind == "curvilinear":
            body = xdmf.curvilinear(heavy, g, d.points, d.shape, d.two_entry,
                                    split=d.split_geometry)
        else:
            body = xdmf.regular(heavy, g, d.origin, d.spacing, d.shape,
                                d.two_entry)
        parts = [body, xdmf.information(self._information(d))]
        # Mode arrays stored as float32 in a double file keep their own precision.
        modes_heavy = heavy if self.storage.get(i) != "float32" else xdmf.HeavyData(
            4, heavy.h5, heavy.h5name, heavy.inline_below, heavy.xml_format)
        for f in self.fields:
            for m in range(f.modes):
                parts.append(xdmf.attribute(modes_heavy, g, "%s_%d" % (f.name, m),
                                            f.center, self.values(f, m, i)))
        for name, center in self.extras:
            n = d.npoints if center == "Node" else d.ncells
            parts.append(xdmf.attribute(heavy, g, name, center,
                                        np.arange(n, dtype=np.float64)))
        return xdmf.grid(g, "".join(parts))


# ---------------------------------------------------------------------------
# Ready-made samples
# ---------------------------------------------------------------------------

def heat_sample(precision="double", seed=0, kind="sin"):
    """Parametric heat problem: 2-D plate (20x20 quads points, m), time
    (21 values, s), conductivity (11 values, W/m/K); T (5 modes, Node),
    flux (3 modes, Cell)."""
    dims = [
        unstructured_quads(20, 20, (0.0, 0.2), (0.0, 0.1)),
        polyline(np.linspace(0.0, 200.0, 21), name="t", unit="s"),
        polyline(np.linspace(1.0, 51.0, 11), name="k", unit="W/m/K"),
    ]
    fields = [Field("T", "Node", modes=5, scale=100.0),
              Field("flux", "Cell", modes=3, scale=1000.0)]
    return Sample(dims, fields, precision=precision, seed=seed, kind=kind)


def bench_1d(npts, nmodes, precision="double", seed=0, kind="sin"):
    """Two 1-D space polylines (x, y) of npts points, one fixed parameter."""
    dims = [polyline(np.linspace(0.0, 1.0, npts), name="x", unit="m"),
            polyline(np.linspace(0.0, 1.0, npts), name="y", unit="m"),
            polyline(np.linspace(1.0, 2.0, 5), name="k", unit="")]
    return Sample(dims, [Field("U", "Node", modes=nmodes)],
                  precision=precision, seed=seed, kind=kind)


def bench_2d(npts, nmodes, nparams, precision="double", seed=0, kind="sin",
             param_points=11):
    """A 2-D quad mesh of about npts points plus nparams 1-D parameters."""
    n = max(int(round(np.sqrt(npts))), 2)
    dims = [unstructured_quads(n, n, (0.0, 1.0), (0.0, 1.0))]
    for p in range(nparams):
        dims.append(polyline(np.linspace(1.0, 2.0, param_points),
                             name="p%d" % (p + 1), unit=""))
    return Sample(dims, [Field("U", "Node", modes=nmodes)],
                  precision=precision, seed=seed, kind=kind)


def bench_3x1d(npts, nmodes, precision="double", seed=0, kind="sin"):
    """Three 1-D space polylines (x, y, z) of npts points each."""
    dims = [polyline(np.linspace(0.0, 1.0, npts), name=c, unit="m")
            for c in ("x", "y", "z")]
    return Sample(dims, [Field("U", "Node", modes=nmodes)],
                  precision=precision, seed=seed, kind=kind)


SAMPLES = {"heat": heat_sample}


def main(argv=None):
    ap = argparse.ArgumentParser(
        description="Write KORVA sample files (XDMF 3, separated form) with "
                    "a JSON sidecar OUT.json describing what a reader "
                    "should report.")
    g = ap.add_mutually_exclusive_group(required=True)
    g.add_argument("--sample", nargs=2, metavar=("NAME", "OUT"),
                   help="a ready-made sample: %s" % ", ".join(SAMPLES))
    g.add_argument("--bench-1d", nargs=3, metavar=("NPTS", "NMODES", "OUT"),
                   help="two 1-D space polylines of NPTS points and one "
                        "fixed 1-D parameter, NMODES modes of field U")
    g.add_argument("--bench-2d", nargs=4,
                   metavar=("NPTS", "NMODES", "NPARAMS", "OUT"),
                   help="a 2-D quad mesh of about NPTS points and NPARAMS "
                        "1-D parameters, NMODES modes of field U")
    g.add_argument("--bench-3x1d", nargs=3, metavar=("NPTS", "NMODES", "OUT"),
                   help="three 1-D space polylines of NPTS points each")
    h = ap.add_mutually_exclusive_group()
    h.add_argument("--hdf5", action="store_true",
                   help="heavy data in OUT-stem.h5 (default for benches)")
    h.add_argument("--xml", action="store_true",
                   help="heavy data inline (default for --sample)")
    ap.add_argument("--float", action="store_true",
                    help="single precision coordinates and attributes")
    ap.add_argument("--seed", type=int, default=0)
    ap.add_argument("--linear", action="store_true",
                    help="affine factor functions (exact under linear "
                         "interpolation)")
    ap.add_argument("--param-points", type=int, default=11,
                    help="values of each parameter in --bench-2d")
    a = ap.parse_args(argv)
    common = dict(precision="float" if a.float else "double", seed=a.seed,
                  kind="linear" if a.linear else "sin")
    if a.sample:
        name, out = a.sample
        if name not in SAMPLES:
            ap.error("unknown sample %r (have: %s)"
                     % (name, ", ".join(SAMPLES)))
        sample = SAMPLES[name](**common)
        heavy = "hdf5" if a.hdf5 else "xml"
    else:
        if a.bench_1d:
            npts, nmodes, out = a.bench_1d
            sample = bench_1d(int(npts), int(nmodes), **common)
        elif a.bench_2d:
            npts, nmodes, nparams, out = a.bench_2d
            sample = bench_2d(int(npts), int(nmodes), int(nparams),
                              param_points=a.param_points, **common)
        else:
            npts, nmodes, out = a.bench_3x1d
            sample = bench_3x1d(int(npts), int(nmodes), **common)
        heavy = "xml" if a.xml else "hdf5"
    t0 = time.time()
    meta = sample.write(out, heavy=heavy)
    print("wrote %s (%s, %d grids, %d points) in %.2f s"
          % (out, heavy, len(meta["grids"]),
             sum(gr["points"] for gr in meta["grids"]), time.time() - t0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
