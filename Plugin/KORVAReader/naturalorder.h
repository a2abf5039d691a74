/**
 * The order in which the panel lists array names: runs of digits compare by
 * their value, so "U_2" comes before "U_10".
 */

#ifndef naturalorder_h
#define naturalorder_h

#include <string>
#include <vector>

namespace korva
{
/// True when a comes before b: digit runs by value, the other characters by their code; names
/// of equal values ("U_01", "U_1") in their plain order.
bool NaturalLess(const std::string& a, const std::string& b);

/// Sorts names into that order.
void SortNaturally(std::vector<std::string>& names);
}

#endif
