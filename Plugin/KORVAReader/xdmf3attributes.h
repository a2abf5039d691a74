/**
 * The attributes of an Xdmf3 grid as arrays of a VTK data set.
 *
 * The arrays are those vtkXdmf3DataSet::XdmfToVTKAttributes makes (same
 * selection, names, components and active attributes); an attribute held
 * whole in one HDF5 dataset is read straight into its array (hdf5reads.h),
 * any other through the library.
 */

#ifndef xdmf3attributes_h
#define xdmf3attributes_h

#include <string>
#include <vector>

class vtkDataSet;
class vtkXdmf3ArraySelection;
class XdmfGrid;

namespace korva
{
class HDF5Files;

/// Adds the grid's selected attributes to the data set, whose shape is already copied. An
/// attribute whose values a HyperSlab item selects from another array is read with that
/// selection; one whose values are computed otherwise (a Function), or selected from outside
/// their source, is left out and named in leftOut with the reason.
void ReadXdmf3Attributes(vtkXdmf3ArraySelection* fieldArrays, vtkXdmf3ArraySelection* cellArrays,
  vtkXdmf3ArraySelection* pointArrays, XdmfGrid* grid, vtkDataSet* dataSet, HDF5Files& files,
  std::vector<std::string>& leftOut);
}

#endif
