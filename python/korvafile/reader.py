"""Reading KORVA files back into KORVA dims and factor matrices."""
import os
import xml.etree.ElementTree as ElementTree

import numpy as np

from .errors import KorvaError
from .grids import CELL_TYPES, COUNTED_IN_MIXED, Dim, _grid_points

_BY_TOPOLOGY = {topology.lower(): kind for kind, (topology, _, _) in CELL_TYPES.items()}
_BY_CODE = {code: kind for kind, (_, _, code) in CELL_TYPES.items()}
_XDMF3_ORDER = {"unstructured": 0, "rectilinear": 1, "curvilinear": 2, "regular": 3}


class KorvaData:
    """What read gives: dims (Dim, in file order), fields and cell_fields (field name -> one
    factor matrix per KORVA dim, (rows, modes) or (rows, modes, components)). The three can
    be handed to write again."""

    def __init__(self, dims, fields, cell_fields):
        self.dims = dims
        self.fields = fields
        self.cell_fields = cell_fields


def read(path):
    """The KORVA dims and factor matrices of a KORVA file (inline or HDF5 heavy data), such as
    korvafile and the plug-in's writers write them."""
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as error:
        raise KorvaError("cannot read %s: %s" % (path, error)) from error
    domain = root.find("Domain")
    if root.tag != "Xdmf" or domain is None:
        raise KorvaError("%s is not a KORVA file: no Xdmf root with a Domain" % path)
    items = _DataItems(os.path.dirname(os.path.abspath(path)))
    try:
        grids = [_read_grid(grid, items) for grid in _uniform_grids(domain)]
    finally:
        items.close()
    if not grids:
        raise KorvaError("%s has no grids" % path)
    dims = [dim for dim, _ in grids]
    _name_default_coordinates(grids)
    fields = {"Node": {}, "Cell": {}}
    for d, (_, attributes) in enumerate(grids):
        for (center, name, mode), values in attributes.items():
            fields[center].setdefault(name, [{} for _ in grids])[d][mode] = values
    return KorvaData(dims, _stack(fields["Node"], dims), _stack(fields["Cell"], dims))


def _uniform_grids(element):
    for grid in element.findall("Grid"):
        if grid.get("GridType", "Uniform") == "Collection":
            yield from _uniform_grids(grid)
        else:
            yield grid


class _DataItems:
    """Values of data items, inline or in HDF5 files beside the KORVA file."""

    def __init__(self, folder):
        self.folder = folder
        self.files = {}

    def values(self, item):
        if item is None:
            raise KorvaError("a data item is missing")
        shape = [int(n) for n in item.get("Dimensions", "").split()]
        kind = item.get("NumberType", item.get("DataType", "Float")).lower()
        dtype = np.float32 if kind == "float" and item.get("Precision") == "4" else np.float64
        if kind in ("int", "uint", "char", "uchar"):
            dtype = np.int64
        fmt = item.get("Format", "XML")
        text = (item.text or "").strip()
        if fmt == "XML":
            values = np.array(text.split(), dtype=dtype)
        elif fmt == "HDF":
            name, _, dataset = text.partition(":")
            values = np.asarray(self._file(name)[dataset][()], dtype=dtype)
        else:
            raise KorvaError("data items of format %s are not supported" % fmt)
        if shape and values.size == int(np.prod(shape)):
            values = values.reshape(shape)
        return values

    def _file(self, name):
        if name not in self.files:
            import h5py
            try:
                self.files[name] = h5py.File(os.path.join(self.folder, name), "r")
            except OSError as error:
                raise KorvaError("cannot read heavy data %s: %s" % (name, error)) from error
        return self.files[name]

    def close(self):
        for h5 in self.files.values():
            h5.close()


def _type_of(element):
    return (element.get("TopologyType") or element.get("GeometryType")
            or element.get("Type") or "").lower()


def _read_grid(grid, items):
    name = grid.get("Name", "")
    topology, geometry = grid.find("Topology"), grid.find("Geometry")
    if topology is None or geometry is None:
        raise KorvaError("grid %s has no topology or geometry" % name)
    dim = _read_mesh(topology, geometry, items, name)
    dim.grid_name = name
    # The value is the "Value" attribute; older writers put a long one into the element's text.
    info = {i.get("Name"): i.get("Value", (i.text or "").strip())
            for i in grid.findall("Information")}
    try:
        count = int(info.get("Dims", ""))
    except ValueError:
        count = None
    if count is not None and 0 <= count <= 3:
        dim.names = [info.get("Dim%d" % i, "") for i in range(count)]
        dim.units = [info.get("Unit%d" % i, "") for i in range(count)]
    else:
        dim.names = None  # named after the grid's place among the others, below
    attributes = {}
    for attribute in grid.findall("Attribute"):
        field, _, mode = attribute.get("Name", "").rpartition("_")
        center = attribute.get("Center", "Node")
        if field and mode.isdigit() and center in ("Node", "Cell"):
            rows = dim.npoints if center == "Node" else dim.ncells
            values = items.values(attribute.find("DataItem"))
            if values.size % rows:
                raise KorvaError("grid %s: %s has %d values for %d rows"
                                 % (name, attribute.get("Name"), values.size, rows))
            attributes[(center, field, int(mode))] = values.reshape(rows, -1)
    return dim, attributes


def _read_mesh(topology, geometry, items, name):
    kind = _type_of(topology)
    data = geometry.findall("DataItem")
    if kind in ("2drectmesh", "3drectmesh"):
        axes = [items.values(item).ravel() for item in data] + [np.zeros(1)] * (3 - len(data))
        return Dim("rectilinear", _grid_points(axes), [], [], counts=[len(a) for a in axes],
                   axes=axes)
    if kind in ("2dcorectmesh", "3dcorectmesh"):
        origin, spacing = (list(items.values(item).ravel()[::-1]) for item in data)
        counts = [int(n) for n in topology.get("Dimensions").split()[::-1]]
        pad = 3 - len(counts)
        origin, spacing, counts = origin + [0.0] * pad, spacing + [1.0] * pad, counts + [1] * pad
        axes = [origin[a] + spacing[a] * np.arange(counts[a]) for a in range(3)]
        return Dim("regular", _grid_points(axes), [], [], counts=counts, origin=origin,
                   spacing=spacing)
    points = items.values(data[0]).reshape(-1, 2 if _type_of(geometry) == "xy" else 3)
    points = np.hstack([points, np.zeros((len(points), 3 - points.shape[1]))])
    if kind in ("2dsmesh", "3dsmesh"):
        counts = [int(n) for n in topology.get("Dimensions").split()[::-1]]
        return Dim("curvilinear", points, [], [], counts=counts + [1] * (3 - len(counts)))
    connectivity = items.values(topology.find("DataItem")).astype(np.int64)
    if kind == "mixed":
        cells = _mixed_blocks(connectivity.ravel(), name)
    elif kind in _BY_TOPOLOGY:
        per_cell = int(topology.get("NodesPerElement", CELL_TYPES[_BY_TOPOLOGY[kind]][1]))
        if per_cell != CELL_TYPES[_BY_TOPOLOGY[kind]][1]:
            raise KorvaError("grid %s: %s cells of %d points are not supported"
                             % (name, kind, per_cell))
        cells = [(_BY_TOPOLOGY[kind], connectivity.reshape(-1, per_cell))]
    else:
        raise KorvaError("grid %s: topology %s is not supported" % (name, kind))
    return Dim("unstructured", points, [], [], cells=cells)


def _mixed_blocks(stream, name):
    """Cell blocks of a mixed stream, consecutive cells of one type kept together."""
    blocks, at = [], 0
    while at < len(stream):
        kind = _BY_CODE.get(int(stream[at]))
        if kind is None:
            raise KorvaError("grid %s: mixed cell code %d is not supported" % (name, stream[at]))
        per_cell = CELL_TYPES[kind][1]
        if kind in COUNTED_IN_MIXED:
            if int(stream[at + 1]) != per_cell:
                raise KorvaError("grid %s: %s cells of %d points are not supported"
                                 % (name, kind, stream[at + 1]))
            at += 1
        cell = stream[at + 1:at + 1 + per_cell]
        if blocks and blocks[-1][0] == kind:
            blocks[-1][1].append(cell)
        else:
            blocks.append((kind, [cell]))
        at += 1 + per_cell
    return [(kind, np.array(cells, dtype=np.int64)) for kind, cells in blocks]


def _name_default_coordinates(grids):
    """A grid without a usable "Dims" takes the leading axes of non-zero extent, named after
    its place in the reader's order of KORVA dims, as the plug-in's reader names them."""
    order = sorted(range(len(grids)), key=lambda d: (_XDMF3_ORDER[grids[d][0].kind], d))
    for d, (dim, _) in enumerate(grids):
        if dim.names is None:
            extent = np.ptp(dim.points, axis=0)
            count = 0
            while count < 3 and extent[count] > 0:
                count += 1
            dim.names = ["C%d %s" % (order.index(d), "XYZ"[a]) for a in range(count)]
            dim.units = [""] * count


def _stack(fields, dims):
    """Per-dim mode arrays into factor matrices (rows, modes[, components])."""
    stacked = {}
    for name, per_dim in fields.items():
        modes = max(max(m) for m in per_dim if m) + 1
        matrices = []
        for d, arrays in enumerate(per_dim):
            if sorted(arrays) != list(range(modes)):
                raise KorvaError("field %s: KORVA dim %d (grid %s) has modes %s, not 0 to %d"
                                 % (name, d, dims[d].grid_name, sorted(arrays), modes - 1))
            matrix = np.stack([arrays[m] for m in range(modes)], axis=1)
            matrices.append(matrix[:, :, 0] if matrix.shape[2] == 1 else matrix)
        stacked[name] = matrices
    return stacked
