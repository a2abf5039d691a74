/*
 * Builds and parses the array names that tie a field to a mode number. Parsing splits a name,
 * converts its digits and accepts it only if building names from the result gives the same name
 * back, so both directions follow one rule.
 */
#include "modenames.h"

#include <algorithm>

namespace korva
{
std::vector<std::string> ModeArrayNames(const std::string& field, unsigned int mode)
{
  std::vector<std::string> names{ field + "_" + std::to_string(mode) };
  if (mode < 10)
  {
    names.push_back(field + "_0" + std::to_string(mode));
  }
  return names;
}

bool SplitFieldAndDigits(const std::string& name, std::string& field, std::string& digits)
{
  // Earlier underscores stay in the field: "wall_U_12" gives "wall_U" and "12".
  const std::size_t underscore = name.rfind('_');
  if (underscore == std::string::npos || underscore + 1 == name.size() ||
    name.find_first_not_of("0123456789", underscore + 1) != std::string::npos)
  {
    return false;
  }
  field = name.substr(0, underscore);
  digits = name.substr(underscore + 1);
  return true;
}

bool ParseModeName(const std::string& name, std::string& field, unsigned int& mode)
{
  std::string digits;
  // The engine keeps a slot per mode number below the highest: a name such as U_99999999
  // beside U_0 would cost gigabytes for one real mode.
  constexpr std::size_t longestMode = 6;
  if (!SplitFieldAndDigits(name, field, digits) || digits.size() > longestMode)
  {
    return false;
  }
  // With at most six digits left, stoul cannot go out of range.
  mode = static_cast<unsigned int>(std::stoul(digits));
  for (const std::string& candidate : ModeArrayNames(field, mode))
  {
    // "U_010" parses as 10, whose only name is "U_10", so it is refused.
    if (candidate == name)
    {
      return true;
    }
  }
  return false;
}

std::vector<unsigned int> MissingModes(const std::set<unsigned int>& modes)
{
  std::vector<unsigned int> missing;
  // The set is ordered, so its last element is the highest mode: {0, 3} gives 1 and 2.
  const unsigned int end = modes.empty() ? 0 : *modes.rbegin();
  for (unsigned int m = 0; m < end; ++m)
  {
    if (!modes.count(m))
    {
      missing.push_back(m);
    }
  }
  return missing;
}

std::string ListOfNumbers(const std::vector<unsigned int>& numbers)
{
  constexpr std::size_t shown = 10;
  const std::size_t listed = std::min(numbers.size(), shown);
  std::string text;
  for (std::size_t i = 0; i < listed; ++i)
  {
    // A shortened list keeps its commas, because the "and" belongs to the remainder: twelve
    // numbers end in " and 2 more".
    const bool last = i + 1 == listed && numbers.size() <= shown;
    text += (i == 0 ? "" : (last ? " and " : ", ")) + std::to_string(numbers[i]);
  }
  if (numbers.size() > shown)
  {
    text += " and " + std::to_string(numbers.size() - shown) + " more";
  }
  return text;
}
}
