#!/usr/bin/env python3
"""Write the fixtures of the client-behaviour tests into OUTDIR."""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                os.pardir, os.pardir, os.pardir, "examples"))
import korvagen as kg  # noqa: E402


def post_filters():
    # Mapping arrays for x and y, an indicator cell array, a fixed coordinate k.
    dims = [kg.unstructured_quads(4, 3, (0.0, 1.0), (0.0, 1.0)),
            kg.polyline(np.linspace(1.0, 2.0, 3), name="k", unit="")]
    fields = [kg.Field("mappingx", "Node"), kg.Field("mappingy", "Node"),
              kg.Field("indicator", "Cell")]
    return kg.Sample(dims, fields, seed=90)


def other_names():
    dims = [kg.unstructured_quads(3, 3, names=("r", "s")),
            kg.polyline(np.linspace(0.0, 1.0, 3), name="k", unit="")]
    return kg.Sample(dims, [kg.Field("U", "Node")], seed=91)


def line_beside_plane():
    # A parameter line first, the plane after it: the plane has the most coordinates.
    dims = [kg.polyline(np.linspace(0.0, 1.0, 4), name="mu", unit=""),
            kg.rectilinear([np.linspace(0.0, 1.0, 5), np.linspace(0.0, 2.0, 3)])]
    return kg.Sample(dims, [kg.Field("T", "Node")], seed=92)


if __name__ == "__main__":
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    post_filters().write(os.path.join(outdir, "post_filters.korva"), heavy="xml")
    other_names().write(os.path.join(outdir, "other_names.korva"), heavy="xml")
    line_beside_plane().write(os.path.join(outdir, "line_beside_plane.korva"), heavy="xml")
