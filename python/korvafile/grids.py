"""KORVA dims: the factor meshes of a separated representation, with their coordinate names
and units.

Build them with line, regular, rectilinear, unstructured or curvilinear. Points are kept in
VTK order (X fastest on structured grids), padded to three components.
"""
import numpy as np

from . import xdmf
from .errors import KorvaError

# Cell types by their meshio names: XDMF topology, points per cell, code in a mixed stream.
CELL_TYPES = {
    "vertex": ("Polyvertex", 1, 1),
    "line": ("Polyline", 2, 2),
    "triangle": ("Triangle", 3, 4),
    "quad": ("Quadrilateral", 4, 5),
    "tetra": ("Tetrahedron", 4, 6),
    "pyramid": ("Pyramid", 5, 7),
    "wedge": ("Wedge", 6, 8),
    "hexahedron": ("Hexahedron", 8, 9),
}
# Cell types whose code in a mixed stream is followed by their number of points.
COUNTED_IN_MIXED = ("vertex", "line")


def structured_cell_count(counts):
    """Cells of a structured grid of these point counts (a flat axis adds no cells)."""
    return int(np.prod([max(int(n) - 1, 1) for n in counts]))


class MeshSizes:
    """npoints and ncells of a KORVA dim that has kind and points, the point counts of a
    structured grid as counts and the cells of an unstructured one as
    unstructured_cell_count()."""

    @property
    def npoints(self):
        return len(self.points)

    @property
    def ncells(self):
        if self.kind == "unstructured":
            return self.unstructured_cell_count()
        return structured_cell_count(self.counts)


class Dim(MeshSizes):
    """One KORVA dim. kind is "unstructured", "rectilinear", "regular" or "curvilinear";
    names and units hold one entry per coordinate; points is (npoints, 3). Unstructured dims
    have cells, a list of (meshio cell type, connectivity) blocks; structured ones counts
    (nx, ny, nz); rectilinear ones axes (three coordinate vectors); regular ones origin and
    spacing (three entries each). grid_name is the grid's name in a file read back."""

    def __init__(self, kind, points, names, units, cells=None, counts=None, axes=None,
                 origin=None, spacing=None, grid_name=None):
        self.kind = kind
        self.points = points
        self.names = names
        self.units = units
        self.cells = cells
        self.counts = counts
        self.axes = axes
        self.origin = origin
        self.spacing = spacing
        self.grid_name = grid_name

    @property
    def ncoords(self):
        return len(self.names)

    def unstructured_cell_count(self):
        return sum(len(connectivity) for _, connectivity in self.cells)

    def describe(self):
        """How errors name this KORVA dim: its coordinate names."""
        return "(%s)" % ", ".join(self.names) if self.names else "(no coordinates)"

    def geometry_xml(self, heavy, group):
        """Topology and geometry elements of this KORVA dim's grid."""
        if self.kind == "unstructured":
            return xdmf.unstructured(heavy, group, self.points, *self._topology())
        if self.kind == "rectilinear":
            return xdmf.rectilinear(heavy, group, self.axes, self.counts[2] > 1)
        if self.kind == "regular":
            return xdmf.regular(heavy, group, self.origin, self.spacing, self.counts)
        return xdmf.curvilinear(heavy, group, self.points, self.counts)

    def _topology(self):
        """(topology, connectivity, points per element, elements): one block is written as
        its own type, several as a mixed stream of code, [count,] point ids per cell."""
        if len(self.cells) == 1:
            kind, connectivity = self.cells[0]
            topology, per_cell, _ = CELL_TYPES[kind]
            return topology, connectivity, per_cell, len(connectivity)
        stream = []
        for kind, connectivity in self.cells:
            _, per_cell, code = CELL_TYPES[kind]
            head = [code, per_cell] if kind in COUNTED_IN_MIXED else [code]
            heads = np.tile(np.array(head, dtype=np.int64), (len(connectivity), 1))
            stream.append(np.hstack([heads, connectivity]).ravel())
        return "Mixed", np.concatenate(stream), None, self.ncells


def check_names(names, what):
    """Refuses a coordinate without a name (the plug-in would show it as a blank)."""
    for name in names:
        if not isinstance(name, str) or not name.strip():
            raise KorvaError("%s: every coordinate needs a name, got %r" % (what, names))


def _names_units(names, units, count, what):
    names = [names] if isinstance(names, str) else list(names or [])
    if len(names) != count:
        raise KorvaError("%s has %d coordinate(s) but %d name(s) were given"
                         % (what, count, len(names)))
    check_names(names, what)
    if units is None:
        units = [""] * count
    units = [units] if isinstance(units, str) else list(units)
    if len(units) != count or not all(isinstance(u, str) for u in units):
        raise KorvaError("%s: %d unit(s) expected (empty strings are fine), got %r"
                         % (what, count, units))
    return names, units


def real_numbers(values, what):
    """values as an array of doubles. Complex values are refused (a file holds real numbers
    only: casting would silently drop the imaginary parts), as are values that are not
    numbers."""
    try:
        array = np.asarray(values)
        real = None if np.iscomplexobj(array) else array.astype(np.float64)
    except (TypeError, ValueError) as error:
        raise KorvaError("%s: not numbers (%s)" % (what, error)) from error
    if real is None:
        raise KorvaError("%s: complex values; write the real and imaginary parts as two "
                         "fields" % what)
    return real


def _finite(values, what):
    array = real_numbers(values, what)
    if not np.all(np.isfinite(array)):
        raise KorvaError("%s: values that are not finite" % what)
    return array


def _vector(values, what, increasing=False):
    vector = _finite(values, what)
    if vector.ndim != 1 or len(vector) == 0:
        raise KorvaError("%s: a non-empty list of values is needed, got shape %s"
                         % (what, vector.shape))
    if increasing and np.any(np.diff(vector) <= 0):
        raise KorvaError("%s: values must increase strictly" % what)
    return vector


def _grid_points(axes):
    """Points of a tensor grid of three coordinate vectors, X fastest."""
    z, y, x = np.meshgrid(axes[2], axes[1], axes[0], indexing="ij")
    return np.stack([x.ravel(), y.ravel(), z.ravel()], axis=1)


def _pad3(points, what):
    points = _finite(points, what)
    if points.ndim == 1:
        points = points[:, None]
    if points.ndim != 2 or not 1 <= points.shape[1] <= 3 or len(points) == 0:
        raise KorvaError("%s: points must be (n, 1 to 3), got shape %s" % (what, points.shape))
    padded = np.zeros((len(points), 3))
    padded[:, :points.shape[1]] = points
    return padded, points.shape[1]


def line(values, name, unit="", grid="auto"):
    """A one-coordinate KORVA dim (time, a parameter): values along X. grid="auto" writes
    evenly spaced increasing values (numpy's linspace, within a few units in the last place)
    as a regular grid, which the reader hands out as image data, ParaView's fastest to draw;
    other values as a polyline. grid="polyline" always writes a polyline (one line cell between
    neighbours; a single value is a vertex), grid="rectilinear" a one-dimensional rectilinear
    grid (values must increase), grid="regular" a regular grid (values must be evenly
    spaced)."""
    if grid not in ("auto", "polyline", "rectilinear", "regular"):
        raise KorvaError("line %r: grid must be 'auto', 'polyline', 'rectilinear' or 'regular', "
                         "not %r" % (name, grid))
    names, units = _names_units(name, unit, 1, "line")
    if grid == "rectilinear":
        return rectilinear([values], names, units)
    vector = _vector(values, "line %r" % name)
    single = getattr(values, "dtype", None) == np.float32
    even = evenly_spaced(vector, np.finfo(np.float32 if single else np.float64).eps)
    if grid == "regular" and not even:
        raise KorvaError("line %r: a regular grid needs evenly spaced increasing values" % name)
    if even and grid != "polyline":
        step = (vector[-1] - vector[0]) / (len(vector) - 1)
        return regular([vector[0]], [step], [len(vector)], names, units)
    points = np.zeros((len(vector), 3))
    points[:, 0] = vector
    ids = np.arange(len(vector), dtype=np.int64)
    cells = ([("line", np.stack([ids[:-1], ids[1:]], axis=1))] if len(vector) > 1
             else [("vertex", ids[:, None])])
    return Dim("unstructured", points, names, units, cells=cells)


def evenly_spaced(vector, epsilon):
    """Whether at least two strictly increasing values lie one step apart, within what
    rounding first + i * step to the values' type (of machine epsilon epsilon) may add: a few
    units in the last place of the largest value."""
    if len(vector) < 2 or np.any(np.diff(vector) <= 0):
        return False
    first, last = float(vector[0]), float(vector[-1])
    step = (last - first) / (len(vector) - 1)
    tolerance = 4.0 * epsilon * max(abs(first), abs(last), step)
    expected = first + step * np.arange(len(vector))
    return bool(np.all(np.abs(vector - expected) <= tolerance))


def regular(origin, spacing, counts, names, units=None):
    """A regular grid of 1 to 3 coordinates: origin, spacing and point counts, X first."""
    counts = [int(n) for n in np.atleast_1d(counts)]
    what = "regular grid %r" % (names,)
    origin = list(_finite(np.atleast_1d(origin), what + " origin"))
    spacing = list(_finite(np.atleast_1d(spacing), what + " spacing"))
    if not (1 <= len(counts) <= 3 and len(origin) == len(counts) == len(spacing)):
        raise KorvaError("%s: origin, spacing and counts need 1 to 3 entries each" % what)
    if min(counts) < 1 or min(spacing) <= 0:
        raise KorvaError("%s: counts must be at least 1 and spacings positive" % what)
    names, units = _names_units(names, units, len(counts), "regular grid")
    pad = 3 - len(counts)
    origin, spacing, counts = origin + [0.0] * pad, spacing + [1.0] * pad, counts + [1] * pad
    axes = [origin[a] + spacing[a] * np.arange(counts[a]) for a in range(3)]
    return Dim("regular", _grid_points(axes), names, units, counts=counts, origin=origin,
               spacing=spacing)


def rectilinear(axes, names, units=None):
    """A rectilinear grid from 1 to 3 increasing coordinate vectors, X first."""
    if not 1 <= len(axes) <= 3:
        raise KorvaError("rectilinear grid %r: 1 to 3 coordinate vectors needed" % (names,))
    names, units = _names_units(names, units, len(axes), "rectilinear grid")
    vectors = [_vector(a, "rectilinear grid axis %r" % n, increasing=True)
               for a, n in zip(axes, names)]
    vectors += [np.zeros(1)] * (3 - len(vectors))
    return Dim("rectilinear", _grid_points(vectors), names, units,
               counts=[len(v) for v in vectors], axes=vectors)


def curvilinear(points, counts, names, units=None):
    """A structured grid: points (nx * ny * nz, 2 or 3) in VTK order (X fastest) and counts
    (nx, ny[, nz])."""
    counts = [int(n) for n in counts] + [1] * (3 - len(counts))
    padded, _ = _pad3(points, "curvilinear grid %r" % (names,))
    if len(counts) != 3 or min(counts) < 1 or int(np.prod(counts)) != len(padded):
        raise KorvaError("curvilinear grid %r: counts %r do not give its %d points"
                         % (names, counts, len(padded)))
    names = [names] if isinstance(names, str) else list(names or [])
    if not 1 <= len(names) <= 3:
        raise KorvaError("curvilinear grid %r: 1 to 3 coordinate names needed" % (names,))
    names, units = _names_units(names, units, len(names), "curvilinear grid")
    return Dim("curvilinear", padded, names, units, counts=counts)


def _cell_blocks(cells):
    """(type, connectivity) pairs from pairs, a dict or meshio cell blocks."""
    if isinstance(cells, dict):
        return list(cells.items())
    blocks = []
    for block in cells:
        if hasattr(block, "type") and hasattr(block, "data"):
            blocks.append((block.type, block.data))
        else:
            kind, connectivity = block
            blocks.append((kind, connectivity))
    return blocks


def unstructured(points, cells=None, names=None, units=None):
    """An unstructured mesh: points (n, 1 to 3) and cell blocks, given as (meshio cell type,
    connectivity) pairs or a dict of them; or a meshio.Mesh as points (cells then taken from
    it). The number of coordinates is the number of names (at most the point components)."""
    if hasattr(points, "points") and hasattr(points, "cells"):
        if cells is not None:
            raise KorvaError("unstructured: cells come from the mesh, do not pass them too")
        points, cells = points.points, points.cells
    padded, components = _pad3(points, "unstructured mesh %r" % (names,))
    names = [names] if isinstance(names, str) else list(names or [])
    if not 1 <= len(names) <= components:
        raise KorvaError("unstructured mesh %r: 1 to %d coordinate names needed for points "
                         "with %d components" % (names, components, components))
    names, units = _names_units(names, units, len(names), "unstructured mesh")
    blocks = []
    for kind, connectivity in _cell_blocks(cells if cells is not None else []):
        if kind not in CELL_TYPES:
            raise KorvaError("unstructured mesh %r: cell type %r is not supported (supported: "
                             "%s)" % (names, kind, ", ".join(CELL_TYPES)))
        connectivity = np.asarray(connectivity)
        per_cell = CELL_TYPES[kind][1]
        if connectivity.dtype.kind not in "iu" or connectivity.ndim != 2 \
                or connectivity.shape[1] != per_cell or len(connectivity) == 0:
            raise KorvaError("unstructured mesh %r: %s cells need an integer array of shape "
                             "(cells, %d), got %s %s" % (names, kind, per_cell,
                                                         connectivity.dtype, connectivity.shape))
        if connectivity.min() < 0 or connectivity.max() >= len(padded):
            raise KorvaError("unstructured mesh %r: %s cells use points outside 0 to %d"
                             % (names, kind, len(padded) - 1))
        blocks.append((kind, connectivity.astype(np.int64)))
    if not blocks:
        raise KorvaError("unstructured mesh %r: no cells" % (names,))
    return Dim("unstructured", padded, names, units, cells=blocks)
