/**
 * Checks made on a KORVA dim's mesh once its heavy data is read.
 *
 * The XDMF libraries build cells from the file's connectivity as it is: a
 * point index past the points, or a mixed-topology cell with the wrong number
 * of points for its type, would make every later cell search or mesh product
 * read outside its arrays.
 */

#ifndef cellcheck_h
#define cellcheck_h

#include <string>

class vtkDataSet;

namespace korva
{
/// False (with the reason in problem) when a point set has no points, or a cell uses a point
/// that does not exist or has a number of points its type cannot have.
bool HasConsistentCells(vtkDataSet* mesh, std::string& problem);
}

#endif
