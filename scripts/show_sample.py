"""Opens a KORVA sample, reconstructs it over its space at a time and a conductivity, shows it.

pvbatch show_sample.py PLUGIN SAMPLE IMAGE renders to IMAGE; inside the ParaView GUI
(paraview --script=show_sample.py, with the plug-in on PV_PLUGIN_PATH and the sample in
KORVA_SAMPLE) it sets up the view.
"""
import os
import sys

from paraview.simple import *

batch = len(sys.argv) >= 4
if batch:
    LoadPlugin(sys.argv[1], remote=False, ns=globals())
    sample = sys.argv[2]
else:
    sample = os.environ["KORVA_SAMPLE"]

reader = OpenDataFile(sample)
reader.UpdatePipelineInformation()
labels = reader.GetPropertyValue("VisualizationSpaceInfo")[0::2]
names = list(reader.GetPropertyValue("KORVADimsNameDataInfo"))
counts = list(reader.GetPropertyValue("KORVADimsDataInfo"))
# The first KORVA dim is the space, a one-coordinate one named t is time, the rest is fixed.
reader.SetPropertyWithName("VisualizationSpaceStatus", [labels[0]])
flat = 0
time_dims = []
for d, count in enumerate(counts):
    if count == 1 and names[flat] == "t":
        time_dims.append(labels[d])
    flat += count
reader.SetPropertyWithName("VisualizationTimeStatus", time_dims)
highs = reader.GetPropertyValue("KORVADimsMaxRangeDataInfo")
lows = reader.GetPropertyValue("KORVADimsMinRangeDataInfo")
reader.SetPropertyWithName("KORVADimsPosDataInfo",
                           [0.5 * (lo + hi) for lo, hi in zip(lows, highs)])
reader.UpdatePipelineInformation()

scene = GetAnimationScene()
scene.UpdateAnimationUsingDataTimeSteps()
times = reader.TimestepValues
if times:
    scene.AnimationTime = times[len(times) // 2]

view = GetActiveViewOrCreate("RenderView")
display = Show(reader, view)
field = reader.PointData.keys()[0] if reader.PointData.keys() else None
if field:
    ColorBy(display, ("POINTS", field))
    display.RescaleTransferFunctionToDataRange(True, False)
    display.SetScalarBarVisibility(view, True)
# The fixed values are shown by the plug-in's own annotation: the GUI adds it after the first
# update (and keeps it current); pvbatch has no GUI behaviours, so it is added here.
if batch:
    Show(AnnotateFixedDimensionData(Input=reader), view)
    view.ViewSize = [1200, 800]
ResetCamera(view)
SetActiveSource(reader)
Render(view)
if batch:
    SaveScreenshot(sys.argv[3], view, ImageResolution=[1200, 800])
