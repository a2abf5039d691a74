from paraview.simple import *
import paraview.vtk
import math
import operator

# The sources whose fixed coordinates are moved: readers and Reconstruction filters, as the
# synchronisation dock moves them.
_KORVA_SOURCE_CLASSES = ("vtkKORVAReader", "vtkReconstruction")


def _finite(value):
    """The value as a float; a Python exception for anything that is not a finite number."""
    number = float(value)
    if not math.isfinite(number):
        raise ValueError("a fixed coordinate needs a finite value, not %r" % (value,))
    return number


class ReaderSync:
    """Class to synchronize KORVA Readers

    Example:
        sync = ReaderSync()
        sync.SetFixedDimension('Amp', 1.5)
        sync.SetFixedDimensionPer('Amp', 0.5)
        sync.UpdatePipeline()
    """

    def __init__(self):
        self.UpdateSources()
        self.printstate = 0

    def UpdateSources(self):
        """Update the internal list of KORVA Readers"""
        self.mins = {}
        self.maxs = {}
        self.sources = GetSources()
        self.nbSources = len(self.sources)
        self.KORVAReaders = []
        for source in self.sources.values():
            if source.GetVTKClassName() not in _KORVA_SOURCE_CLASSES:
                continue
            self.KORVAReaders.append(source)
            names = source.GetPropertyValue("KORVADimsNameDataInfo")
            lows = source.GetPropertyValue("KORVADimsMinRangeDataInfo")
            highs = source.GetPropertyValue("KORVADimsMaxRangeDataInfo")
            for name, low, high in zip(names, lows, highs):
                if name not in self.mins:
                    self.mins[name] = low
                    self.maxs[name] = high
                else:
                    self.mins[name] = min(self.mins[name], low)
                    self.maxs[name] = max(self.maxs[name], high)

    def SetFixedDimension(self, name, value):
        """Set the value of a fixed coordinate """
        value = _finite(value)
        if name not in self.mins:
            return
        for reader in self.KORVAReaders:
            names = reader.GetPropertyValue("KORVADimsNameDataInfo")
            fixed = reader.GetProperty("FixedDimensions")
            values = list(fixed)
            if len(values) != len(names):
                values = list(reader.GetPropertyValue("FixedDimensionsUsed"))
                values += [0.0] * (len(names) - len(values))
            for index, coordinate in enumerate(names):
                if coordinate == name:
                    values[index] = value
            fixed.SetData(values[:len(names)])

    def SetFixedDimensionPer(self, name, value):
        """Set the value of a fixed coordinate using percentage. value must be between 0 and 1 """
        value = _finite(value)
        if name not in self.mins:
            return
        low = self.mins[name]
        high = self.maxs[name]
        self.SetFixedDimension(name, value * (high - low) + low)

    def SetFixedDimensionIndexPer(self, index, value):
        """Set the value of a fixed coordinate using percentage. value must be between 0 and 1 """
        # A negative index would count from the end and move another coordinate.
        index = operator.index(index)
        if not 0 <= index < len(self.mins):
            raise IndexError("coordinate index %d is not between 0 and %d"
                             % (index, len(self.mins) - 1))
        name = list(self.mins.keys())[index]
        self.SetFixedDimensionPer(name, value)

    def UpdatePipeline(self):
        """Call UpdatePipeline() on each register KORVAReader"""
        for reader in self.KORVAReaders:
            reader.UpdatePipeline()

    def GetState(self):
        """To recover the state off all the coordinate in a text form. must set the printstate variable to 1 first

        Example:
            sync.printstate = 1
            print(sync.GetState())
        """
        if not self.printstate:
            return ""
        self.UpdateSources()
        text = "STATE;"
        for name in self.maxs:
            text += ":" + name + ":" + str(self.mins[name]) + ":" + str(self.maxs[name])
        text += ";FIN\n"
        self.printstate = 0
        return text
