#ifndef lineaxes_h
#define lineaxes_h
/**
 * One-coordinate factor grids that lie along their first axis with their points in order and
 * their cells the segments between neighbours, whatever their storage (poly-line segments,
 * a one-row rectilinear grid, a one-row image). Their products have a structured form: an
 * image when every line is evenly spaced, a rectilinear grid otherwise.
 */

#include "KORVAReaderModule.h" // for export macro
#include "vtkSmartPointer.h"

class vtkDataSet;

namespace korva
{
enum class LineSpacing
{
  None,   ///< not such a line: its product keeps the stored types' rule
  Uneven, ///< a line whose points are strictly increasing but not evenly spaced
  Even    ///< evenly spaced within a few units in the last place of the coordinates' type
};

/// How the grid's points lie, as above.
KORVAREADER_EXPORT LineSpacing LineSpacingOf(vtkDataSet* grid);

/// The line as a one-row image (an even line) or rectilinear grid (any line), same point and
/// cell order; nullptr when the grid is no such line.
KORVAREADER_EXPORT vtkSmartPointer<vtkDataSet> LineAsStructured(vtkDataSet* grid, bool image);
}

#endif
