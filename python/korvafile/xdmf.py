"""The XDMF pieces of a KORVA file: data items, topologies and geometries, Information,
attributes, and the writing of a file pair (the .korva and its .h5) in one step.

Everything that puts the KORVA format into text is here, so that korvafile and the sample
generator write the same files.
"""
import os
import tempfile
from xml.sax.saxutils import escape, quoteattr

import numpy as np

from .errors import KorvaError

INDENT = "      "

# Attribute type by number of components; other counts are written as a matrix.
_ATTRIBUTE_TYPES = {1: "Scalar", 3: "Vector", 6: "Tensor6", 9: "Tensor"}


def heavy_path(path):
    """The HDF5 file beside a KORVA file: its extension replaced by .h5 (appended without)."""
    return os.path.splitext(path)[0] + ".h5"


def format_values(array, precision, per_line):
    """An array as the text of an inline data item, per_line numbers a line. Doubles are
    written with repr, so that they read back to the last bit; floats with 9 digits."""
    flat = np.asarray(array).ravel()
    if flat.dtype.kind in "iu":
        tokens = list(map(str, flat.tolist()))
    elif precision == 4:
        tokens = ("%.9g " * len(flat) % tuple(flat.astype(np.float64).tolist())).split()
    else:
        tokens = list(map(repr, flat.astype(np.float64).tolist()))
    per_line = max(int(per_line), 1)
    return "\n".join(" ".join(tokens[i:i + per_line]) for i in range(0, len(tokens), per_line))


class HeavyData:
    """Writes data items: inline, or into an open h5py file (h5) that the file will know by
    h5name, under one group per grid; arrays of fewer than inline_below values stay inline.
    Without xml_format inline items carry no Format attribute (the older format's default)."""

    def __init__(self, precision=8, h5=None, h5name=None, inline_below=0, xml_format=True):
        self.precision = precision
        self.h5 = h5
        self.h5name = h5name
        self.inline_below = inline_below
        self.xml_format = xml_format

    def item(self, group, name, array, per_line=None):
        array = np.asarray(array)
        if array.dtype.kind in "iu":
            large = array.size and int(array.max()) >= 2 ** 31
            array = array.astype(np.int64 if large else np.int32)
            number = 'NumberType="Int" Precision="%d"' % (8 if large else 4)
            precision = 4
        else:
            array = array.astype(np.float64 if self.precision == 8 else np.float32)
            number = 'NumberType="Float" Precision="%d"' % self.precision
            precision = self.precision
        dimensions = " ".join(str(s) for s in array.shape)
        if self.h5 is not None and array.size >= self.inline_below:
            self.h5.require_group(group).create_dataset(name, data=array)
            return ('<DataItem Dimensions="%s" %s Format="HDF">%s</DataItem>'
                    % (dimensions, number, escape("%s:/%s/%s" % (self.h5name, group, name))))
        if per_line is None:
            per_line = array.shape[1] if array.ndim == 2 else 10
        return ('<DataItem Dimensions="%s" %s%s>\n%s\n</DataItem>'
                % (dimensions, number, ' Format="XML"' if self.xml_format else "",
                   format_values(array, precision, per_line)))


def _element(tag, attributes, items):
    """An element holding data items, one per line."""
    lines = ["%s<%s %s>\n" % (INDENT, tag, attributes)]
    lines += ["%s  %s\n" % (INDENT, item) for item in items]
    lines.append("%s</%s>\n" % (INDENT, tag))
    return "".join(lines)


def point_geometry(heavy, group, points, split=False):
    """The geometry of a point set: one XYZ item, or with split the three coordinate arrays
    of an X_Y_Z geometry, as other writers store them."""
    if not split:
        return _element("Geometry", 'GeometryType="XYZ"', [heavy.item(group, "XYZ", points)])
    points = np.asarray(points)
    items = [heavy.item(group, axis, points[:, a]) for a, axis in enumerate("XYZ")]
    return _element("Geometry", 'GeometryType="X_Y_Z"', items)


def unstructured(heavy, group, points, topology, connectivity, nodes_per_element=None,
                 elements=None, split=False):
    """An unstructured topology (homogeneous, or "Mixed" with its stream) and its point
    geometry (XYZ, or X_Y_Z with split)."""
    if topology == "Mixed":
        shape = 'NumberOfElements="%d"' % elements
    else:
        shape = 'NumberOfElements="%d" NodesPerElement="%d"' % (len(connectivity),
                                                                nodes_per_element)
        if nodes_per_element == 1:
            connectivity = np.asarray(connectivity).ravel()
    return (_element("Topology", 'TopologyType="%s" %s' % (topology, shape),
                     [heavy.item(group, "Connectivity", connectivity)])
            + point_geometry(heavy, group, points, split))


def rectilinear(heavy, group, axes, three_d):
    """A rectilinear grid from its three coordinate vectors (X first); without three_d only
    the X and Y vectors are written (2DRectMesh)."""
    counts = [len(a) for a in axes]
    if three_d:
        topology = '<Topology TopologyType="3DRectMesh" Dimensions="%d %d %d"/>' % tuple(
            counts[::-1])
        names = ("VX", "VY", "VZ")
    else:
        topology = '<Topology TopologyType="2DRectMesh" Dimensions="%d %d"/>' % (counts[1],
                                                                                counts[0])
        names = ("VX", "VY")
    items = [heavy.item(group, name, axis) for name, axis in zip(names, axes)]
    return (INDENT + topology + "\n"
            + _element("Geometry", 'GeometryType="%s"' % "".join(names), items))


def regular(heavy, group, origin, spacing, counts, two_entry=False):
    """A regular grid from origin, spacing and point counts (three each, X first); XDMF lists
    the slowest axis first. two_entry writes the X-Y form (2DCoRectMesh)."""
    if two_entry:
        topology = '<Topology TopologyType="2DCoRectMesh" Dimensions="%d %d"/>' % (counts[1],
                                                                                  counts[0])
        geometry, origin, spacing = "ORIGIN_DXDY", origin[1::-1], spacing[1::-1]
    else:
        topology = '<Topology TopologyType="3DCoRectMesh" Dimensions="%d %d %d"/>' % tuple(
            counts[::-1])
        geometry, origin, spacing = "ORIGIN_DXDYDZ", origin[::-1], spacing[::-1]
    items = [heavy.item(group, "Origin", np.array(origin, dtype=np.float64), 3),
             heavy.item(group, "Spacing", np.array(spacing, dtype=np.float64), 3)]
    return INDENT + topology + "\n" + _element("Geometry", 'GeometryType="%s"' % geometry, items)


def curvilinear(heavy, group, points, counts, two_entry=False, split=False):
    """A structured grid of points (VTK order, X fastest) with counts (nx, ny, nz); two_entry
    writes a flat one as 2DSMesh, split its geometry as X_Y_Z."""
    if two_entry:
        topology = '<Topology TopologyType="2DSMesh" Dimensions="%d %d"/>' % (counts[1],
                                                                             counts[0])
    else:
        topology = '<Topology TopologyType="3DSMesh" Dimensions="%d %d %d"/>' % tuple(
            counts[::-1])
    return INDENT + topology + "\n" + point_geometry(heavy, group, points, split)


def information(pairs):
    """Information elements from (name, value) pairs."""
    return "".join('%s<Information Name=%s Value=%s/>\n' % (INDENT, quoteattr(name),
                                                            quoteattr(str(value)))
                   for name, value in pairs)


def coordinate_information(names, units):
    """"Dims", then Dim0, Unit0, Dim1, Unit1, ... as the readers expect them."""
    pairs = [("Dims", len(names))]
    for i, (name, unit) in enumerate(zip(names, units)):
        pairs += [("Dim%d" % i, name), ("Unit%d" % i, unit)]
    return information(pairs)


def attribute(heavy, group, name, center, values):
    """One mode array: values of shape (n,) or (n, components), centred on "Node" or "Cell"."""
    values = np.asarray(values)
    components = 1 if values.ndim == 1 else values.shape[1]
    kind = _ATTRIBUTE_TYPES.get(components, "Matrix")
    return _element("Attribute", 'Name=%s AttributeType="%s" Center="%s"'
                    % (quoteattr(name), kind, center), [heavy.item(group, name, values)])


def grid(name, body):
    return '    <Grid GridType="Uniform" Name=%s>\n%s    </Grid>\n' % (quoteattr(name), body)


def document(grids, version=3):
    return ('<?xml version="1.0" ?>\n'
            '<Xdmf Version="%d.0" xmlns:xi="http://www.w3.org/2001/XInclude">\n'
            '  <Domain>\n%s  </Domain>\n</Xdmf>\n' % (version, "".join(grids)))


def check_target(path, heavy):
    """Refuses a place that cannot take the file pair, before anything is written."""
    folder = os.path.dirname(os.path.abspath(path))
    if not os.path.isdir(folder):
        raise KorvaError("cannot write %s: the folder %s does not exist" % (path, folder))
    if not os.access(folder, os.W_OK | os.X_OK):
        raise KorvaError("cannot write %s: the folder %s is not writable" % (path, folder))
    targets = [path] + ([heavy_path(path)] if heavy == "hdf5" else [])
    if heavy == "hdf5" and os.path.abspath(targets[0]) == os.path.abspath(targets[1]):
        raise KorvaError("cannot write %s: it would be its own heavy-data file" % path)
    for target in targets:
        if os.path.isdir(target):
            raise KorvaError("cannot write %s: %s is a folder" % (path, target))


def _temporary(folder):
    """An empty file in folder, with the permissions a new file gets there."""
    # A short name of its own: the final name may already be as long as a name can be.
    handle, name = tempfile.mkstemp(prefix=".korva-writing-", suffix=".tmp", dir=folder)
    os.close(handle)
    umask = os.umask(0)
    os.umask(umask)
    os.chmod(name, 0o666 & ~umask)
    return name


def write_pair(path, heavy, build, **options):
    """Writes the KORVA file path whose text build(HeavyData) returns, with its heavy data
    in HDF5 when heavy is "hdf5"; options go to HeavyData. Both files are written under temporary names in the target
    folder and take their names only when complete; on failure nothing of the new pair is
    left and an earlier pair is kept."""
    check_target(path, heavy)
    folder = os.path.dirname(os.path.abspath(path))
    final_h5 = heavy_path(path) if heavy == "hdf5" else None
    temporaries = []
    try:
        if final_h5:
            import h5py
            temporaries.append(_temporary(folder))
            with h5py.File(temporaries[-1], "w") as h5:
                text = build(HeavyData(h5=h5, h5name=os.path.basename(final_h5), **options))
        else:
            text = build(HeavyData(**options))
        temporaries.append(_temporary(folder))
        with open(temporaries[-1], "w", encoding="utf-8") as stream:
            stream.write(text)
        _publish(folder, temporaries, [final_h5, path] if final_h5 else [path])
    except OSError as error:
        raise KorvaError("cannot write %s: %s" % (path, error)) from error
    finally:
        for name in temporaries:
            if os.path.lexists(name):
                os.remove(name)


def _publish(folder, temporaries, finals):
    """Renames the complete files into place, heavy data first; when the KORVA file cannot
    take its place the heavy-data file it would have replaced is put back."""
    if len(finals) == 1:
        os.replace(temporaries[0], finals[0])
        return
    earlier = None
    if os.path.lexists(finals[0]):
        earlier = _temporary(folder)
        os.replace(finals[0], earlier)
    try:
        os.replace(temporaries[0], finals[0])
        os.replace(temporaries[1], finals[1])
    except OSError:
        if earlier:
            os.replace(earlier, finals[0])
        elif os.path.lexists(finals[0]):
            os.remove(finals[0])
        raise
    if earlier:
        os.remove(earlier)
