/**
 * Checks made on a KORVA file before any XDMF library parses it: every plain
 * DataItem must hold as many values as its Dimensions declare.
 *
 * Both XDMF libraries allocate the declared size before they look at the
 * data, so a DataItem that declares 400000000 values and holds five asks for
 * gigabytes. Inline (XML) items are counted value by value, HDF5 items are
 * compared with the extent of their dataset, which must open (the libraries
 * allocate before they find it missing). Items that compute or select their
 * values (functions, hyperslabs, references) and HDF5 locations not of the
 * form file:/dataset are left to the libraries. Every inline value must be one
 * number: the Xdmf2 library reads "0.25.5" as two values and stops at "1,5".
 */

#ifndef declaredsizes_h
#define declaredsizes_h

#include "xmlguard.h"

#include <memory>
#include <string>
#include <vector>

namespace korva
{
class HDF5Prereads;

/// What an inline value may be: any number a double holds (the Xdmf3 library reads NaN and
/// infinity), or only a finite one (the Xdmf2 library stops reading at NaN or infinity and
/// leaves the rest of the array unset).
enum class InlineValues
{
  Numbers,
  FiniteNumbers
};

/// False (with the reason in problem) when a DataItem's declared size differs from its data or
/// one of its inline values is not one number of the allowed kind. With text, that text is read
/// as the file's XML (RunXmlChecks).
bool DataMatchesDeclaredSizes(const char* fileName, std::string& problem,
  InlineValues allowed = InlineValues::Numbers, const std::string* text = nullptr);

/// HDF5 items a sizes check has listed, still to be compared with their datasets.
struct HeavyDataItems;
std::shared_ptr<HeavyDataItems> NewHeavyDataItems();

/// The check of DataMatchesDeclaredSizes for the file (its folder locates relative HDF5 files),
/// for RunXmlChecks. With deferred, the HDF5 items are only listed there, for
/// CheckHeavyDataItems: the XDMF libraries allocate as declared only when they read heavy data,
/// so the lookups can run while a library parses the file.
std::unique_ptr<XmlNodeCheck> NewDeclaredSizesCheck(const char* fileName,
  InlineValues allowed = InlineValues::Numbers, std::shared_ptr<HeavyDataItems> deferred = nullptr);

/// False (with the problem of the first item, in file order) when a listed HDF5 item's dataset
/// does not open or holds other than the values it declares. With readAhead, the datasets of
/// Attribute elements are read into it on the way, as far as its budget goes. It uses nothing
/// but the HDF5 library and its own data: it may run on a thread of its own where that library
/// is built thread-safe (HeavyDataLookupsMayRunAlone).
bool CheckHeavyDataItems(
  const HeavyDataItems& items, std::string& problem, HDF5Prereads* readAhead = nullptr);
/// The full paths of the HDF5 files the listed items name, each once.
std::vector<std::string> HeavyDataFiles(const HeavyDataItems& items);
bool HeavyDataLookupsMayRunAlone();
}

#endif
