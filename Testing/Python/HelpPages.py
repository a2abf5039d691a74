"""The plug-in's help pages document every settable property of the reader and the
reconstruction filter, the ones shared through their base proxy included.

Usage: pvpython HelpPages.py PLUGIN HELP_DIR
"""
import os
import sys
import xml.etree.ElementTree as ElementTree

from paraview import servermanager

import korvatesting as kt

plugin, help_dir = sys.argv[1:3]
kt.load_plugin(plugin)


def documented_rows(page):
    """Label -> description text of each property row of a generated help page."""
    rows = {}
    for row in ElementTree.parse(os.path.join(help_dir, page)).iter("tr"):
        label, cells = row.find("th"), row.findall("td")
        if label is not None and cells:
            rows[label.text.strip()] = "".join(cells[0].itertext()).strip()
    return rows


def settable_properties(group, name):
    """(name, label, documentation) of the properties of a real proxy that are not information
    only."""
    manager = servermanager.ActiveConnection.Session.GetSessionProxyManager()
    proxy = manager.NewProxy(group, name)
    found = []
    iterator = proxy.NewPropertyIterator()
    iterator.Begin()
    while not iterator.IsAtEnd():
        prop = iterator.GetProperty()
        if not prop.GetInformationOnly():
            documentation = prop.GetDocumentation()
            text = documentation.GetDescription() if documentation else None
            found.append((iterator.GetKey(), prop.GetXMLLabel(), text))
        iterator.Next()
    proxy.UnRegister(None)
    return found


def check_page(group, name, must_list):
    rows = documented_rows("%s.%s.html" % (group, name))
    properties = settable_properties(group, name)
    names = [key for key, _, _ in properties]
    for key in must_list:
        kt.equal(key in names, True, "%s has %s" % (name, key))
    for key, label, text in properties:
        kt.equal(bool(text), True, "%s: %s has documentation" % (name, key))
        # A row is headed by the property's label in the definition, else by its name.
        kt.equal(rows.get(label, rows.get(key)), text.strip(), "%s: help row of %s" % (name, key))


shared = ["VisualizationSpaceStatus", "VisualizationTimeStatus", "KORVADimsPosDataInfo",
          "ComputeDerivatives", "UseInterpolation", "ExpandFields", "ContinuousUpdate"]
checks = kt.Checks()
checks.run(lambda: check_page("sources", "KORVAReader", shared + ["FileName", "Stride"]))
checks.run(lambda: check_page("filters", "Reconstruction", shared))
checks.finish()
