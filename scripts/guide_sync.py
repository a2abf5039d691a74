"""Run inside ParaView's GUI (paraview --script=guide_sync.py): two readers of the shipped sample
in two views side by side, each set up as show_sample.py does, then moved to the two ends of their
fixed values, so that the KORVA Sync dock has two different values of k to bring together.
"""
import os

from paraview.simple import *

script = os.path.join(os.path.dirname(os.path.abspath(os.environ["KORVA_SHOW_SAMPLE"])),
                      "show_sample.py")
code = compile(open(script).read(), script, "exec")
shown = []
for frame in range(2):
    if frame:
        layout = GetLayout()
        layout.SplitHorizontal(0, 0.5)
        SetActiveView(CreateView("RenderView"))
        layout.AssignView(2, GetActiveView())
    exec(code)
    shown.append((reader, view))  # noqa: F821 (show_sample.py's reader and view)

# The first reader at the upper ends, the second at the lower ends. Each view is half as wide
# as it was: both planes are fitted again.
for (source, in_view), bound in zip(shown, ("Max", "Min")):
    source.SetPropertyWithName("KORVADimsPosDataInfo",
                               source.GetPropertyValue("KORVADims%sRangeDataInfo" % bound))
    ResetCamera(in_view)
    Render(in_view)
