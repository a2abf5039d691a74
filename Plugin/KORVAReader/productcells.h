/**
 * Tensor products of cells: the cell that a cell of one grid times a cell of
 * another (or of two others) makes in the product mesh, and its point ids.
 *
 * Product point (a, b) of two grids has id a * N2 + b; (a, b, c) of three
 * grids a * N2 * N3 + b * N3 + c. Combinations no rule covers give no cell
 * and print one line naming the cell types.
 */

#ifndef productcells_h
#define productcells_h

#include "vtkType.h"

#include <ostream>
#include <vector>

namespace korva
{
/// One cell of a factor grid: its VTK type and point ids.
struct FactorCell
{
  int Type;
  const vtkIdType* Ids;
  vtkIdType Count;
};

/// Whether cells of this type can start a two-grid product; prints the line when not.
bool CanLeadPairProduct(int firstType, std::ostream& log);

/// The product type (or -1, with its line printed) and the product cell's point ids.
int PairProduct(const FactorCell& a, const FactorCell& b, vtkIdType n2, std::vector<vtkIdType>& ids,
  std::ostream& log);

/// Whether cells of this type can start a three-grid product; prints the line when not.
bool CanLeadTripleProduct(int firstType, std::ostream& log);

/// Whether a first/second pair can go on to a third grid; prints the line when not.
bool CanContinueTripleProduct(int firstType, int secondType, std::ostream& log);

/// The product type (or -1, with its line printed) and the product cell's point ids.
int TripleProduct(const FactorCell& a, const FactorCell& b, const FactorCell& c, vtkIdType n2,
  vtkIdType n3, std::vector<vtkIdType>& ids, std::ostream& log);
}

#endif
