"""Write separated-variables solutions (PGD factor matrices, CP / Parafac decompositions, SVDs)
as KORVA files for ParaView's KORVATools plug-in, and read them back.

    import numpy as np
    import korvafile

    dims = [korvafile.regular([0, 0], [0.01, 0.01], [21, 11], ["x", "y"], ["m", "m"]),
            korvafile.line(np.linspace(0, 200, 21), "t", "s")]
    korvafile.write("plate.korva", dims, {"T": [space_modes, time_modes]})

A field u = sum over modes m of prod over KORVA dims d of F_d[:, m] is given by its factor
matrices F_d, one per KORVA dim, with one row per point (or per cell, in cell_fields).
"""
from .errors import KorvaError
from .grids import CELL_TYPES, Dim, curvilinear, line, rectilinear, regular, unstructured
from .reader import KorvaData, read
from .writer import from_cp, from_svd, write

__all__ = ["KorvaError", "Dim", "CELL_TYPES", "line", "regular", "rectilinear", "unstructured",
           "curvilinear", "write", "from_cp", "from_svd", "read", "KorvaData"]
__version__ = "1.0.0"
