"""The plug-in loads into pvpython and pvbatch, and loading it twice is harmless."""
import sys

from paraview.simple import LoadPlugin
from paraview import servermanager

plugin = sys.argv[1]
LoadPlugin(plugin, remote=False, ns=globals())
LoadPlugin(plugin, remote=False, ns=globals())

info = servermanager.vtkSMProxyManager.GetProxyManager().GetPluginManager().GetLocalInformation()
names = [info.GetPluginName(i) for i in range(info.GetNumberOfPlugins())]
loaded = [info.GetPluginLoaded(i) for i in range(info.GetNumberOfPlugins())]
assert "KORVATools" in names, names
assert loaded[names.index("KORVATools")], "KORVATools listed but not loaded"
versions = [info.GetPluginVersion(i) for i in range(info.GetNumberOfPlugins())]
assert versions[names.index("KORVATools")] == "5.12.0", versions
print("1 passed, 0 failed")
