"""Writing KORVA files from factor matrices: write, and the CP and SVD forms."""
import numpy as np

from . import xdmf
from .errors import KorvaError
from .grids import Dim, check_names, line, real_numbers

_PRECISIONS = {"double": 8, "float": 4}
_FLOAT32_MAX = float(np.finfo(np.float32).max)


def write(path, dims, fields=None, heavy="hdf5", precision="double", cell_fields=None):
    """Writes the KORVA file path (and, with heavy="hdf5", its heavy data in the .h5 file
    beside it, named like it).

    dims: the KORVA dims, in file order (see line, regular, rectilinear, unstructured).
    fields: field name -> one factor matrix per KORVA dim, of shape (points, modes) or
    (points, modes, components); cell_fields the same with one row per cell.
    precision: "double" or "float" for coordinates and values.

    Every input is checked before anything is written; a write that fails leaves no file of
    its own and keeps an earlier pair of the same name."""
    if heavy not in ("hdf5", "xml"):
        raise KorvaError("heavy must be 'hdf5' or 'xml', not %r" % (heavy,))
    if precision not in _PRECISIONS:
        raise KorvaError("precision must be 'double' or 'float', not %r" % (precision,))
    if heavy == "hdf5":
        try:
            import h5py  # noqa: F401
        except ImportError as error:
            raise KorvaError("heavy='hdf5' needs h5py (Debian: python3-h5py); "
                             "heavy='xml' writes everything inline") from error
    dims = _checked_dims(dims, precision)
    arrays = _checked_fields(dims, fields, cell_fields, precision)
    xdmf.check_target(path, heavy)

    def build(heavy_data):
        return xdmf.document([_grid(d, dim, arrays, heavy_data) for d, dim in enumerate(dims)])

    xdmf.write_pair(path, heavy, build, precision=_PRECISIONS[precision])


def from_cp(path, weights, factors, coords, names=None, units=None, field="U", **options):
    """Writes a CP (Parafac) decomposition: weights (rank,) or None, and one factor matrix
    (points, rank) per KORVA dim, as tensor libraries hold them. The weights are folded into
    the first factor. coords gives each KORVA dim as a Dim or as the values of one coordinate,
    named by names and given units by units (one entry per KORVA dim; None for a Dim).
    Other keywords go to write."""
    factors = [np.asarray(f) for f in factors]
    if not factors or any(f.ndim != 2 for f in factors):
        raise KorvaError("from_cp: one factor matrix (points, rank) per KORVA dim is needed")
    rank = factors[0].shape[1]
    if weights is not None:
        weights = np.asarray(weights, dtype=np.float64)
        if weights.shape != (rank,):
            raise KorvaError("from_cp: %d weights for rank %d" % (weights.size, rank))
        factors[0] = factors[0] * weights[None, :]
    dims = _dims_from_coords(coords, names, units, len(factors))
    write(path, dims, {field: factors}, **options)


def from_svd(path, u, s, vt, coords, names=None, units=None, field="U", rank=None, **options):
    """Writes an SVD, M = u diag(s) vt, as two KORVA dims: the rows of M (u) and its columns
    (vt). rank keeps the leading singular triplets (all of s by default)."""
    u, s, vt = np.asarray(u), np.asarray(s), np.asarray(vt)
    rank = len(s) if rank is None else int(rank)
    if s.ndim != 1 or u.ndim != 2 or vt.ndim != 2 or not 1 <= rank <= len(s) \
            or u.shape[1] < rank or vt.shape[0] < rank:
        raise KorvaError("from_svd: u (rows, k), s (k,) and vt (k, columns) with rank %d "
                         "expected, got %s, %s, %s" % (rank, u.shape, s.shape, vt.shape))
    from_cp(path, s[:rank], [u[:, :rank], vt[:rank].T], coords, names, units, field, **options)


def _dims_from_coords(coords, names, units, count):
    if len(coords) != count:
        raise KorvaError("%d coordinate entries for %d factor matrices" % (len(coords), count))
    names = list(names) if names is not None else [None] * count
    units = list(units) if units is not None else [None] * count
    if len(names) != count or len(units) != count:
        raise KorvaError("names and units need one entry per KORVA dim (%d)" % count)
    dims = []
    for d, entry in enumerate(coords):
        if isinstance(entry, Dim):
            if names[d] is not None or units[d] is not None:
                raise KorvaError("KORVA dim %d is a Dim with its own names: give None in "
                                 "names and units" % d)
            dims.append(entry)
        elif names[d] is None:
            raise KorvaError("KORVA dim %d: its coordinate needs a name" % d)
        else:
            dims.append(line(entry, names[d], units[d] if units[d] is not None else ""))
    return dims


def _check_single(array, what, precision):
    if precision == "float" and array.size and np.abs(array).max() > _FLOAT32_MAX:
        raise KorvaError("%s: values too large for precision='float'" % what)


def _checked_dims(dims, precision):
    dims = list(dims)
    if not dims:
        raise KorvaError("at least one KORVA dim is needed")
    for d, dim in enumerate(dims):
        if not isinstance(dim, Dim):
            raise KorvaError("KORVA dim %d is a %s; build it with korvafile.line, regular, "
                             "rectilinear or unstructured" % (d, type(dim).__name__))
        check_names(dim.names, "KORVA dim %d" % d)
        _check_single(dim.points, "coordinates of KORVA dim %d %s" % (d, dim.describe()),
                      precision)
    return dims


def _checked_fields(dims, fields, cell_fields, precision):
    """[(name, center, factor matrices)] after checking names, shapes and values."""
    fields, cell_fields = dict(fields or {}), dict(cell_fields or {})
    if not fields and not cell_fields:
        raise KorvaError("no fields to write")
    both = set(fields) & set(cell_fields)
    if both:
        raise KorvaError("fields %s are given both on points and on cells" % sorted(both))
    checked = []
    for center, group in (("Node", fields), ("Cell", cell_fields)):
        for name, factors in group.items():
            if not isinstance(name, str) or not name.strip():
                raise KorvaError("a field needs a name, got %r" % (name,))
            checked.append((name, center, _checked_factors(name, center, dims, factors,
                                                           precision)))
    return checked


def _checked_factors(name, center, dims, factors, precision):
    factors = list(factors)
    if len(factors) != len(dims):
        raise KorvaError("field %r: %d factor matrices for %d KORVA dims"
                         % (name, len(factors), len(dims)))
    checked = []
    for d, (dim, factor) in enumerate(zip(dims, factors)):
        what = "field %r, KORVA dim %d %s" % (name, d, dim.describe())
        factor = real_numbers(factor, what)
        if factor.ndim not in (2, 3) or factor.shape[1] == 0 or 0 in factor.shape[2:]:
            raise KorvaError("%s: a matrix (rows, modes) or (rows, modes, components) is "
                             "needed, got shape %s" % (what, factor.shape))
        rows = dim.npoints if center == "Node" else dim.ncells
        if factor.shape[0] != rows:
            raise KorvaError("%s: %d rows, but the grid has %d %s" % (
                what, factor.shape[0], rows, "points" if center == "Node" else "cells"))
        if not np.all(np.isfinite(factor)):
            raise KorvaError("%s: values that are not finite" % what)
        _check_single(factor, what, precision)
        if factor.ndim == 3 and factor.shape[2] == 1:
            factor = factor[:, :, 0]
        checked.append(factor)
    first = checked[0]
    for d, factor in enumerate(checked[1:], 1):
        if factor.shape[1] != first.shape[1]:
            raise KorvaError("field %r: %d modes on KORVA dim 0 but %d on KORVA dim %d"
                             % (name, first.shape[1], factor.shape[1], d))
        if factor.shape[2:] != first.shape[2:]:
            raise KorvaError("field %r: %s components on KORVA dim 0 but %s on KORVA dim %d"
                             % (name, _components(first), _components(factor), d))
    return checked


def _components(factor):
    return factor.shape[2] if factor.ndim == 3 else 1


def _grid(d, dim, arrays, heavy):
    group = "PGD%d" % (d + 1)
    body = [dim.geometry_xml(heavy, group), xdmf.coordinate_information(dim.names, dim.units)]
    for name, center, factors in arrays:
        for mode in range(factors[d].shape[1]):
            body.append(xdmf.attribute(heavy, group, "%s_%d" % (name, mode), center,
                                       factors[d][:, mode]))
    return xdmf.grid(group, "".join(body))
