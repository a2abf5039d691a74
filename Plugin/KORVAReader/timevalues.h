#ifndef timevalues_h
#define timevalues_h
/**
 * The time steps a one-coordinate grid offers, for the reader and the reconstruction filter
 * alike: one step per point, its x coordinate. A time grid written as one poly-line, as
 * segments, as vertices, or stored as a rectilinear or uniform grid gives the same steps.
 */

#include "KORVAReaderModule.h" // for export macro

#include <vector>

class vtkDataSet;

namespace korva
{
enum class TimeGrid
{
  Steps,           ///< times holds the steps
  UnsupportedCell, ///< a point set with a cell other than a vertex, poly-vertex, line or poly-line
  UnsupportedGrid  ///< a grid of another kind
};

/// The x coordinates of the grid's points, sorted, values closer than 1e-15 kept once. Point
/// sets count the points their cells name; structured grids every point along x.
KORVAREADER_EXPORT TimeGrid TimeValuesOfGrid(vtkDataSet* grid, std::vector<double>& times);
}

#endif
