/**
 * The names of mode arrays: the function of field f, mode m, on a KORVA dim is
 * the array named f, "_", m (m in decimal from 0), or f, "_0", m for m below 10.
 * Everything that builds or reads such a name goes through here.
 */

#ifndef modenames_h
#define modenames_h

#include <set>
#include <string>
#include <vector>

namespace korva
{
/// The names mode mode of field is looked up by, in the order tried: "U_3", then "U_03".
std::vector<std::string> ModeArrayNames(const std::string& field, unsigned int mode);

/// Splits "U_12" into "U" and "12"; false unless decimal digits follow the last "_".
bool SplitFieldAndDigits(const std::string& name, std::string& field, std::string& digits);

/// The field and mode of a mode array's name; false for a name that is none of
/// ModeArrayNames (no "_", no number after it, a number written as "U_010", or one of more
/// than six digits).
bool ParseModeName(const std::string& name, std::string& field, unsigned int& mode);

/// The mode numbers below the highest of modes that modes lacks, in increasing order.
std::vector<unsigned int> MissingModes(const std::set<unsigned int>& modes);

/// Numbers as "2", "2 and 5" or "2, 4 and 5"; beyond ten, the first ten and how many more.
std::string ListOfNumbers(const std::vector<unsigned int>& numbers);
}

#endif
