/*
 * Compares two names by walking both in step, one character or one whole digit run at a time,
 * until the first difference decides. Sorting hands this comparison to std::sort, which needs a
 * strict weak ordering, hence the final tie-break for names whose runs have equal values.
 */
#include "naturalorder.h"

#include <algorithm>
#include <cctype>

namespace
{
bool IsDigit(char c)
{
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

/// -1, 0 or 1 as the digit runs a[ia, ea) and b[ib, eb) compare by value.
int CompareNumbers(const std::string& a, std::size_t ia, std::size_t ea, const std::string& b,
  std::size_t ib, std::size_t eb)
{
  // The last digit is kept, so "000" is compared as "0" and not as an empty run.
  while (ia + 1 < ea && a[ia] == '0')
  {
    ++ia;
  }
  while (ib + 1 < eb && b[ib] == '0')
  {
    ++ib;
  }
  // Without leading zeros the longer run is the larger number: "10" beats "9" by length alone, and
  // no conversion can overflow.
  if (ea - ia != eb - ib)
  {
    return ea - ia < eb - ib ? -1 : 1;
  }
  const int digits = a.compare(ia, ea - ia, b, ib, eb - ib);
  return digits < 0 ? -1 : (digits > 0 ? 1 : 0);
}

std::size_t DigitRunEnd(const std::string& text, std::size_t start)
{
  while (start < text.size() && IsDigit(text[start]))
  {
    ++start;
  }
  return start;
}
}

namespace korva
{
bool NaturalLess(const std::string& a, const std::string& b)
{
  std::size_t ia = 0;
  std::size_t ib = 0;
  while (ia < a.size() && ib < b.size())
  {
    if (IsDigit(a[ia]) && IsDigit(b[ib]))
    {
      const std::size_t ea = DigitRunEnd(a, ia);
      const std::size_t eb = DigitRunEnd(b, ib);
      const int order = CompareNumbers(a, ia, ea, b, ib, eb);
      if (order != 0)
      {
        return order < 0;
      }
      ia = ea;
      ib = eb;
      continue;
    }
    if (a[ia] != b[ib])
    {
      return static_cast<unsigned char>(a[ia]) < static_cast<unsigned char>(b[ib]);
    }
    ++ia;
    ++ib;
  }
  if (ia < a.size() || ib < b.size())
  {
    // The name that ran out first comes first: "U" before "U_1".
    return ib < b.size();
  }
  // Equal values written differently ("U_01", "U_1"): the plain order keeps the sort strict.
  return a < b;
}

void SortNaturally(std::vector<std::string>& names)
{
  std::sort(names.begin(), names.end(), NaturalLess);
}
}
