/*
 * Looks up, by the VTK types of two or three factor cells, a rule that gives the product's cell
 * type and tells which factor points each product point combines. The point ids then follow by
 * arithmetic from the factor ids and the grid sizes. The CanLead and CanContinue tests let a
 * caller drop a combination before it visits the inner grids, and log the reason; the product
 * functions log one themselves when no rule matches. The rule tables are built on first use and
 * only read afterwards.
 */
#include "productcells.h"

#include "vtkCellType.h"

#include <array>

namespace korva
{
namespace
{
const char* const NotValid = " not valid or not implemented (please fill  a bug report)";

/// A set of at most two VTK cell types a rule accepts.
struct Types
{
  // A rule for a single type stores it twice, so that Has needs no special case.
  int A;
  int B;
  bool Has(int type) const { return type == A || type == B; }
};

const Types Vertices{ VTK_VERTEX, VTK_POLY_VERTEX };
const Types PolyVertex{ VTK_POLY_VERTEX, VTK_POLY_VERTEX };
const Types Lines{ VTK_LINE, VTK_POLY_LINE };
const Types Triangle{ VTK_TRIANGLE, VTK_TRIANGLE };
const Types Pixel{ VTK_PIXEL, VTK_PIXEL };
const Types Quad{ VTK_QUAD, VTK_QUAD };
const Types QuadraticEdge{ VTK_QUADRATIC_EDGE, VTK_QUADRATIC_EDGE };
const Types BiquadraticQuad{ VTK_BIQUADRATIC_QUAD, VTK_BIQUADRATIC_QUAD };

// The position of an entry in Points is the point's number in the product cell, so the order must
// follow VTK's numbering for Product; a wrong order gives a twisted cell with valid ids.
struct PairRule
{
  Types First;
  Types Second;
  int Product;
  std::vector<std::array<int, 2>> Points; // (first-cell point, second-cell point)
};

// The first matching rule wins. The order of the factors matters: Lines with Triangle and Triangle
// with Lines have separate entries, since their point lists differ. A pair absent here, such as
// Quad with Quad, gives no cell.
const std::vector<PairRule>& PairRules()
{
  static const std::vector<PairRule> rules = {
    { Vertices, PolyVertex, VTK_VERTEX, { { 0, 0 } } },
    { Vertices, Lines, VTK_LINE, { { 0, 0 }, { 0, 1 } } },
    { Vertices, Triangle, VTK_TRIANGLE, { { 0, 0 }, { 0, 1 }, { 0, 2 } } },
    { Vertices, Quad, VTK_QUAD, { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 0, 3 } } },
    { Lines, Vertices, VTK_LINE, { { 0, 0 }, { 1, 0 } } },
    { Lines, Lines, VTK_QUAD, { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } } },
    // VTK's wedge wants its first triangle to turn clockwise seen from the second one:
    // counter-clockwise triangles are walked 0, 2, 1.
    { Lines, Triangle, VTK_WEDGE, { { 0, 0 }, { 0, 2 }, { 0, 1 }, { 1, 0 }, { 1, 2 }, { 1, 1 } } },
    // Pixels list their corners row by row: walked 0, 1, 3, 2, counter-clockwise.
    { Lines, Pixel, VTK_HEXAHEDRON,
      { { 0, 0 }, { 0, 1 }, { 0, 3 }, { 0, 2 }, { 1, 0 }, { 1, 1 }, { 1, 3 }, { 1, 2 } } },
    { Lines, Quad, VTK_HEXAHEDRON,
      { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 0, 3 }, { 1, 0 }, { 1, 1 }, { 1, 2 }, { 1, 3 } } },
    { Triangle, Vertices, VTK_TRIANGLE, { { 0, 0 }, { 1, 0 }, { 2, 0 } } },
    { Triangle, Lines, VTK_WEDGE, { { 0, 0 }, { 2, 0 }, { 1, 0 }, { 0, 1 }, { 2, 1 }, { 1, 1 } } },
    { Pixel, PolyVertex, VTK_QUAD, { { 0, 0 }, { 1, 0 }, { 3, 0 }, { 2, 0 } } },
    { Pixel, Lines, VTK_HEXAHEDRON,
      { { 0, 0 }, { 1, 0 }, { 3, 0 }, { 2, 0 }, { 0, 1 }, { 1, 1 }, { 3, 1 }, { 2, 1 } } },
    { Quad, Vertices, VTK_QUAD, { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 } } },
    { Quad, Lines, VTK_HEXAHEDRON,
      { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 } } },
    // A quadratic edge lists its two end points, then its middle point.
    { QuadraticEdge, QuadraticEdge, VTK_BIQUADRATIC_QUAD,
      { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 }, { 2, 0 }, { 1, 2 }, { 2, 1 }, { 0, 2 },
        { 2, 2 } } },
    { BiquadraticQuad, QuadraticEdge, VTK_TRIQUADRATIC_HEXAHEDRON,
      { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 0 },
        { 5, 0 }, { 6, 0 }, { 7, 0 }, { 4, 1 }, { 5, 1 }, { 6, 1 }, { 7, 1 }, { 0, 2 }, { 1, 2 },
        { 2, 2 }, { 3, 2 }, { 7, 2 }, { 5, 2 }, { 4, 2 }, { 6, 2 }, { 8, 0 }, { 8, 1 },
        { 8, 2 } } },
  };
  return rules;
}

struct TripleRule
{
  Types First;
  Types Second;
  Types Third;
  int Product;
  std::vector<std::array<int, 3>> Points;
};

// Each rule starts with two lines or two quadratic edges, and CanLeadTripleProduct and
// CanContinueTripleProduct rest on that: a rule with another start must be let through there too.
const std::vector<TripleRule>& TripleRules()
{
  static const std::vector<TripleRule> rules = {
    { Lines, Lines, PolyVertex, VTK_QUAD, { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } } },
    { Lines, Lines, Lines, VTK_HEXAHEDRON,
      { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 },
        { 0, 1, 1 } } },
    { QuadraticEdge, QuadraticEdge, QuadraticEdge, VTK_TRIQUADRATIC_HEXAHEDRON,
      { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { 0, 0, 1 }, { 1, 0, 1 }, { 1, 1, 1 },
        { 0, 1, 1 }, { 2, 0, 0 }, { 1, 2, 0 }, { 2, 1, 0 }, { 0, 2, 0 }, { 2, 0, 1 }, { 1, 2, 1 },
        { 2, 1, 1 }, { 0, 2, 1 }, { 0, 0, 2 }, { 1, 0, 2 }, { 1, 1, 2 }, { 0, 1, 2 }, { 0, 2, 2 },
        { 1, 2, 2 }, { 2, 0, 2 }, { 2, 1, 2 }, { 2, 2, 0 }, { 2, 2, 1 }, { 2, 2, 2 } } },
  };
  return rules;
}

/// A malformed cell (fewer points than its type needs) matches no rule.
template <std::size_t N>
bool HasPoints(const std::vector<std::array<int, N>>& points, std::size_t factor, vtkIdType count)
{
  for (const auto& point : points)
  {
    // Point numbers start at 0, so a rule naming point 1 needs a Count of at least 2. A poly-line
    // with one point fails here, while a longer one matches and only its first two points are
    // used.
    if (point[factor] >= count)
    {
      return false;
    }
  }
  return true;
}

/// Number of the diagnostic line for an uncovered pair, by the first cell's type.
const char* PairLinePrefix(int firstType)
{
  // This also serves as the test in CanLeadPairProduct, so it must know every type that stands
  // first in PairRules; null means that no pair rule starts with the type.
  if (Vertices.Has(firstType))
  {
    return "'4)";
  }
  if (Lines.Has(firstType))
  {
    return "5)";
  }
  if (Triangle.Has(firstType))
  {
    return "6)";
  }
  if (Quad.Has(firstType) || QuadraticEdge.Has(firstType))
  {
    return "7)";
  }
  if (Pixel.Has(firstType))
  {
    return "8)";
  }
  if (BiquadraticQuad.Has(firstType))
  {
    return "10)";
  }
  return nullptr;
}
}

bool CanLeadPairProduct(int firstType, std::ostream& log)
{
  if (PairLinePrefix(firstType))
  {
    return true;
  }
  log << "9)Reconstruction of types " << firstType << NotValid << "\n";
  return false;
}

int PairProduct(const FactorCell& a, const FactorCell& b, vtkIdType n2, std::vector<vtkIdType>& ids,
  std::ostream& log)
{
  for (const PairRule& rule : PairRules())
  {
    if (rule.First.Has(a.Type) && rule.Second.Has(b.Type) && HasPoints(rule.Points, 0, a.Count) &&
      HasPoints(rule.Points, 1, b.Count))
    {
      ids.resize(rule.Points.size());
      for (std::size_t p = 0; p < rule.Points.size(); ++p)
      {
        // With n2 = 10, the lines (3, 4) and (7, 8) give the quad 37, 47, 48, 38. n2 must be the
        // second grid's point count, or different pairs could share an id.
        ids[p] = a.Ids[rule.Points[p][0]] * n2 + b.Ids[rule.Points[p][1]];
      }
      return rule.Product;
    }
  }
  const char* prefix = PairLinePrefix(a.Type);
  log << (prefix ? prefix : "9)") << "Reconstruction of types " << a.Type << " X " << b.Type
      << NotValid << "\n";
  // ids is resized only on a match, so here it still holds what the caller had in it.
  return -1;
}

bool CanLeadTripleProduct(int firstType, std::ostream& log)
{
  if (Lines.Has(firstType) || QuadraticEdge.Has(firstType))
  {
    return true;
  }
  log << "3)Reconstruction of types " << firstType << NotValid << "\n";
  return false;
}

bool CanContinueTripleProduct(int firstType, int secondType, std::ostream& log)
{
  // Only a leading line is tested; a quadratic edge followed by another type goes on and is
  // reported by TripleProduct.
  if (Lines.Has(firstType) && !Lines.Has(secondType))
  {
    log << "2)Reconstruction of types " << firstType << " X " << secondType << NotValid << "\n";
    return false;
  }
  return true;
}

int TripleProduct(const FactorCell& a, const FactorCell& b, const FactorCell& c, vtkIdType n2,
  vtkIdType n3, std::vector<vtkIdType>& ids, std::ostream& log)
{
  for (const TripleRule& rule : TripleRules())
  {
    if (rule.First.Has(a.Type) && rule.Second.Has(b.Type) && rule.Third.Has(c.Type) &&
      HasPoints(rule.Points, 0, a.Count) && HasPoints(rule.Points, 1, b.Count) &&
      HasPoints(rule.Points, 2, c.Count))
    {
      ids.resize(rule.Points.size());
      for (std::size_t p = 0; p < rule.Points.size(); ++p)
      {
        const auto& point = rule.Points[p];
        // The pair's id is formed first, then widened by the third grid: ids 2, 3 and 4 with n2 =
        // 10 and n3 = 5 give (2 * 10 + 3) * 5 + 4 = 119.
        ids[p] = (a.Ids[point[0]] * n2 + b.Ids[point[1]]) * n3 + c.Ids[point[2]];
      }
      return rule.Product;
    }
  }
  if (QuadraticEdge.Has(a.Type))
  {
    log << "2.1)Reconstruction of types " << VTK_QUADRATIC_EDGE << " X " << b.Type << " X "
        << c.Type << NotValid << "\n";
  }
  else
  {
    log << "1)Reconstruction of types " << a.Type << " X " << b.Type << " X " << c.Type << NotValid
        << "\n";
  }
  return -1;
}
}
