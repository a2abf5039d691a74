#include "declaredsizes.h"

#include "hdf5reads.h"

#include "vtk_hdf5.h"
#include "vtk_libxml2.h"
#include "vtksys/SystemTools.hxx"
// clang-format off
#include VTKLIBXML2_HEADER(parser.h)
#include VTKLIBXML2_HEADER(xmlreader.h)
// clang-format on

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <sstream>
#include <system_error>
#include <vector>

namespace
{
constexpr std::uint64_t Unknown = std::numeric_limits<std::uint64_t>::max();
/// The values of an HDF5 location whose file or dataset does not open.
constexpr std::uint64_t Unreadable = Unknown - 2;
/// The values of an HDF5 location whose file is not there.
constexpr std::uint64_t Missing = Unknown - 3;
/// Characters kept of an inline value; a longer one is not taken for a number.
constexpr std::size_t LongestNumber = 128;

bool SameWord(const std::string& a, const char* b)
{
  return vtksys::SystemTools::LowerCase(a) == vtksys::SystemTools::LowerCase(b);
}

std::string Attribute(xmlTextReaderPtr reader, const char* name, bool* present = nullptr)
{
  xmlChar* value = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name));
  if (present)
  {
    *present = value != nullptr;
  }
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

/// Product of the whitespace-separated sizes of a Dimensions value; Unknown when unusable.
std::uint64_t DeclaredValues(const std::string& dimensions)
{
  std::istringstream stream(dimensions);
  std::uint64_t product = 1;
  std::uint64_t size = 0;
  int sizes = 0;
  while (stream >> size)
  {
    product = size != 0 && product > Unknown / size ? Unknown - 1 : product * size;
    ++sizes;
  }
  return sizes > 0 && stream.eof() ? product : Unknown;
}

/// Whether text is one number written in decimal (or, unless finite, a spelling of NaN or
/// infinity) that fits in a double, whatever the locale. The Xdmf2 library reads inline values
/// as a stream of numbers: "0.25.5" would be two values (written past the array it sized from
/// Dimensions), "0.p" or "nan" the end of the values (the rest of the array left unset).
bool IsOneNumber(const std::string& text, korva::InlineValues allowed)
{
  if (text.size() > LongestNumber)
  {
    return false;
  }
  const char* first = text.c_str();
  const char* last = first + text.size();
  if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+')
  {
    ++first; // streams take a leading plus sign, from_chars does not
  }
  double value = 0.0;
  const std::from_chars_result read = std::from_chars(first, last, value);
  // Too small a value is read as zero or nearly; too large is not a double.
  const bool tooSmall = read.ec == std::errc::result_out_of_range &&
    (text.find("e-") != std::string::npos || text.find("E-") != std::string::npos);
  return read.ptr == last && (read.ec == std::errc() || tooSmall) &&
    (allowed == korva::InlineValues::Numbers || std::isfinite(value));
}

/// One DataItem while its content streams by.
struct Item
{
  int Line = 0;
  std::string Label;
  std::uint64_t Declared = Unknown;
  bool Checked = false; ///< a plain array whose size is worth comparing
  bool Hdf = false;
  bool Leaf = true;
  bool OfAttribute = false; ///< the data item of an Attribute element, not a part of one
  std::uint64_t Values = 0;
  bool InValue = false;
  std::string Location; ///< HDF5 "file:/dataset", kept short
  bool Numeric = true;  ///< inline values are numbers (not a String item)
  korva::InlineValues Allowed = korva::InlineValues::Numbers;
  std::string Value;    ///< the inline value being read, kept short
  std::string BadValue; ///< the first inline value that is not one number

  void AddText(const char* text)
  {
    for (const char* c = text; *c; ++c)
    {
      const bool blank = *c == ' ' || *c == '\t' || *c == '\n' || *c == '\r';
      if (!blank && !this->InValue)
      {
        ++this->Values;
      }
      if (blank && this->InValue)
      {
        this->EndValue();
      }
      this->InValue = !blank;
      if (this->Hdf && this->Location.size() < 4096)
      {
        this->Location += *c;
      }
      else if (!blank && this->Value.size() <= LongestNumber)
      {
        this->Value += *c;
      }
    }
  }

  /// Checks the inline value just read (at a blank or at the end of the item).
  void EndValue()
  {
    if (!this->Hdf && this->Numeric && this->BadValue.empty() && !this->Value.empty() &&
      !IsOneNumber(this->Value, this->Allowed))
    {
      this->BadValue = this->Value;
    }
    this->Value.clear();
  }
};

Item Describe(xmlTextReaderPtr reader, korva::InlineValues allowed)
{
  Item item;
  item.Allowed = allowed;
  item.Line = xmlTextReaderGetParserLineNumber(reader);
  bool named = false;
  const std::string name = Attribute(reader, "Name", &named);
  item.Label = named ? "DataItem \"" + name + "\"" : "DataItem";
  bool hasReference = false;
  Attribute(reader, "Reference", &hasReference);
  const std::string itemType = Attribute(reader, "ItemType");
  const std::string format = Attribute(reader, "Format");
  item.Hdf = SameWord(format, "HDF");
  // Functions, hyperslabs and references compute their values: nothing to count.
  item.Checked = !hasReference && (itemType.empty() || SameWord(itemType, "Uniform")) &&
    (format.empty() || SameWord(format, "XML") || item.Hdf);
  item.Declared = DeclaredValues(Attribute(reader, "Dimensions"));
  item.Numeric = !SameWord(Attribute(reader, "NumberType"), "String") &&
    !SameWord(Attribute(reader, "DataType"), "String");
  return item;
}

}

namespace korva
{
/// The HDF5 items of a file, and the folder their relative file names start from.
struct HeavyDataItems
{
  std::string Folder;
  std::vector<Item> Items;
};
}

namespace
{
/// The file and dataset of an HDF5 item's "file:/group/dataset"; false for a location that
/// cannot be checked here (several locations joined by "|", no dataset path).
bool SplitLocation(const Item& item, std::string& file, std::string& dataset)
{
  const std::string::size_type begin = item.Location.find_first_not_of(" \t\r\n");
  const std::string::size_type end = item.Location.find_last_not_of(" \t\r\n");
  const std::string location =
    begin == std::string::npos ? std::string() : item.Location.substr(begin, end - begin + 1);
  const std::string::size_type colon = location.rfind(":/");
  if (location.find('|') != std::string::npos || colon == std::string::npos || colon == 0)
  {
    return false;
  }
  file = location.substr(0, colon);
  dataset = location.substr(colon + 1);
  return true;
}

/// A heavy-data file as an item names it, as a full path: relative names start from folder.
std::string FullHeavyDataPath(const std::string& file, const std::string& folder)
{
  return vtksys::SystemTools::FileIsFullPath(file)
    ? file
    : vtksys::SystemTools::CollapseFullPath(file, folder);
}
}

namespace
{
/// Extents of HDF5 datasets, with the files opened once for the whole check; the datasets of
/// attributes may be read ahead on the way.
class HDF5Extents
{
public:
  HDF5Extents(const std::string& folder, korva::HDF5Prereads* readAhead)
    : Folder(folder)
    , ReadAhead(readAhead)
  {
  }

  /// The full path of a file as items name it; each name is made a full path once.
  const std::string& FullPath(const std::string& file)
  {
    auto named = this->Paths.find(file);
    if (named == this->Paths.end())
    {
      named = this->Paths.emplace(file, FullHeavyDataPath(file, this->Folder)).first;
    }
    return named->second;
  }

  /// Number of values of the dataset of the file at path, Missing when there is no such file,
  /// Unreadable when the file or the dataset does not open.
  std::uint64_t Values(const std::string& path, const std::string& dataset, bool ofAttribute)
  {
    const hid_t opened = this->Files.Open(path);
    const hid_t set = opened < 0 ? -1 : H5Dopen2(opened, dataset.c_str(), H5P_DEFAULT);
    if (set < 0)
    {
      return opened < 0 && !vtksys::SystemTools::FileExists(path, true) ? Missing : Unreadable;
    }
    const hid_t space = H5Dget_space(set);
    const hssize_t points = space >= 0 ? H5Sget_simple_extent_npoints(space) : -1;
    if (space >= 0)
    {
      H5Sclose(space);
    }
    if (ofAttribute && this->ReadAhead && points > 0)
    {
      this->ReadAhead->Read(this->Files.RealPath(path), dataset, set);
    }
    H5Dclose(set);
    return points >= 0 ? static_cast<std::uint64_t>(points) : Unreadable;
  }

private:
  const korva::HDF5ErrorsSilenced Quiet; // a file that does not open is not an error here
  std::string Folder;
  korva::HDF5Prereads* ReadAhead;
  std::map<std::string, std::string> Paths;
  korva::HDF5Files Files;
};

/// Values an HDF5 item holds; Unknown when its location cannot be checked here (left to the
/// libraries). where names the dataset, path the full path of its file.
std::uint64_t HeldInHDF5(
  const Item& item, HDF5Extents& extents, std::string& where, std::string& path)
{
  std::string file;
  std::string dataset;
  if (!SplitLocation(item, file, dataset))
  {
    return Unknown;
  }
  where = "dataset " + dataset + " of " + file;
  path = extents.FullPath(file);
  return extents.Values(path, dataset, item.OfAttribute);
}

/// False (with the reason in problem) when an inline value of the item is not one number.
bool CheckValues(Item& item, std::string& problem)
{
  item.EndValue();
  if (!item.Leaf || !item.Checked || item.BadValue.empty())
  {
    return true;
  }
  const bool finite = item.Allowed == korva::InlineValues::FiniteNumbers;
  problem = item.Label + " at line " + std::to_string(item.Line) + " holds \"" + item.BadValue +
    "\", which is not a " + (finite ? "finite number (the older reader needs one)" : "number");
  return false;
}

/// False (with the reason in problem) when a checked leaf item does not hold the values it
/// declares: its inline text is counted, its HDF5 dataset looked up in extents.
bool CompareHeld(const Item& item, HDF5Extents* extents, std::string& problem)
{
  std::string where = "its text";
  std::string path;
  const std::uint64_t held = item.Hdf ? HeldInHDF5(item, *extents, where, path) : item.Values;
  if (held == Unknown || held == item.Declared)
  {
    return true;
  }
  if (held == Missing)
  {
    problem = path + ": file not found";
    return false;
  }
  if (held == Unreadable)
  {
    // The XDMF libraries allocate the declared size before they find that the data is missing.
    problem = "cannot read the heavy data of " + item.Label + " at line " +
      std::to_string(item.Line) + ": " + where + " does not open";
    return false;
  }
  problem = item.Label + " at line " + std::to_string(item.Line) + " declares " +
    std::to_string(item.Declared) + " values but " + where + " holds " + std::to_string(held);
  return false;
}

/// False (with the reason in problem) when the item fails its checks. An HDF5 item goes to
/// deferred instead, when there is such a list, to be looked up later.
bool CheckItem(Item& item, HDF5Extents* extents, std::vector<Item>* deferred, std::string& problem)
{
  if (!CheckValues(item, problem))
  {
    return false;
  }
  if (!item.Leaf || !item.Checked || item.Declared == Unknown)
  {
    return true;
  }
  if (item.Hdf && deferred)
  {
    deferred->push_back(item);
    return true;
  }
  return CompareHeld(item, extents, problem);
}

bool IsDataItem(xmlTextReaderPtr reader)
{
  const xmlChar* name = xmlTextReaderConstLocalName(reader);
  // The Xdmf2 library also reads the older element name DataStructure.
  return name &&
    (xmlStrEqual(name, BAD_CAST "DataItem") || xmlStrEqual(name, BAD_CAST "DataStructure"));
}

/// False (with the reason in problem) when the element at the reader stands among the inline
/// values of item: the Xdmf2 library reads the text of the whole content as values, past the
/// array it sized from Dimensions.
bool ValuesHoldNoElement(const Item& item, xmlTextReaderPtr reader, std::string& problem)
{
  const xmlChar* name = xmlTextReaderConstLocalName(reader);
  if (!item.Checked || item.Hdf || xmlStrEqual(name, BAD_CAST "Information"))
  {
    return true;
  }
  problem = item.Label + " at line " + std::to_string(item.Line) + " holds values and a <" +
    reinterpret_cast<const char*>(name) + "> element";
  return false;
}

/// Counts and checks the values of every plain data item as the file streams by; HDF5 items
/// are looked up at once, or listed in deferred when it is given.
class DeclaredSizesCheck : public korva::XmlNodeCheck
{
public:
  DeclaredSizesCheck(const char* fileName, korva::InlineValues allowed,
    std::shared_ptr<korva::HeavyDataItems> deferred)
    : Allowed(allowed)
    , Deferred(std::move(deferred))
  {
    const std::string folder =
      vtksys::SystemTools::GetFilenamePath(vtksys::SystemTools::CollapseFullPath(fileName));
    if (this->Deferred)
    {
      this->Deferred->Folder = folder;
    }
    else
    {
      this->Extents.reset(new HDF5Extents(folder, nullptr));
    }
  }

  bool Visit(xmlTextReaderPtr reader) override
  {
    const int type = xmlTextReaderNodeType(reader);
    if (type == XML_READER_TYPE_ELEMENT && !this->Open.empty() &&
      !ValuesHoldNoElement(this->Open.back(), reader, this->Found))
    {
      return false;
    }
    this->FollowAttributes(reader, type);
    bool consistent = true;
    if (type == XML_READER_TYPE_ELEMENT && IsDataItem(reader))
    {
      if (!this->Open.empty())
      {
        this->Open.back().Leaf = false;
      }
      this->Open.push_back(Describe(reader, this->Allowed));
      this->Open.back().OfAttribute = this->Open.size() == 1 && this->AttributeDepth >= 0 &&
        xmlTextReaderDepth(reader) == this->AttributeDepth + 1;
      if (xmlTextReaderIsEmptyElement(reader))
      {
        consistent = this->Check(this->Open.back());
        this->Open.pop_back();
      }
    }
    else if (type == XML_READER_TYPE_END_ELEMENT && IsDataItem(reader) && !this->Open.empty())
    {
      consistent = this->Check(this->Open.back());
      this->Open.pop_back();
    }
    else if ((type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) && !this->Open.empty())
    {
      const xmlChar* text = xmlTextReaderConstValue(reader);
      this->Open.back().AddText(text ? reinterpret_cast<const char*>(text) : "");
    }
    return consistent;
  }

private:
  bool Check(Item& item)
  {
    return CheckItem(
      item, this->Extents.get(), this->Deferred ? &this->Deferred->Items : nullptr, this->Found);
  }

  /// Keeps the depth of the Attribute element the reader is in (-1 outside any).
  void FollowAttributes(xmlTextReaderPtr reader, int type)
  {
    const xmlChar* name = xmlTextReaderConstLocalName(reader);
    if (!name || !xmlStrEqual(name, BAD_CAST "Attribute"))
    {
      return;
    }
    if (type == XML_READER_TYPE_ELEMENT && !xmlTextReaderIsEmptyElement(reader))
    {
      this->AttributeDepth = xmlTextReaderDepth(reader);
    }
    else if (type == XML_READER_TYPE_END_ELEMENT)
    {
      this->AttributeDepth = -1;
    }
  }

  std::unique_ptr<HDF5Extents> Extents;
  int AttributeDepth = -1;
  korva::InlineValues Allowed;
  std::shared_ptr<korva::HeavyDataItems> Deferred;
  std::vector<Item> Open;
};
}

namespace korva
{
std::shared_ptr<HeavyDataItems> NewHeavyDataItems()
{
  return std::make_shared<HeavyDataItems>();
}

bool HeavyDataLookupsMayRunAlone()
{
  hbool_t threadSafe = 0;
  return H5is_library_threadsafe(&threadSafe) >= 0 && threadSafe;
}

bool CheckHeavyDataItems(const HeavyDataItems& items, std::string& problem, HDF5Prereads* readAhead)
{
  HDF5Extents extents(items.Folder, readAhead);
  for (const Item& item : items.Items)
  {
    if (!CompareHeld(item, &extents, problem))
    {
      return false;
    }
  }
  return true;
}

std::vector<std::string> HeavyDataFiles(const HeavyDataItems& items)
{
  std::vector<std::string> files;
  for (const Item& item : items.Items)
  {
    std::string file;
    std::string dataset;
    if (SplitLocation(item, file, dataset))
    {
      files.push_back(FullHeavyDataPath(file, items.Folder));
    }
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

std::unique_ptr<XmlNodeCheck> NewDeclaredSizesCheck(
  const char* fileName, InlineValues allowed, std::shared_ptr<HeavyDataItems> deferred)
{
  return std::unique_ptr<XmlNodeCheck>(
    new DeclaredSizesCheck(fileName, allowed, std::move(deferred)));
}

bool DataMatchesDeclaredSizes(
  const char* fileName, std::string& problem, InlineValues allowed, const std::string* text)
{
  if (!fileName)
  {
    return true;
  }
  return RunXmlCheck(fileName, NewDeclaredSizesCheck(fileName, allowed), problem, text);
}
}
