"""Reconstruction cases with their exact answers, for the C++ engine tests.

write_cases(outdir) writes one small KORVA file per case (next to the other
fixtures) and reconstruction_cases.json: for every case the reader choices
(space, time, fixed positions, options, in the reader's KORVA dim order) and,
for every field, the coordinates of each output point in output order with
the exact separated sum there, computed from the generator's analytic
functions (cell fields: at each product cell's factor centroids).
"""

import json
import os
import re
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                os.pardir, os.pardir, "examples"))
import korvagen as kg  # noqa: E402

UNSTRUCTURED, RECTILINEAR, UNIFORM, STRUCTURED = 4, 3, 10, 2
# The reader's Output Type choices (its default follows the setting, "Fastest exact").
FASTEST_EXACT, AS_STORED = 0, 1


def lines_3_4_fixed(kind="sin", precision="double", modes=2, storage=None):
    dims = [kg.polyline([0.0, 0.5, 1.0], name="x", unit="m"),
            kg.polyline([0.0, 1.0, 2.0, 3.0], name="y", unit="m"),
            kg.polyline([1.0, 1.5, 2.5, 3.0, 4.0], name="k", unit="W")]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=modes),
                            kg.Field("C", "Cell", modes=modes)],
                     seed=21, kind=kind, precision=precision, storage=storage)


def rect_3_4_fixed(kind="sin"):
    dims = [kg.rectilinear([[0.0, 0.5, 1.0]], names=["x"], units=["m"]),
            kg.rectilinear([[0.0, 1.0, 2.0, 3.0]], names=["y"], units=["m"]),
            kg.polyline([1.0, 1.5, 2.5, 3.0, 4.0], name="k", unit="W")]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=3),
                            kg.Field("C", "Cell", modes=1)], seed=22, kind=kind)


def rect3d_3_4_fixed():
    """Two one-coordinate grids written as 3DRectMesh "1 1 n" with VX, VY and VZ."""
    dims = [kg.rectilinear([[0.0, 0.5, 1.0]], names=["x"], units=["m"], force_3d=True),
            kg.rectilinear([[0.0, 1.0, 2.0, 3.0]], names=["y"], units=["m"], force_3d=True),
            kg.polyline([1.0, 1.5, 2.5, 3.0, 4.0], name="k", unit="W")]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=3),
                            kg.Field("C", "Cell", modes=2)], seed=28)


def uneven_rect_lines():
    """Two rectilinear lines, one unevenly spaced, and a parameter: quads, not a flat
    rectilinear grid."""
    dims = [kg.rectilinear([[0.0, 0.5, 1.5]], names=["x"], units=["m"]),
            kg.rectilinear([[0.0, 1.0, 2.0, 3.0]], names=["y"], units=["m"]),
            kg.polyline([1.0, 1.5, 2.5, 3.0, 4.0], name="k", unit="W")]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=3),
                            kg.Field("C", "Cell", modes=2)], seed=32)


def offset_lines(precision="double"):
    """Evenly spaced lines away from the origin (as numpy's linspace writes them)."""
    dims = [kg.polyline(np.linspace(-1.0, 2.0, 7), name="x", unit="m"),
            kg.polyline(np.linspace(10.0, 11.0, 5), name="y", unit="m"),
            kg.polyline([1.0, 1.5, 2.5], name="k", unit="W")]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=2),
                            kg.Field("C", "Cell", modes=2)], seed=34, precision=precision)


def rect_by_regular():
    dims = [kg.rectilinear([[0.0, 0.25, 0.5, 0.75]], names=["x"], units=["m"]),
            kg.regular([1.0], [0.5], [3], names=["y"], units=["m"]),
            kg.polyline([0.0, 1.0, 2.0], name="k", unit="")]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=2),
                            kg.Field("C", "Cell", modes=2)], seed=35)


def curvilinear_fixed(two_entry=False, split_geometry=False):
    """A warped 2-D curvilinear grid (3DSMesh "1 ny nx", or 2DSMesh "ny nx"; its geometry XYZ,
    or X_Y_Z), a rectilinear line and a fixed parameter; in the reader's order: k, z, then the
    curvilinear grid."""
    dims = [kg.curvilinear(6, 4, (0.0, 1.0), (0.0, 0.5), warp=0.15,
                           two_entry=two_entry, split_geometry=split_geometry),
            kg.rectilinear([[0.0, 0.25, 1.0]], names=["z"], units=["m"]),
            kg.polyline([1.0, 2.0, 4.0], name="k", unit="W")]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=2),
                            kg.Field("C", "Cell", modes=2)], seed=29)


def split_geometry(kind="sin"):
    """A plate, a time line and a parameter line, each with its X, Y and Z coordinates in three
    arrays (an X_Y_Z geometry, as other writers store them)."""
    dims = [kg.unstructured_quads(4, 3, (0.0, 1.0), (0.0, 0.5), split_geometry=True),
            kg.polyline([0.0, 0.5, 1.25, 2.0], name="t", unit="s", split_geometry=True),
            kg.polyline([1.0, 2.0, 4.0], name="k", unit="W", split_geometry=True)]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=2),
                            kg.Field("C", "Cell", modes=2)], seed=30, kind=kind)


def uniform_2_fixed():
    dims = [kg.regular([0.0], [0.25], [5], names=["x"], units=["m"]),
            kg.regular([1.0], [0.5], [3], names=["y"], units=["m"]),
            kg.polyline([0.0, 1.0, 2.0], name="k", unit="")]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=2,
                                     components=3)], seed=23)


def three_lines(z=(0.0, 0.2, 0.4, 0.6), seed=24):
    dims = [kg.polyline([0.0, 1.0, 2.0], name="x", unit="m"),
            kg.polyline([0.0, 0.5], name="y", unit="m"),
            kg.polyline(list(z), name="z", unit="m"),
            kg.polyline([0.0, 1.0], name="k", unit="")]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=3),
                            kg.Field("C", "Cell", modes=2)], seed=seed)


def uneven_three_lines():
    return three_lines(z=(0.0, 0.1, 0.4, 0.6), seed=33)


def triangles_by_line():
    dims = [kg.unstructured_triangles(3, 3, (0.0, 1.0), (0.0, 2.0)),
            kg.polyline([0.0, 0.5, 1.5], name="z", unit="m"),
            kg.polyline([0.0, 1.0, 2.0], name="t", unit="s")]
    return kg.Sample(dims, [kg.Field("V", "Node", modes=2, components=3),
                            kg.Field("C", "Cell", modes=2)], seed=25)


def shifted(dim, axis, value):
    """The same grid moved to `value` along an axis its KORVA dim does not use."""
    points = dim.points.copy()
    points[:, axis] = value
    return kg.KorvaDim(dim.kind, points, dim.ncoords, dim.names, dim.units, cells=dim.cells,
                       topology=dim.topology)


def off_axis(kind="sin"):
    """A one-coordinate line at y = 0.5 and a two-coordinate plate at z = -0.75, both fixed,
    and a one-coordinate time line at y = 2."""
    dims = [kg.polyline([0.0, 0.5, 1.0], name="x", unit="m"),
            shifted(kg.polyline([1.0, 1.5, 2.5, 3.0, 4.0], name="k", unit="W"), 1, 0.5),
            shifted(kg.unstructured_quads(3, 4, (0.0, 2.0), (1.0, 4.0), names=("a", "b")),
                    2, -0.75),
            shifted(kg.polyline([0.0, 1.0, 2.0], name="t", unit="s"), 1, 2.0)]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=2),
                            kg.Field("C", "Cell", modes=2)], seed=28, kind=kind)


def heat(precision):
    return kg.heat_sample(precision=precision, kind="linear")


def lines_missing_mode():
    return lines_3_4_fixed()


def grid_points(dim):
    return dim.points


def nearest(dim, x):
    p = np.zeros(3)
    p[:len(x)] = x
    return int(np.argmin(((dim.points - p) ** 2).sum(axis=1)))


def containing_cell(dim, x):
    """Index of the cell holding x, compared in the dim's own coordinates (lines and
    axis-aligned quadrilaterals only: the cell is its points' bounding box)."""
    for c, corners in enumerate(dim.cells):
        lo = dim.points[corners].min(axis=0)
        hi = dim.points[corners].max(axis=0)
        if all(lo[l] - 1e-12 <= x[l] <= hi[l] + 1e-12 for l in range(len(x))):
            return c
    return 0


def rectilinear_cell(dim, x):
    """Index of the cell of a rectilinear grid holding x: along each axis the interval
    [v_i, v_i+1) holding it, the last one closed (VTK numbers the cells x fastest)."""
    index, stride = 0, 1
    for a, values in enumerate(dim.axes):
        if len(values) < 2:
            continue
        i = 0
        if a < len(x):
            i = int(np.searchsorted(values, x[a], side="right")) - 1
            i = min(max(i, 0), len(values) - 2)
        index += i * stride
        stride *= len(values) - 1
    return index


def onto_triangles(dim, x):
    """The point of a two-coordinate triangle mesh nearest to x (x itself inside a triangle)."""
    if dim.kind != "unstructured" or dim.cell_type != 5 or len(x) != 2:
        return list(x)
    x = np.asarray(x, dtype=float)
    best, best_distance = None, np.inf
    for corners in dim.cells:
        a, b, c = dim.points[corners][:, :2]
        u, v = np.linalg.solve(np.column_stack([b - a, c - a]), x - a)
        if u >= 0.0 and v >= 0.0 and u + v <= 1.0:
            return list(x)
        for p, q in ((a, b), (b, c), (c, a)):
            t = np.clip(np.dot(x - p, q - p) / np.dot(q - p, q - p), 0.0, 1.0)
            point = p + t * (q - p)
            if np.sum((point - x) ** 2) < best_distance:
                best, best_distance = point, np.sum((point - x) ** 2)
    return [float(v) for v in best]


def cell_holding(dim, x):
    if dim.kind == "rectilinear":
        return rectilinear_cell(dim, x)
    if dim.kind == "unstructured" and dim.cell_type in (3, 9):
        return containing_cell(dim, x)
    return 0


def product_point_coords(sample, order, space, ncoords, output_type):
    """Output point coordinates and, per space dim, the factor point index."""
    grids = [sample.dims[order[r]] for r in space]
    if not grids:
        return np.zeros((1, 3)), []
    sizes = [g.npoints for g in grids]
    if output_type in (RECTILINEAR, UNIFORM) and len(grids) > 1:
        # Structured order: first grid fastest.
        idx = np.indices(sizes[::-1]).reshape(len(sizes), -1)[::-1]
    else:
        idx = np.indices(sizes).reshape(len(sizes), -1)
    pts = [g.points[i] for g, i in zip(grids, idx)]
    n = idx.shape[1]
    out = np.zeros((n, 3))
    if len(grids) == 1:
        out[:] = pts[0]
    elif len(grids) == 3:
        out[:] = np.stack([pts[0][:, 0], pts[1][:, 0], pts[2][:, 0]], axis=1)
    elif ncoords[0] >= 2:
        out[:] = np.stack([pts[0][:, 0], pts[0][:, 1], pts[1][:, 0]], axis=1)
    else:
        out[:, 0] = pts[0][:, 0]
        out[:, 1] = pts[1][:, 0]
        out[:, 2] = pts[1][:, 1] if ncoords[1] >= 2 else 0.0
    return out, list(idx)


def product_cell_factors(sample, order, space, output_type):
    grids = [sample.dims[order[r]] for r in space]
    if not grids:
        return []
    sizes = [g.ncells for g in grids]
    if output_type in (RECTILINEAR, UNIFORM) and len(grids) > 1:
        idx = np.indices(sizes[::-1]).reshape(len(sizes), -1)[::-1]
    else:
        idx = np.indices(sizes).reshape(len(sizes), -1)
    return list(idx)


def expected_case(sample, case):
    order = sample.xdmf3_order()
    meta = sample.metadata()
    grids = [meta["grids"][i] for i in order]
    ncoords = [g["dims"] for g in grids]
    space = case["space"]
    time = case.get("time", -1)
    interp = case.get("interpolation", False)
    fixed = {int(d): [float(v) for v in vals]
             for d, vals in case.get("positions", {}).items()}
    otype = case["output_type"]
    coords, point_idx = product_point_coords(sample, order, space,
                                             [ncoords[r] for r in space], otype)
    cell_idx = product_cell_factors(sample, order, space, otype)

    point_by_dim, cell_by_dim, used = {}, {}, []
    point_mask = 1
    used_time = None
    as_stored = sample._dtype()
    for r in range(len(order)):
        dim = sample.dims[order[r]]
        if r in space:
            continue
        if r == time:
            x = [case["time_value"]]
        else:
            x = fixed.get(r, list(grids[r]["min"]))
        low, high = grids[r]["min"], grids[r]["max"]
        # The value typed for a grid's end is that end once in the grid's own precision.
        inside = all(low[l] - 1e-12 <= float(as_stored(x[l])) <= high[l] + 1e-12
                     for l in range(len(x)))
        # A position outside its grid is taken at the nearest end: of a mesh of triangles, its
        # nearest point.
        boxed = [min(max(x[l], low[l]), high[l]) for l in range(len(x))]
        clamped = onto_triangles(dim, boxed)
        inside = inside and np.allclose(clamped, boxed, rtol=0.0, atol=1e-12)
        p = nearest(dim, clamped)
        if r != time and not inside:
            point_mask = 0
        if interp:
            at = np.zeros((1, 3))
            at[0, :len(x)] = clamped
        else:
            at = dim.points[p:p + 1].astype(as_stored).astype(np.float64)
        if r == time:
            used_time = float(clamped[0])
        else:
            for l in range(ncoords[r]):
                used.append([r, l, float(at[0, l])])
        point_by_dim[order[r]] = at
        c = cell_holding(dim, clamped)
        cell_by_dim[order[r]] = dim.centroids()[c:c + 1]

    fields = {}
    for f in sample.fields:
        if f.center == "Node":
            by_dim = dict(point_by_dim)
            for s, r in enumerate(space):
                by_dim[order[r]] = sample.dims[order[r]].points[point_idx[s]]
            where = coords
        else:
            by_dim = dict(cell_by_dim)
            for s, r in enumerate(space):
                cent = sample.dims[order[r]].centroids()
                by_dim[order[r]] = cent[cell_idx[s]]
            where = None
        values = exact_with_drop(sample, f, by_dim, case.get("drop"),
                                 case.get("expand", False), case.get("gap"))
        entry = {"center": f.center, "values": values.tolist()}
        if where is not None:
            entry["coords"] = where.tolist()
        fields[f.name] = entry
    out = {"used": used, "point_mask": point_mask, "fields": fields}
    if used_time is not None:
        out["used_time"] = used_time
    if case.get("derivatives"):
        out["expected_derivatives"] = expected_derivatives(sample, case, point_idx)
    if case.get("derivative_check"):
        out["finite_differences"] = finite_differences(sample, case, point_idx)
    return out


def finite_differences(sample, case, point_idx, h=1e-6):
    """d/dmu of the exact sum by central differences of the analytic functions (one fixed
    one-coordinate dim, the only non-space dim)."""
    order = sample.xdmf3_order()
    space = case["space"]
    (r, values), = [(int(k), v) for k, v in case["positions"].items()]
    result = {}
    for f in sample.fields:
        by_dim = {order[s]: sample.dims[order[s]].points[point_idx[i]]
                  for i, s in enumerate(space)}
        plus = dict(by_dim)
        minus = dict(by_dim)
        plus[order[r]] = np.array([[values[0] + h, 0.0, 0.0]])
        minus[order[r]] = np.array([[values[0] - h, 0.0, 0.0]])
        slope = (sample.exact(f.name, plus) - sample.exact(f.name, minus)) / (2 * h)
        result["d%s_d%s" % (f.name, sample.dims[order[r]].names[0])] = slope.tolist()
    return result


def line_cell_factors(sample, f, m, file_dim, x):
    """Interpolated value and slope, per component, of a polyline dim's function at x: the
    linear interpolant of the nodal values in the cell holding x (what the reader computes)."""
    dim = sample.dims[file_dim]
    c = containing_cell(dim, [x])
    a, b = dim.cells[c]
    xa, xb = dim.points[a, 0], dim.points[b, 0]
    fa = sample.evaluate(f.name, m, file_dim, dim.points[a:a + 1])[0]
    fb = sample.evaluate(f.name, m, file_dim, dim.points[b:b + 1])[0]
    w = (x - xa) / (xb - xa)
    return fa + w * (fb - fa), (fb - fa) / (xb - xa)


def expected_derivatives(sample, case, point_idx):
    """Derivative arrays of every point field with respect to every fixed or time dim (all
    one-coordinate polylines here): component 3g + e, e = 0 the slope, e = 1, 2 zero."""
    order = sample.xdmf3_order()
    meta = sample.metadata()
    space = case["space"]
    time = case.get("time", -1)
    others = [r for r in range(len(order)) if r not in space]
    position = {}
    for r in others:
        position[r] = case["time_value"] if r == time else \
            float(case.get("positions", {}).get(str(r), meta["grids"][order[r]]["min"])[0])
    result = {}
    for f in sample.fields:
        if f.center != "Node":
            continue
        n = point_idx[0].size if point_idx else 1
        for target in others:
            names = "".join(meta["grids"][order[target]]["names"])
            values = np.zeros((n, 3 * f.components))
            for m in range(f.modes):
                prod = np.ones((n, f.components))
                for s_, r in enumerate(space):
                    d = sample.dims[order[r]]
                    prod *= sample.evaluate(f.name, m, order[r], d.points[point_idx[s_]])
                for r in others:
                    value, slope = line_cell_factors(sample, f, m, order[r], position[r])
                    prod = prod * (slope if r == target else value)
                values[:, 0::3] += prod
            result["d%s_d%s" % (f.name, names)] = values.tolist()
    return result


def exact_with_drop(sample, f, by_dim, drop, expand, gap=None):
    """The exact sum; `drop` = (field, mode, file dim) removed from the file, `gap` a mode
    removed from every dim of every field."""
    if drop and drop[0] != f.name:
        drop = None
    if not drop and gap is None:
        return sample.exact(f.name, by_dim)
    total = None
    for m in range(f.modes):
        if m == gap:
            continue
        prod = None
        for d in range(len(sample.dims)):
            if drop and m == drop[1] and d == drop[2]:
                if not expand:
                    prod = None
                    break
                continue
            v = sample.evaluate(f.name, m, d, by_dim[d])
            prod = v if prod is None else prod * v
        if prod is None and drop and m == drop[1] and not expand:
            continue
        total = prod if total is None else total + prod
    return total


def remove_attribute(path, grid_name, attribute):
    """Delete one attribute of one grid from an inline-XML KORVA file."""
    text = open(path).read()
    grid = re.search(r'<Grid GridType="Uniform" Name="%s">.*?</Grid>' %
                     re.escape(grid_name), text, re.S)
    block = grid.group(0)
    block2 = re.sub(r'\s*<Attribute Name="%s" .*?</Attribute>' %
                    re.escape(attribute), "", block, count=1, flags=re.S)
    assert block2 != block
    open(path, "w").write(text.replace(block, block2))


def shared_line_mesh():
    """Three grids on one mesh, so that the second and third may take it by reference."""
    dims = [kg.polyline([0.0, 0.5, 1.0, 2.0], name=name, unit="m") for name in ("x", "y", "k")]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=3),
                            kg.Field("C", "Cell", modes=2)], seed=30, kind="linear")


def share_mesh_by_reference(path):
    """The second and third grids take the first grid's mesh through XDMF references, in the
    forms other writers use: a Topology that names another (here through one more reference),
    a Geometry that names another, and a DataItem whose text is the path."""
    text = open(path).read()
    grids = re.split(r'(?=<Grid )', text)
    assert len(grids) == 4, "three grids expected"

    def replace(block, pattern, by):
        replaced, count = re.subn(pattern, by, block, count=1, flags=re.S)
        assert count == 1, pattern
        return replaced

    grids[2] = replace(grids[2], r'<Topology .*?</Topology>',
                       '<Topology Reference="/Xdmf/Domain/Grid[1]/Topology[1]"/>')
    grids[2] = replace(grids[2], r'(<Geometry [^>]*>\s*)<DataItem .*?</DataItem>',
                       r'\1<DataItem Reference="XML">\n/Xdmf/Domain/Grid[1]/Geometry/DataItem[1]'
                       r'\n</DataItem>')
    grids[3] = replace(grids[3], r'<Topology .*?</Topology>',
                       '<Topology Reference="/Xdmf/Domain/Grid[2]/Topology[1]"/>')
    grids[3] = replace(grids[3], r'<Geometry .*?</Geometry>',
                       '<Geometry Reference="/Xdmf/Domain/Grid[@Name=\'%s\']/Geometry"/>'
                       % re.search(r'Name="([^"]*)"', grids[1]).group(1))
    open(path, "w").write("".join(grids))


def select_modes_by_hyperslab(path, sample, heavy):
    """Every mode array becomes a HyperSlab row of one (modes x values) array per grid and
    field, as other writers store them: in HDF5 one dataset beside the mode datasets; inline,
    the first mode's item holds the matrix and the others take it by reference."""
    text = open(path).read()
    grids = re.split(r'(?=<Grid )', text)
    stem = os.path.splitext(os.path.basename(path))[0]
    for i, name in enumerate(sample.grid_names):
        for f in sample.fields:
            rows = np.array([np.asarray(sample.values(f, m, i)).ravel()
                             for m in range(f.modes)]).astype(sample._dtype())
            if heavy == "hdf5":
                import h5py
                with h5py.File(os.path.splitext(path)[0] + ".h5", "a") as h5:
                    h5["%s/%s_modes" % (name, f.name)] = rows
            for m in range(f.modes):
                pattern = (r'(<Attribute Name="%s_%d"[^>]*>\s*)<DataItem ([^>]*)>.*?</DataItem>'
                           % (f.name, m))
                declared = re.search(pattern, grids[i + 1], re.S).group(2)
                number = re.search(r'NumberType="[^"]*" Precision="[^"]*"', declared).group(0)
                if heavy == "hdf5":
                    source = ('<DataItem Dimensions="%d %d" %s Format="HDF">%s.h5:/%s/%s_modes'
                              '</DataItem>' % (rows.shape[0], rows.shape[1], number, stem,
                                               name, f.name))
                elif m == 0:
                    source = ('<DataItem Dimensions="%d %d" %s Format="XML">\n%s\n</DataItem>'
                              % (rows.shape[0], rows.shape[1], number,
                                 "\n".join(" ".join(repr(float(v)) for v in row)
                                           for row in rows)))
                else:
                    source = ('<DataItem Reference="XML">/Xdmf/Domain/Grid[%d]/Attribute'
                              '[@Name="%s_0"]/DataItem/DataItem[2]</DataItem>' % (i + 1, f.name))
                slab = ('<DataItem ItemType="HyperSlab" Dimensions="1 %d" Type="HyperSlab">'
                        '<DataItem Dimensions="3 2" Format="XML">%d 0 1 1 1 %d</DataItem>%s'
                        '</DataItem>' % (rows.shape[1], m, rows.shape[1], source))
                grids[i + 1], count = re.subn(pattern, lambda match: match.group(1) + slab,
                                              grids[i + 1], count=1, flags=re.S)
                assert count == 1
    open(path, "w").write("".join(grids))


def two_fixed(kind="linear"):
    dims = [kg.polyline([0.0, 0.5, 1.0, 2.0], name="x", unit="m"),
            kg.polyline([1.0, 2.0, 4.0], name="a", unit="Pa"),
            kg.polyline([0.0, 0.25, 0.5], name="b", unit="s")]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=3),
                            kg.Field("V", "Node", modes=2, components=3)],
                     seed=26, kind=kind)


def rectilinear_parameter(values, precision="double"):
    """A line in space and a parameter on a rectilinear grid of one or two coordinates."""
    dims = [kg.polyline([0.0, 0.5, 1.0], name="x", unit="m"),
            kg.rectilinear(values, names=["a", "b"][:len(values)], units=["Pa", "s"])]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=2), kg.Field("C", "Cell", modes=2)],
                     seed=30, kind="linear", precision=precision)


def float_line_parameter():
    dims = [kg.polyline([0.0, 0.5, 1.0], name="x", unit="m"),
            kg.polyline([0.1, 0.3, 0.7], name="k", unit="W")]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=2), kg.Field("C", "Cell", modes=2)],
                     seed=31, kind="linear", precision="float")


def fine_parameter():
    dims = [kg.polyline([0.0, 0.5, 1.0], name="x", unit="m"),
            kg.polyline(np.linspace(0.0, 1.0, 2001), name="mu", unit="")]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=3)], seed=27)


def quads_by_line(kind="sin"):
    """A line in space and a fixed plate of two unit quadrilaterals side by side."""
    dims = [kg.polyline([0.0, 1.0], name="x", unit="m"),
            kg.unstructured_quads(3, 2, (0.0, 2.0), (0.0, 1.0), names=("a", "b"))]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=2), kg.Field("Q", "Cell", modes=2)],
                     seed=32, kind=kind)


def triangle_by_line():
    """A line in space and a fixed plate of one triangle, half a square: no box."""
    dims = [kg.polyline([0.0, 1.0], name="x", unit="m"),
            kg.unstructured(np.array([[0.0, 0.0], [2.0, 0.0], [0.0, 2.0]]), [[0, 1, 2]],
                            "Triangle", names=("a", "b"), units=("m", "m"))]
    return kg.Sample(dims, [kg.Field("U", "Node", modes=2)], seed=33, kind="linear")


CASES = [
    # Smooth functions on a fine parameter grid: the slope of the interpolant must approach the
    # derivative of the analytic functions (finite differences, derivative_check below).
    ("derivatives_fine", fine_parameter, "hdf5",
     {"space": [0], "positions": {"1": [0.3217]}, "interpolation": True, "derivatives": True,
      "derivative_check": 1e-4, "field_tolerance": 1e-6, "output_type": UNSTRUCTURED}),
    ("derivatives_lines", lambda: lines_3_4_fixed(kind="linear"), "xml",
     {"space": [0, 1], "positions": {"2": [2.75]}, "interpolation": True,
      "derivatives": True, "output_type": UNIFORM}),
    ("derivatives_two_fixed", two_fixed, "xml",
     {"space": [0], "positions": {"1": [3.1], "2": [0.1]}, "interpolation": True,
      "derivatives": True, "output_type": UNSTRUCTURED}),
    ("derivatives_time", two_fixed, "hdf5",
     {"space": [0], "time": 2, "time_value": 0.4, "positions": {"1": [1.5]},
      "interpolation": True, "derivatives": True, "output_type": UNSTRUCTURED}),
    ("derivatives_rectilinear", lambda: rect_3_4_fixed(kind="linear"), "xml",
     {"space": [1, 2], "positions": {"0": [3.1]}, "interpolation": True,
      "derivatives": True, "output_type": UNIFORM}),
    # name, builder, heavy, case
    ("lines_nearest", lines_3_4_fixed, "xml",
     {"space": [0, 1], "positions": {"2": [2.4]},
      "output_type": UNIFORM}),
    ("lines_interpolated", lambda: lines_3_4_fixed(kind="linear"), "xml",
     {"space": [0, 1], "positions": {"2": [2.75]}, "interpolation": True,
      "output_type": UNIFORM}),
    ("lines_outside", lines_3_4_fixed, "xml",
     {"space": [0, 1], "positions": {"2": [7.0]},
      "output_type": UNIFORM}),
    ("lines_no_space", lines_3_4_fixed, "xml",
     {"space": [], "positions": {"0": [0.6], "1": [2.2], "2": [3.2]},
      "output_type": UNSTRUCTURED}),
    ("lines_float", lambda: lines_3_4_fixed(precision="float"), "hdf5",
     {"space": [0, 1], "positions": {"2": [1.4]},
      "output_type": UNIFORM}),
    ("rectilinear", rect_3_4_fixed, "xml",
     {"space": [1, 2], "positions": {"0": [3.1]},
      "output_type": UNIFORM}),
    # One-coordinate grids stored as three-axis rectilinear meshes.
    ("rectilinear_3d_mesh", rect3d_3_4_fixed, "xml",
     {"space": [1, 2], "positions": {"0": [2.6]}, "output_type": UNIFORM,
      "dimensions": [3, 4, 1]}),
    ("rectilinear_3d_mesh_as_stored", rect3d_3_4_fixed, "hdf5",
     {"space": [1, 2], "positions": {"0": [2.6]}, "output_choice": AS_STORED,
      "output_type": RECTILINEAR, "dimensions": [3, 4, 1]}),
    ("rectilinear_3d_mesh_h5", rect3d_3_4_fixed, "hdf5",
     {"space": [1, 2], "positions": {"0": [2.6]}, "output_type": UNIFORM,
      "dimensions": [3, 4, 1]}),
    # A curvilinear grid alone is a structured grid; with other grids, unstructured.
    ("curvilinear_alone", curvilinear_fixed, "xml",
     {"space": [2], "positions": {"0": [2.2], "1": [0.1]}, "output_type": STRUCTURED}),
    ("curvilinear_2dsmesh_h5", lambda: curvilinear_fixed(two_entry=True), "hdf5",
     {"space": [2], "positions": {"0": [3.9], "1": [0.2]}, "output_type": STRUCTURED}),
    ("curvilinear_by_rectilinear", curvilinear_fixed, "hdf5",
     {"space": [1, 2], "positions": {"0": [1.4]}, "output_type": UNSTRUCTURED}),
    # X_Y_Z geometries as space, fixed and time dims, read by both back ends ("write": the
    # older format, whose inline items send the file to the Xdmf2 back end).
    ("split_geometry_time", split_geometry, "hdf5",
     {"space": [0], "time": 1, "time_value": 1.0, "positions": {"2": [2.6]},
      "output_type": UNSTRUCTURED}),
    ("split_geometry_fixed", lambda: split_geometry(kind="linear"), "xml",
     {"space": [0], "positions": {"1": [0.8], "2": [3.0]}, "interpolation": True,
      "output_type": UNSTRUCTURED}),
    ("split_geometry_space", split_geometry, "hdf5",
     {"space": [0, 2], "positions": {"1": [0.7]}, "output_type": UNSTRUCTURED}),
    ("split_geometry_older", split_geometry, "hdf5",
     {"space": [0], "time": 1, "time_value": 0.3, "positions": {"2": [3.5]},
      "write": {"version": 2, "inline_below": 10}, "output_type": UNSTRUCTURED}),
    ("curvilinear_split_geometry", lambda: curvilinear_fixed(split_geometry=True), "hdf5",
     {"space": [2], "positions": {"0": [2.2], "1": [0.1]}, "output_type": STRUCTURED}),
    ("uniform", uniform_2_fixed, "xml",
     {"space": [1, 2], "positions": {"0": [1.9]}, "output_type": UNIFORM}),
    # Products of lines: evenly spaced ones, whatever their storage, are image data (the
    # earlier types with "As stored"); two others are quads, three a rectilinear grid.
    ("lines_as_stored", lines_3_4_fixed, "xml",
     {"space": [0, 1], "positions": {"2": [2.4]}, "output_choice": AS_STORED,
      "output_type": UNSTRUCTURED}),
    ("offset_lines", offset_lines, "hdf5",
     {"space": [0, 1], "positions": {"2": [1.9]}, "output_type": UNIFORM,
      "dimensions": [7, 5, 1], "origin": [-1.0, 10.0], "spacing": [0.5, 0.25]}),
    ("offset_lines_float", lambda: offset_lines(precision="float"), "xml",
     {"space": [0, 1], "positions": {"2": [1.9]}, "output_choice": FASTEST_EXACT,
      "output_type": UNIFORM, "origin": [-1.0, 10.0], "spacing": [0.5, 0.25]}),
    ("rectilinear_by_regular", rect_by_regular, "xml",
     {"space": [1, 2], "positions": {"0": [1.2]}, "output_type": UNIFORM,
      "dimensions": [4, 3, 1], "origin": [0.0, 1.0], "spacing": [0.25, 0.5]}),
    ("uneven_rectilinear_lines", uneven_rect_lines, "xml",
     {"space": [1, 2], "positions": {"0": [2.4]}, "output_type": UNSTRUCTURED}),
    ("uneven_three_lines", uneven_three_lines, "hdf5",
     {"space": [0, 1, 2], "positions": {"3": [1.0]}, "output_type": RECTILINEAR,
      "dimensions": [3, 2, 4]}),
    ("uneven_three_lines_as_stored", uneven_three_lines, "xml",
     {"space": [0, 1, 2], "positions": {"3": [1.0]}, "output_choice": AS_STORED,
      "output_type": UNSTRUCTURED}),
    ("three_lines", three_lines, "xml",
     {"space": [0, 1, 2], "positions": {"3": [1.0]},
      "output_type": UNIFORM}),
    ("triangles_by_line", triangles_by_line, "hdf5",
     {"space": [0, 1], "time": 2, "time_value": 0.9,
      "output_type": UNSTRUCTURED}),
    ("heat_time", lambda: heat("double"), "hdf5",
     {"space": [0], "time": 1, "time_value": 35.0, "interpolation": True,
      "positions": {"2": [7.5]}, "output_type": UNSTRUCTURED}),
    ("heat_time_float", lambda: heat("float"), "xml",
     {"space": [0], "time": 1, "time_value": 35.0, "interpolation": True,
      "positions": {"2": [7.5]}, "output_type": UNSTRUCTURED}),
    # Fixed and time grids away from the axes: only their own coordinates locate a position.
    ("off_axis_nearest", off_axis, "xml",
     {"space": [0], "positions": {"1": [2.4], "2": [1.1, 2.2]}, "time": 3, "time_value": 0.8,
      "output_type": UNSTRUCTURED}),
    ("off_axis_interpolated", lambda: off_axis(kind="linear"), "hdf5",
     {"space": [0], "positions": {"1": [2.75], "2": [0.5, 3.5]}, "time": 3, "time_value": 1.4,
      "interpolation": True, "output_type": UNSTRUCTURED}),
    # Meshes shared through references read as the same meshes written out, inline and in HDF5
    # (whose path, relative to the file, must still be found).
    ("references", shared_line_mesh, "xml",
     {"space": [0, 1], "positions": {"2": [0.7]}, "interpolation": True, "references": True,
      "output_type": UNSTRUCTURED}),
    ("references_h5", shared_line_mesh, "hdf5",
     {"space": [0, 2], "positions": {"1": [1.4]}, "references": True,
      "output_type": UNSTRUCTURED}),
    # Mode arrays as HyperSlab rows of one (modes x values) array, inline and in HDF5.
    ("hyperslab_modes", lines_3_4_fixed, "xml",
     {"space": [0, 1], "positions": {"2": [2.4]}, "hyperslab": True,
      "output_type": UNIFORM}),
    ("hyperslab_modes_h5", lambda: lines_3_4_fixed(kind="linear"), "hdf5",
     {"space": [0, 2], "positions": {"1": [1.6]}, "interpolation": True, "hyperslab": True,
      "output_type": UNSTRUCTURED}),
    # Grid ends: rectilinear grids find no cell on their upper bounds; a position past an end
    # is taken at that end (with the mask saying it was outside); a value typed as written
    # for the end of a float grid is that end.
    ("rectilinear_upper_interpolated", lambda: rectilinear_parameter([[1.0, 2.0, 5.0]]), "xml",
     {"space": [0], "positions": {"1": [5.0]}, "interpolation": True,
      "output_type": UNSTRUCTURED}),
    ("rectilinear_upper_older_format", lambda: rectilinear_parameter([[1.0, 2.0, 5.0]]),
     "hdf5", {"space": [0], "positions": {"1": [5.0]}, "version": 2,
              "output_type": UNSTRUCTURED}),
    ("rectilinear_below_interpolated", lambda: rectilinear_parameter([[1.0, 2.0, 5.0]]),
     "xml", {"space": [0], "positions": {"1": [-3.0]}, "interpolation": True,
             "output_type": UNSTRUCTURED}),
    ("rectilinear_plate_corner", lambda: rectilinear_parameter([[0.0, 1.0, 3.0],
                                                                 [0.0, 0.5, 1.0, 2.0]]),
     "xml", {"space": [0], "positions": {"1": [3.0, 2.0]}, "interpolation": True,
             "output_type": UNSTRUCTURED}),
    ("rectilinear_plate_x_edge_nearest", lambda: rectilinear_parameter([[0.0, 1.0, 3.0],
                                                                         [0.0, 0.5, 1.0, 2.0]]),
     "hdf5", {"space": [0], "positions": {"1": [3.0, 0.7]}, "output_type": UNSTRUCTURED}),
    ("rectilinear_plate_y_edge_older_format",
     lambda: rectilinear_parameter([[0.0, 1.0, 3.0], [0.0, 0.5, 1.0, 2.0]]), "xml",
     {"space": [0], "positions": {"1": [2.0, 2.0]}, "interpolation": True, "version": 2,
      "output_type": UNSTRUCTURED}),
    ("rectilinear_plate_past_both_ends", lambda: rectilinear_parameter([[0.0, 1.0, 3.0],
                                                                         [0.0, 0.5, 1.0, 2.0]]),
     "xml", {"space": [0], "positions": {"1": [7.0, -1.0]}, "interpolation": True,
             "output_type": UNSTRUCTURED}),
    ("rectilinear_time_last_step", lambda: rectilinear_parameter([[0.0, 1.0, 2.5]]), "xml",
     {"space": [0], "time": 1, "time_value": 2.5, "interpolation": True,
      "output_type": UNSTRUCTURED}),
    ("rectilinear_time_past_last_step", lambda: rectilinear_parameter([[0.0, 1.0, 2.5]]),
     "hdf5", {"space": [0], "time": 1, "time_value": 4.0, "output_type": UNSTRUCTURED}),
    ("float_upper_typed_as_written", float_line_parameter, "hdf5",
     {"space": [0], "positions": {"1": [0.7]}, "output_type": UNSTRUCTURED}),
    ("float_rectilinear_upper_interpolated",
     lambda: rectilinear_parameter([[0.1, 0.3, 0.7]], precision="float"), "xml",
     {"space": [0], "positions": {"1": [0.7]}, "interpolation": True,
      "output_type": UNSTRUCTURED}),
    ("missing_mode", lines_missing_mode, "xml",
     {"space": [0, 1], "positions": {"2": [2.4]}, "drop": ["U", 1, 2],
      "output_type": UNIFORM,
      "warnings": ["Point field U: mode 1 has no array on KORVA dim 2,"]}),
    ("missing_mode_expanded", lines_missing_mode, "xml",
     {"space": [0, 1], "positions": {"2": [2.4]}, "drop": ["U", 1, 2],
      "expand": True, "output_type": UNIFORM}),
    ("missing_mode_float_expanded",
     lambda: lines_3_4_fixed(precision="float"), "xml",
     {"space": [0, 1], "positions": {"2": [2.4]}, "drop": ["U", 1, 2],
      "expand": True, "output_type": UNIFORM}),
    # Modes 0, 1 and 3 on every grid: all three are summed, and the missing one is named once.
    ("mode_gap", lambda: lines_3_4_fixed(modes=4), "xml",
     {"space": [0, 1], "positions": {"2": [2.4]}, "gap": 2, "output_type": UNIFORM,
      "warnings": ["Point field U has no mode 2 ", "Cell field C has no mode 2 "]}),
    # Missing functions count as ones, a mode on no grid still adds nothing.
    ("mode_gap_expanded", lambda: lines_3_4_fixed(modes=4), "hdf5",
     {"space": [0], "positions": {"1": [2.2], "2": [2.4]}, "gap": 2, "expand": True,
      "output_type": UNSTRUCTURED,
      "warnings": ["Point field U has no mode 2 ", "Cell field C has no mode 2 "]}),
    # Mode arrays of other types beside double ones: the sum in double of the values stored.
    ("float_space_double_parameters", lambda: lines_3_4_fixed(storage={0: "float32"}), "xml",
     {"space": [0, 1], "positions": {"2": [2.4]}, "output_type": UNIFORM}),
    ("float_space_double_parameters_h5", lambda: lines_3_4_fixed(storage={0: "float32"}), "hdf5",
     {"space": [0], "positions": {"1": [2.2], "2": [3.2]}, "output_type": UNSTRUCTURED}),
    ("int32_modes_h5",
     lambda: lines_3_4_fixed(storage={0: "int32", 1: "int32", 2: "int32"}), "hdf5",
     {"space": [0, 1], "positions": {"2": [2.4]}, "output_type": UNIFORM}),
    ("int32_beside_float_and_double",
     lambda: lines_3_4_fixed(modes=3, storage={1: "int32", 2: "float32"}), "xml",
     {"space": [1], "positions": {"0": [0.6], "2": [3.2]}, "output_type": UNSTRUCTURED}),
    # A position a twentieth of a percent of a cell before the edge two quadrilaterals share,
    # within VTK's parametric tolerance of the second: the first holds it.
    ("quads_near_shared_edge_nearest", quads_by_line, "xml",
     {"space": [0], "positions": {"1": [0.9995, 0.4]}, "output_type": UNSTRUCTURED}),
    ("quads_near_shared_edge_interpolated", lambda: quads_by_line(kind="linear"), "hdf5",
     {"space": [0], "positions": {"1": [0.9995, 0.4]}, "interpolation": True,
      "output_type": UNSTRUCTURED}),
    # Outside a mesh that is not a box, within its bounds or past them: its nearest point.
    ("triangle_outside_within_its_bounds", triangle_by_line, "xml",
     {"space": [0], "positions": {"1": [1.6, 1.0]}, "interpolation": True,
      "output_type": UNSTRUCTURED}),
    ("triangle_past_its_bounds", triangle_by_line, "hdf5",
     {"space": [0], "positions": {"1": [3.0, 2.5]}, "interpolation": True,
      "output_type": UNSTRUCTURED}),
]


def write_cases(outdir):
    records = []
    for name, build, heavy, case in CASES:
        sample = build()
        path = os.path.join(outdir, "recon_%s.korva" % name)
        options = dict(case.get("write", {}))
        options.setdefault("version", case.get("version", 3))
        sample.write(path, heavy=heavy, **options)
        if case.get("drop"):
            field, mode, d = case["drop"]
            remove_attribute(path, sample.metadata()["grids"][d]["name"],
                             "%s_%d" % (field, mode))
        if case.get("gap") is not None:
            for grid in sample.metadata()["grids"]:
                for f in sample.fields:
                    remove_attribute(path, grid["name"], "%s_%d" % (f.name, case["gap"]))
        if case.get("references"):
            share_mesh_by_reference(path)
        if case.get("hyperslab"):
            select_modes_by_hyperslab(path, sample, heavy)
        record = dict(case)
        record["name"] = name
        record["file"] = os.path.basename(path)
        record["precision"] = sample.precision
        record.update(expected_case(sample, case))
        records.append(record)
    with open(os.path.join(outdir, "reconstruction_cases.json"), "w") as out:
        json.dump(records, out)
    return len(records)


if __name__ == "__main__":
    print("wrote %d cases" % write_cases(sys.argv[1]))
