"""Seeded random cases for the value check: a case is a plain description (grids, factors,
choices and the positions to look at) that korvafile writes as a KORVA file and from which
numpy computes the values the reader must give, on its own.

A case is JSON-able, so that a failing one can be kept as a fixture (its description beside its
files) and replayed. Positions are drawn from kinds (a node, a midpoint, both ends exactly, the
ends written in the other precision, past both ends, anywhere inside); every feature that is
known to go wrong somewhere belongs to a category, and a category left out is never drawn.
"""
import itertools
import json
import os
import sys
import xml.etree.ElementTree as ElementTree

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir,
                                os.pardir, "python"))
import korvafile as kf  # noqa: E402

# Categories of features that a run may leave out (see draw_case).
CATEGORIES = {
    "rect-end": "positions at the upper end of a rectilinear fixed or time grid",
    "past-end": "positions past either end of a grid",
    "precision-end": "the ends of a grid written in the other precision",
    "mpi-small": "structured outputs with fewer cells along an axis than processes",
    "mixed-types": "mode arrays of one grid stored as another number type",
    "mode-gaps": "a field whose mode numbers have a gap",
    "near-node": "positions a few ten-thousandths of a cell from a node, inside the cell",
}

# The order in which the reader numbers the KORVA dims: unstructured grids, rectilinear grids,
# regular grids, each in file order.
KIND_RANK = {"polyline": 0, "quad": 0, "triangle": 0, "hexahedron": 0, "tetra": 0,
             "rectilinear": 1, "curvilinear": 2, "regular": 3}
MESH_COORDS = {"polyline": 1, "quad": 2, "triangle": 2, "hexahedron": 3, "tetra": 3}
SIMPLICES = {"triangle": 2, "tetra": 3}
POSITION_KINDS = ["inside", "node", "midpoint", "lower", "upper", "lower-other", "upper-other",
                  "past-lower", "past-upper", "near-node"]


# ----------------------------------------------------------------------------------------------
# Drawing a case

def _offset(rng):
    """Now and then a grid far from the origin (times in seconds, say), where the spacing is
    small next to the coordinates."""
    return [0.0, 0.0, 0.0, 0.0, 1e3, -1e4][rng.integers(6)]


def _axis(rng, count):
    start = rng.uniform(-2.0, 2.0) + _offset(rng)
    return list(start + np.concatenate([[0.0], np.cumsum(rng.uniform(0.1, 1.0, count - 1))]))


def _dim(rng, kind, ncoords, counts, names):
    if kind == "regular":
        return {"kind": kind, "names": names,
                "origin": [rng.uniform(-2.0, 2.0) + _offset(rng) for _ in range(ncoords)],
                "spacing": list(rng.uniform(0.1, 0.7, ncoords)), "counts": counts}
    return {"kind": kind, "names": names, "axes": [_axis(rng, n) for n in counts]}


def _space(rng, excluded, ranks, output):
    """The space KORVA dims of an output kind, each as (kind, coordinates, counts)."""
    if output == "unstructured":
        layout = [[("mesh", None)], [("polyline", 1)], [("polyline", 1)] * 2,
                  [("polyline", 1)] * 3, [("polyline", 1), ("mesh2", 2)],
                  [("mesh2", 2), ("polyline", 1)]][rng.integers(6)]
    else:
        layout = [[("grid", int(rng.integers(1, 4)))], [("grid", 1)] * 2, [("grid", 1)] * 3,
                  [("grid", 2), ("grid", 1)], [("grid", 1), ("grid", 2)]][rng.integers(5)]
    small = "mpi-small" not in excluded and rng.random() < 0.5
    lowest = 2 if small or ranks <= 1 else ranks + 1
    space = []
    for entry, ncoords in layout:
        if entry == "mesh":
            kind = ["polyline", "quad", "triangle", "hexahedron", "tetra"][rng.integers(5)]
        elif entry == "mesh2":
            kind = ["quad", "triangle"][rng.integers(2)]
        elif entry == "polyline":
            kind = "polyline"
        elif output == "uniform":
            kind = "regular"
        else:
            kind = ["rectilinear", "regular"][rng.integers(2) if rng.random() < 0.3 else 0]
        ncoords = ncoords or MESH_COORDS[kind]
        top = {1: 40, 2: 12, 3: 6}[ncoords + len(layout) - 1]
        counts = [int(rng.integers(lowest, max(lowest, top) + 1)) for _ in range(ncoords)]
        if small and kind in ("rectilinear", "regular"):
            counts[int(rng.integers(ncoords))] = int(rng.integers(2, 4))
        space.append((kind, ncoords, counts))
    if output == "rectilinear" and all(kind == "regular" for kind, _, _ in space):
        space[0] = ("rectilinear",) + space[0][1:]
    return space


def _others(rng, fewest):
    """The fixed KORVA dims (fewest to 3), each as (kind, coordinates, counts)."""
    others = []
    for _ in range(int(rng.integers(fewest, 4))):
        kind = ["polyline", "rectilinear", "regular", "quad", "triangle", "hexahedron",
                "tetra", "curvilinear"][rng.integers(8)]
        ncoords = MESH_COORDS.get(kind) or int(rng.integers(1, 4))
        top = {1: 9, 2: 5, 3: 4}[ncoords]
        others.append((kind, ncoords, [int(rng.integers(2, top + 1)) for _ in range(ncoords)]))
    return others


def _factors(rng, rows, modes, components):
    return rng.uniform(-1.0, 1.0, (rows, modes, components)).tolist()


def draw_case(seed, excluded=(), ranks=1):
    """The case of a seed, with the categories in excluded left out. ranks is the number of
    processes the case is for: with "mpi-small" left out, structured space grids then have
    at least as many cells along every axis as there are processes."""
    rng = np.random.default_rng(seed)
    excluded = set(excluded)
    # The output kinds take turns, so that any few seeds in a row hold each of them; now and
    # then there is no space at all, and the output is one point holding the whole sum.
    output = ["unstructured", "rectilinear", "uniform"][seed % 3]
    space_layout = _space(rng, excluded, ranks, output) if rng.random() >= 0.1 else []
    layout = space_layout + _others(rng, 0 if space_layout else 1)
    dims = []
    for d, (kind, ncoords, counts) in enumerate(layout):
        names = ["%s%d_%s" % ("s" if d < len(space_layout) else "f", d, "xyz"[c])
                 for c in range(ncoords)]
        dims.append(_dim(rng, kind, ncoords, counts, names))
    # The file order mixes space and fixed KORVA dims and grid kinds.
    order = [int(i) for i in rng.permutation(len(dims))]
    dims = [dims[i] for i in order]
    space = sorted(order.index(i) for i in range(len(space_layout)))
    # Structured (curvilinear) grids cannot give time steps.
    candidates = [d for d in range(len(dims)) if d not in space and _ncoords(dims[d]) == 1
                  and dims[d]["kind"] != "curvilinear"]
    time = int(rng.choice(candidates)) if candidates and rng.random() < 0.6 else -1
    case = {"seed": int(seed), "excluded": sorted(excluded),
            "precision": ["double", "float"][rng.integers(2)],
            "heavy": ["xml", "hdf5"][rng.integers(2)],
            "dims": dims, "space": space, "time": time}
    case["fields"] = _draw_fields(rng, case, excluded)
    case["probes"] = [_draw_probe(rng, case, excluded) for _ in range(int(rng.integers(2, 5)))]
    return case


def _draw_fields(rng, case, excluded):
    fields = []
    names = ["U", "heat_flux", "Q", "w"]
    for f in range(int(rng.integers(1, 4))):
        center = "Node" if f == 0 or rng.random() < 0.5 else "Cell"
        modes = int(rng.integers(1, 5))
        components = [1, 3][rng.integers(2)]
        factors = [_factors(rng, npoints(d) if center == "Node" else ncells(d), modes, components)
                   for d in case["dims"]]
        field = {"name": names[f], "center": center, "factors": factors, "types": {},
                 "removed": [], "padded": []}
        if "mixed-types" not in excluded and rng.random() < 0.3:
            d = int(rng.integers(len(case["dims"])))
            kind = ["int", "double" if case["precision"] == "float" else "float"][rng.integers(2)]
            field["types"][str(d)] = kind
            if kind == "int":
                field["factors"][d] = rng.integers(-3, 4, np.shape(factors[d])).astype(
                    float).tolist()
        if "mode-gaps" not in excluded and modes >= 3 and rng.random() < 0.3:
            field["removed"] = [int(rng.integers(1, modes - 1))]
        field["padded"] = [m for m in range(min(modes, 10)) if rng.random() < 0.15]
        fields.append(field)
    return fields


def _position_kinds(dim, excluded):
    kinds = list(POSITION_KINDS)
    if "past-end" in excluded:
        kinds = [k for k in kinds if not k.startswith("past")]
    if "precision-end" in excluded:
        kinds = [k for k in kinds if not k.endswith("-other")]
    if "near-node" in excluded:
        kinds.remove("near-node")
    if "rect-end" in excluded and dim["kind"] == "rectilinear":
        kinds = [k for k in kinds if not k.startswith("upper")]
    return kinds


def _draw_position(rng, dim, axis, kind, excluded, precision):
    values = axis_values(dim, axis, precision)
    other = axis_values(dim, axis, "double" if precision == "float" else "float")
    lo, hi = values[0], values[-1]
    if kind == "inside":
        return rng.uniform(lo, hi)
    if kind == "node":
        last = len(values) - (2 if "rect-end" in excluded and dim["kind"] == "rectilinear"
                              else 1)
        return values[int(rng.integers(0, last + 1))]
    if kind == "near-node":
        # Closer to a node than the parametric tolerance of VTK's cells (a thousandth), on
        # the side of one cell, which alone holds the position.
        i = int(rng.integers(0, len(values) - 1))
        step = rng.uniform(2e-4, 8e-4) * (values[i + 1] - values[i])
        return values[i] + step if rng.random() < 0.5 else values[i + 1] - step
    if kind == "midpoint":
        i = int(rng.integers(0, len(values) - 1))
        return 0.5 * (values[i] + values[i + 1])
    if kind in ("lower", "upper"):
        return lo if kind == "lower" else hi
    if kind in ("lower-other", "upper-other"):
        # The end as the other precision has it: the file's float end typed as the double
        # value it was written from, or a double end typed as its float rounding.
        return other[0 if kind == "lower-other" else -1]
    extent = hi - lo
    return lo - rng.uniform(0.05, 0.5) * extent if kind == "past-lower" \
        else hi + rng.uniform(0.05, 0.5) * extent


def _draw_probe(rng, case, excluded):
    positions = {}
    kinds = {}
    for d, dim in enumerate(case["dims"]):
        if d in case["space"]:
            continue
        positions[str(d)], kinds[str(d)] = [], []
        for axis in range(_ncoords(dim)):
            allowed = _position_kinds(dim, excluded)
            kind = allowed[int(rng.integers(len(allowed)))]
            value = _draw_position(rng, dim, axis, kind, excluded, case["precision"])
            positions[str(d)].append(float(value))
            kinds[str(d)].append(kind)
    return {"interpolate": bool(rng.integers(2)), "positions": positions, "kinds": kinds}


# ----------------------------------------------------------------------------------------------
# Grids

def _ncoords(dim):
    return len(dim["names"])


def axis_values(dim, axis, precision):
    """The coordinates of one axis of a grid as the file holds them."""
    if dim["kind"] == "regular":
        origin, spacing = dim["origin"][axis], dim["spacing"][axis]
        if precision == "float":
            origin, spacing = float(np.float32(origin)), float(np.float32(spacing))
        return origin + spacing * np.arange(dim["counts"][axis])
    values = np.asarray(dim["axes"][axis], dtype=np.float64)
    return values.astype(np.float32).astype(np.float64) if precision == "float" else values


def counts(dim):
    return dim["counts"] if dim["kind"] == "regular" else [len(a) for a in dim["axes"]]


def npoints(dim):
    return int(np.prod(counts(dim)))


def ncells(dim):
    cubes = int(np.prod([n - 1 for n in counts(dim)]))
    return cubes * (_simplex_count(dim) if dim["kind"] in SIMPLICES else 1)


def _simplex_count(dim):
    return len(list(itertools.permutations(range(SIMPLICES[dim["kind"]]))))


def _ravel(index, shape):
    """Point or cell id of a grid index, X fastest."""
    flat = 0
    for i, n in reversed(list(zip(index, shape))):
        flat = flat * n + i
    return flat


def grid_points(dim, precision):
    axes = [axis_values(dim, a, precision) for a in range(_ncoords(dim))]
    grids = np.meshgrid(*axes[::-1], indexing="ij")
    return np.stack([g.ravel() for g in grids[::-1]], axis=1)


def grid_cells(dim):
    """The cells of a mesh as point ids, in the order the file lists them, with their VTK
    point order: lines, quads and hexahedra as VTK numbers them, triangles and tetrahedra as
    the simplices of each square or cube (one per order of the coordinates, Kuhn's split)."""
    shape = counts(dim)
    n = len(shape)
    cells = []
    for cube in itertools.product(*[range(s - 1) for s in shape[::-1]]):
        cube = cube[::-1]
        if dim["kind"] in SIMPLICES:
            for order in itertools.permutations(range(n)):
                corner = list(cube)
                ids = [_ravel(corner, shape)]
                for a in order:
                    corner[a] += 1
                    ids.append(_ravel(corner, shape))
                cells.append(ids)
            continue
        corners = {1: [(0,), (1,)], 2: [(0, 0), (1, 0), (1, 1), (0, 1)],
                   3: [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1),
                       (1, 1, 1), (0, 1, 1)]}[n]
        cells.append([_ravel([c + o for c, o in zip(cube, offset)], shape) for offset in corners])
    return cells


def cell_centroids(dim, precision):
    points = grid_points(dim, precision)
    if dim["kind"] in ("rectilinear", "regular"):
        axes = [axis_values(dim, a, precision) for a in range(_ncoords(dim))]
        mids = [0.5 * (a[1:] + a[:-1]) if len(a) > 1 else a for a in axes]
        grids = np.meshgrid(*mids[::-1], indexing="ij")
        return np.stack([g.ravel() for g in grids[::-1]], axis=1)
    return np.array([points[ids].mean(axis=0) for ids in grid_cells(dim)])


# ----------------------------------------------------------------------------------------------
# Writing

def write_case(case, folder):
    """Writes the case's file through korvafile into folder; returns its path. Number
    types, gaps and zero-padded mode names are then put into the written file."""
    dims = []
    for dim in case["dims"]:
        axes = [axis_values(dim, a, "double") for a in range(_ncoords(dim))]
        kind = dim["kind"]
        names = dim["names"]
        units = ["m"] * len(names)
        if kind == "regular":
            dims.append(kf.regular(dim["origin"], dim["spacing"], dim["counts"], names, units))
        elif kind == "rectilinear":
            dims.append(kf.rectilinear(axes, names, units))
        elif kind == "polyline":
            # Written as the case says: evenly spaced values would otherwise become a regular grid.
            dims.append(kf.line(axes[0], names[0], units[0], grid="polyline"))
        elif kind == "curvilinear":
            dims.append(kf.curvilinear(grid_points(dim, "double"), counts(dim), names, units))
        else:
            dims.append(kf.unstructured(grid_points(dim, "double"),
                                        [(kind, np.array(grid_cells(dim), dtype=np.int64))],
                                        names, units))
    points = {f["name"]: [np.array(x) for x in f["factors"]] for f in case["fields"]
              if f["center"] == "Node"}
    cells = {f["name"]: [np.array(x) for x in f["factors"]] for f in case["fields"]
             if f["center"] == "Cell"}
    path = os.path.join(folder, "case.korva")
    kf.write(path, dims, points, heavy=case["heavy"], precision=case["precision"],
             cell_fields=cells)
    _edit_file(case, path)
    return path


def _edit_file(case, path):
    if not any(f["types"] or f["removed"] or f["padded"] for f in case["fields"]):
        return
    tree = ElementTree.parse(path)
    grids = {g.get("Name"): g for g in tree.getroot().iter("Grid")}
    for field in case["fields"]:
        for d in range(len(case["dims"])):
            grid = grids["PGD%d" % (d + 1)]
            for attribute in list(grid.findall("Attribute")):
                name, _, mode = attribute.get("Name").rpartition("_")
                if name != field["name"]:
                    continue
                mode = int(mode)
                if mode in field["removed"]:
                    grid.remove(attribute)
                    continue
                kind = field["types"].get(str(d))
                if kind:
                    _retype(attribute.find("DataItem"), kind,
                            np.array(field["factors"][d])[:, mode], path)
                if mode in field["padded"]:
                    attribute.set("Name", "%s_0%d" % (name, mode))
    tree.write(path, xml_declaration=True, encoding="utf-8")


def _retype(item, kind, values, path):
    """Stores one mode array as kind (int, float or double)."""
    dtype = {"int": np.int32, "float": np.float32, "double": np.float64}[kind]
    item.set("NumberType", "Int" if kind == "int" else "Float")
    item.set("Precision", "8" if kind == "double" else "4")
    values = values.astype(dtype)
    if values.ndim == 2 and values.shape[1] == 1:
        values = values[:, 0]
    if item.get("Format") == "HDF":
        import h5py
        heavy, dataset = item.text.strip().split(":")
        with h5py.File(os.path.join(os.path.dirname(path), heavy), "a") as stored:
            del stored[dataset]
            stored.create_dataset(dataset, data=values)
        return
    flat = values.reshape(len(values), -1)
    text = [" ".join(repr(v) if kind != "int" else str(v) for v in row.tolist())
            for row in flat]
    item.text = "\n" + "\n".join(text) + "\n"


def save(case, folder):
    with open(os.path.join(folder, "case.json"), "w") as out:
        json.dump(case, out)


def load(folder):
    with open(os.path.join(folder, "case.json")) as stored:
        return json.load(stored)


# ----------------------------------------------------------------------------------------------
# Expected values

def time_steps(case):
    """The time values the reader publishes: the time grid's nodes as the file holds them."""
    if case["time"] < 0:
        return []
    return list(axis_values(case["dims"][case["time"]], 0, case["precision"]))


def reader_order(case):
    """File indices of the KORVA dims in the reader's order."""
    return sorted(range(len(case["dims"])), key=lambda d: (KIND_RANK[case["dims"][d]["kind"]], d))


def effective_factors(case, field, d):
    """The factors of a field on KORVA dim d as the file holds them, present modes only."""
    values = np.array(field["factors"][d], dtype=np.float64)
    kind = field["types"].get(str(d), case["precision"])
    if kind == "float":
        values = values.astype(np.float32).astype(np.float64)
    present = [m for m in range(values.shape[1]) if m not in field["removed"]]
    return values[:, present, :]


def single_precision(case, field):
    return case["precision"] == "float" or "float" in field["types"].values()


class Located:
    """Where one position falls in one grid: the alternatives of the nearest-node or
    interpolated point weights (with the position each reports), the cells that hold it, and
    whether it is inside the grid (True, False, or None when it lies within rounding of an
    end: a ten-thousandth of the grid's extent, or a few units in the last place of the
    precision the file stores the grid in, so that an end typed as the value written counts
    as that end even far from the origin, where a float's last place is large next to the
    extent)."""

    def __init__(self, dim, position, interpolate, precision, tolerance):
        axes = [axis_values(dim, a, precision) for a in range(_ncoords(dim))]
        shape = [len(a) for a in axes]
        position = np.asarray(position, dtype=np.float64)
        clamped = np.array([min(max(x, a[0]), a[-1]) for x, a in zip(position, axes)])
        excess = np.array([max(a[0] - x, x - a[-1], 0.0) for x, a in zip(position, axes)])
        extent = np.array([max(a[-1] - a[0], 1e-300) for a in axes])
        stored = np.float32 if precision == "float" else np.float64
        last_place = np.array([np.spacing(stored(max(abs(a[0]), abs(a[-1])))) for a in axes],
                              dtype=np.float64)
        if not excess.any():
            self.inside = True
        elif np.all(excess <= np.maximum(1e-4 * extent, 16.0 * last_place)):
            self.inside = None
        else:
            self.inside = False
        self.points = []
        if interpolate:
            self.points.append((self._weights(dim, axes, shape, clamped), clamped))
        else:
            nearest = []
            for x, a in zip(clamped, axes):
                distance = np.abs(a - x)
                nearest.append([int(i) for i in np.flatnonzero(distance <= distance.min()
                                                               + tolerance * extent.max())])
            for index in itertools.product(*nearest):
                node = np.array([a[i] for a, i in zip(axes, index)])
                self.points.append(({_ravel(index, shape): 1.0}, node))
        self.cells = self._cells(dim, axes, shape, clamped, tolerance * extent)

    @staticmethod
    def _interval(a, x):
        i = int(np.searchsorted(a, x, side="right")) - 1
        return min(max(i, 0), len(a) - 2)

    def _weights(self, dim, axes, shape, x):
        cube = [self._interval(a, v) for a, v in zip(axes, x)]
        u = [(v - a[i]) / (a[i + 1] - a[i]) for a, v, i in zip(axes, x, cube)]
        weights = {}
        if dim["kind"] in SIMPLICES:
            order = sorted(range(len(u)), key=lambda a: -u[a])
            corner = list(cube)
            previous = 1.0
            for a in order:
                weights[_ravel(corner, shape)] = previous - u[a]
                previous = u[a]
                corner[a] += 1
            weights[_ravel(corner, shape)] = previous
            return weights
        for offset in itertools.product((0, 1), repeat=len(u)):
            w = np.prod([ui if o else 1.0 - ui for ui, o in zip(u, offset)])
            key = _ravel([c + o for c, o in zip(cube, offset)], shape)
            weights[key] = weights.get(key, 0.0) + w
        return weights

    @staticmethod
    def _cells(dim, axes, shape, x, tolerance):
        candidates = []
        for a, v, t in zip(axes, x, tolerance):
            candidates.append([i for i in range(len(a) - 1) if a[i] - t <= v <= a[i + 1] + t])
        cells = []
        for cube in itertools.product(*candidates):
            cube_id = _ravel(cube, [n - 1 for n in shape])
            if dim["kind"] not in SIMPLICES:
                cells.append(cube_id)
                continue
            u = [(v - a[i]) / (a[i + 1] - a[i]) for a, v, i in zip(axes, x, cube)]
            orders = list(itertools.permutations(range(len(u))))
            for s, order in enumerate(orders):
                if all(u[order[k]] >= u[order[k + 1]] - 1e-5 for k in range(len(u) - 1)):
                    cells.append(cube_id * len(orders) + s)
        return cells


def expected(case, probe):
    """What the reader must give for one probe: the space points and cell centroids, and for
    each field the alternatives of its values (one per way of breaking a tie between equally
    near nodes or cells holding the position), with the fixed positions each reports, and the
    expected point mask (None when it is not decided)."""
    precision = case["precision"]
    space = [d for d in reader_order(case) if d in case["space"]]
    tolerance = 1e-6 if precision == "float" else 1e-9
    located = {}
    for d, dim in enumerate(case["dims"]):
        if d in case["space"]:
            continue
        position = probe["positions"][str(d)]
        located[d] = Located(dim, position, probe["interpolate"], precision, tolerance)
    # The point mask is 0 when a fixed position lies outside its grid. Within rounding of an
    # end it may go either way; so may a time outside its grid, which leaves the mask to the
    # fixed positions or marks it.
    inside = [located[d].inside for d in sorted(located) if d != case["time"]]
    time_inside = case["time"] < 0 or located[case["time"]].inside
    if False in inside:
        mask = False
    elif None in inside or not time_inside:
        mask = None
    else:
        mask = True
    points, centroids = _product_coordinates(case, space)
    result = {"points": points, "centroids": centroids, "mask": mask, "fields": {}}
    for field in case["fields"]:
        node = field["center"] == "Node"
        factors = {d: effective_factors(case, field, d) for d in range(len(case["dims"]))}
        product = _space_product(factors, space, node)
        choices = [[(w, used) for w, used in located[d].points] if node
                   else [({c: 1.0}, None) for c in located[d].cells] for d in sorted(located)]
        alternatives = []
        for combination in itertools.islice(itertools.product(*choices), 512):
            scale = np.ones(product.shape[1:])
            used = {}
            for d, (weights, position) in zip(sorted(located), combination):
                scale = scale * sum(w * factors[d][i] for i, w in weights.items())
                if d != case["time"] and position is not None:
                    used[d] = position
            alternatives.append((np.einsum("pmc,mc->pc", product, scale), used))
        magnitude = np.einsum("pmc,mc->pc", np.abs(product), np.ones(product.shape[1:]))
        for d in located:
            magnitude = magnitude * np.abs(factors[d]).max()
        result["fields"][field["name"]] = {
            "center": field["center"], "alternatives": alternatives,
            "tolerance": (2e-5 if single_precision(case, field) else 1e-9)
            * (1.0 + magnitude)}
    return result


def _product_coordinates(case, space):
    precision = case["precision"]
    if not space:
        return np.zeros((1, 3)), np.zeros((1, 3))
    points, centroids = [], []
    for d in space:
        points.append(grid_points(case["dims"][d], precision))
        centroids.append(cell_centroids(case["dims"][d], precision))
    return _concatenated_product(points), _concatenated_product(centroids)


def _concatenated_product(parts):
    """Rows of the tensor product of point sets, coordinates concatenated, padded to 3."""
    rows = parts[0]
    for part in parts[1:]:
        rows = np.hstack([np.repeat(rows, len(part), axis=0), np.tile(part, (len(rows), 1))])
    padded = np.zeros((len(rows), 3))
    padded[:, :rows.shape[1]] = rows
    return padded


def _space_product(factors, space, node):
    """(rows, modes, components): the product of the space factors, in the order of
    _concatenated_product."""
    if not space:
        any_factor = next(iter(factors.values()))
        return np.ones((1,) + any_factor.shape[1:])
    product = factors[space[0]]
    for d in space[1:]:
        f = factors[d]
        product = (product[:, None] * f[None, :]).reshape((-1,) + f.shape[1:])
    return product
