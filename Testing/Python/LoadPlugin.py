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
index = names.index("KORVATools")
assert info.GetPluginVersion(index) == "5.12.0", info.GetPluginVersion(index)
assert info.GetDescription(index) == ("Tools to work with data in Parafac format "
                                      "(Reader for Korva format and others tools)."), \
    info.GetDescription(index)
assert info.GetRequiredOnServer(index) and info.GetRequiredOnClient(index)
print("1 passed, 0 failed")
