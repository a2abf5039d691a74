/*
 * Serves the array lists of the reader's panel and turns the user's choices into statuses that the
 * base class and FileData act on. Points and cells each have a listing in one of two forms: an
 * entry per array of the file, or an entry per field labelled with its mode count, once the modes
 * outnumber GUIMaxNbModes. PrepareDocument picks the form, CountArrays builds the listing,
 * ArrayName reads from it, and the status methods branch on the same flag. A new file name or a
 * refresh empties the listings and field statuses.
 */
#include "vtkKORVAReader.h"

#include "FileDataAbstract.h"
#include "naturalorder.h"
#include "vtkKORVAGeneralSettings.h"
#include "vtkKORVAReaderTester.h"

#include "vtkDoubleArray.h"
#include "vtkIntArray.h"
#include "vtkObjectFactory.h"
#include "vtkStringArray.h"

#include <cmath>
#include <fstream>
#include <numeric>

vtkStandardNewMacro(vtkKORVAReader);

namespace
{
/// The field name of a grouped-listing label: "U (12)" gives "U"; a label without blank is whole.
std::string FieldOfLabel(const char* label)
{
  // The search is for the last blank, so a field name may contain blanks itself: "wall shear (12)"
  // gives "wall shear". A null label gives an empty name.
  const std::string text = label ? label : "";
  const std::size_t blank = text.rfind(' ');
  return blank == std::string::npos ? text : text.substr(0, blank);
}

unsigned int TotalModes(const std::map<std::string, unsigned int>& modes)
{
  return std::accumulate(modes.begin(), modes.end(), 0u,
    [](unsigned int sum, const std::pair<const std::string, unsigned int>& field)
    { return sum + field.second; });
}
}

vtkKORVAReader::vtkKORVAReader()
  : GUIMaxNbModes(0)
  , ContinuousUpdate(false)
  , PointArraysPerMode(true)
  , CellArraysPerMode(true)
{
  // A negative setting is raised to 0 before the cast, which would otherwise make it a huge limit.
  // With a limit of 0, a single mode is enough for the grouped listing.
  const int fromSettings = vtkKORVAGeneralSettings::GetInstance()->GetGUIMaxNbModes();
  this->SetGUIMaxNbModes(static_cast<unsigned int>(std::max(0, fromSettings)));
}

vtkKORVAReader::~vtkKORVAReader() = default;

void vtkKORVAReader::SetFileName(const char* name)
{
  // The old name is copied before the base class call, since that call may replace the string
  // FileName points to. Setting the same name again, or the first name of all, leaves the listings
  // and statuses alone.
  const bool hadFile = this->FileName != nullptr;
  const std::string previous = hadFile ? this->FileName : "";
  this->Superclass::SetFileName(name);
  if (hadFile && (!name || previous != name))
  {
    // Another file: its coordinates and fields are listed anew.
    this->ForgetFieldListing();
    this->NamesDataInfo->Initialize();
    this->UnitsDataInfo->Initialize();
    // PrepareDocument only ever turns these flags off, so without this reset a small file opened
    // after a large one would stay grouped.
    this->PointArraysPerMode = true;
    this->CellArraysPerMode = true;
  }
}

bool vtkKORVAReader::PrepareDocument()
{
  // When the base class returns false, the flags and field statuses stay as they are, and so do
  // the choices already made in them.
  if (!this->Superclass::PrepareDocument())
  {
    return false;
  }
  // The limit itself still lists per mode: with GUIMaxNbModes at 50, fields of 30 and 20 modes are
  // listed array by array, and one more mode groups them. Points and cells are judged apart, each
  // by its own total.
  if (TotalModes(this->GetNumberOfModesOfPointData()) > this->GUIMaxNbModes)
  {
    this->PointArraysPerMode = false;
  }
  if (!this->PointArraysPerMode)
  {
    for (const auto& field : this->GetNumberOfModesOfPointData())
    {
      this->PointFieldStatus[field.first] = true;
    }
  }
  if (TotalModes(this->GetNumberOfModesOfCellData()) > this->GUIMaxNbModes)
  {
    this->CellArraysPerMode = false;
  }
  if (!this->CellArraysPerMode)
  {
    for (const auto& field : this->GetNumberOfModesOfCellData())
    {
      this->CellFieldStatus[field.first] = true;
    }
  }
  return true;
}

vtkIntArray* vtkKORVAReader::GetKORVADimsDataInfo()
{
  return this->GetNumberOfDimsInEachKORVADim();
}

void vtkKORVAReader::SetKORVADimsPosDataInfo(int index, double value)
{
  this->PrepareDocument();
  if (this->SetFlatPosition(this->PosDataInfo, index, value))
  {
    this->Modified();
  }
}

void vtkKORVAReader::SetKORVADimsPosDataInfoByName(const char* name, double value)
{
  // The index runs over the coordinates of all KORVA dims in order, not over the dims: with dims
  // (x, y) and (t), t has index 2. If a name occurs twice, the last one is taken. A null name
  // skips the loop and ends in the warning.
  int found = -1;
  int flat = 0;
  for (int i = 0; i < this->NumberOfKORVADims && name; ++i)
  {
    for (const std::string& coordinate : this->NamesOfDimension[i])
    {
      if (coordinate == name)
      {
        found = flat;
      }
      ++flat;
    }
  }
  if (found < 0)
  {
    vtkWarningMacro("WARNING : Dimension not found: " << (name ? name : "(none)"));
    return;
  }
  this->SetKORVADimsPosDataInfo(found, value);
}

void vtkKORVAReader::SetVisualizationTimeStatus(const char* label, int status)
{
  this->ApplyTimeStatus(
    label, status, "this grid has incorrect dimensionality. Cant be used for Time.");
}

void vtkKORVAReader::ListArrays(bool points)
{
  std::vector<std::string>& listing = points ? this->PointArrayListing : this->CellArrayListing;
  listing.clear();
  if (points ? this->PointArraysPerMode : this->CellArraysPerMode)
  {
    const int count =
      points ? this->FileData->GetNumberOfPointArrays() : this->FileData->GetNumberOfCellArrays();
    for (int i = 0; i < count; ++i)
    {
      const char* name =
        points ? this->FileData->GetPointArrayName(i) : this->FileData->GetCellArrayName(i);
      listing.emplace_back(name ? name : "");
    }
  }
  else
  {
    // The grouped entries come from the keys of the status map, so a field is listed only once it
    // has a status there.
    for (const auto& field : points ? this->PointFieldStatus : this->CellFieldStatus)
    {
      const unsigned int modes = points ? this->GetNumberOfModesOfPointData(field.first)
                                        : this->GetNumberOfModesOfCellData(field.first);
      listing.push_back(field.first + " (" + std::to_string(modes) + ")");
    }
  }
  // Sorting means that an index into the listing is not FileData's array index; entries have to be
  // addressed by name.
  korva::SortNaturally(listing);
}

int vtkKORVAReader::CountArrays(bool points)
{
  // The panel counts before it asks for the names: the listing follows the file from here.
  this->ListArrays(points);
  return static_cast<int>((points ? this->PointArrayListing : this->CellArrayListing).size());
}

const char* vtkKORVAReader::ArrayName(bool points, int index)
{
  // A reference, so that the size check below sees what ListArrays has just filled in. The pointer
  // returned belongs to the listing and holds only until that is rebuilt or cleared.
  const std::vector<std::string>& listing =
    points ? this->PointArrayListing : this->CellArrayListing;
  if (listing.empty())
  {
    this->ListArrays(points);
  }
  if (index < 0 || static_cast<std::size_t>(index) >= listing.size())
  {
    return nullptr;
  }
  return listing[index].c_str();
}

int vtkKORVAReader::ArrayStatus(bool points, const char* label)
{
  if (points ? this->PointArraysPerMode : this->CellArraysPerMode)
  {
    return points ? this->FileData->GetPointArrayStatus(label)
                  : this->FileData->GetCellArrayStatus(label);
  }
  const std::map<std::string, bool>& status =
    points ? this->PointFieldStatus : this->CellFieldStatus;
  auto found = status.find(FieldOfLabel(label));
  // A field without a stored status counts as switched on.
  return found == status.end() ? 1 : (found->second ? 1 : 0);
}

void vtkKORVAReader::SetArrayStatus(bool points, const char* label, int status)
{
  if (!label)
  {
    return;
  }
  if (points ? this->PointArraysPerMode : this->CellArraysPerMode)
  {
    // The current status has to be read before the new one is set below. Only a real change flags
    // the heavy data and the reader as modified, so repeating a status causes no new update.
    const bool current = points ? this->FileData->GetPointArrayStatus(label)
                                : this->FileData->GetCellArrayStatus(label);
    if (current != (status != 0))
    {
      this->FileData->HeavyDataModified = true;
      this->Modified();
    }
    if (points)
    {
      this->FileData->SetPointArrayStatus(label, status != 0);
    }
    else
    {
      this->FileData->SetCellArrayStatus(label, status != 0);
    }
    return;
  }
  const std::string field = FieldOfLabel(label);
  if (points)
  {
    // The map is keyed by the bare field name: "U (12)" with status 0 stores false under "U",
    // where ArrayStatus finds it again from the same label.
    this->PointFieldStatus[field] = status != 0;
    this->SetPointStatus(field.c_str(), -1, status);
  }
  else
  {
    this->GetNumberOfModesOfCellData(field);
    this->CellFieldStatus[field] = status != 0;
    this->SetCellStatus(field.c_str(), -1, status);
  }
}

int vtkKORVAReader::GetNumberOfPointArrays()
{
  return this->CountArrays(true);
}

const char* vtkKORVAReader::GetPointArrayName(int index)
{
  return this->ArrayName(true, index);
}

int vtkKORVAReader::GetPointArrayStatus(const char* label)
{
  return this->ArrayStatus(true, label);
}

void vtkKORVAReader::SetPointArrayStatus(const char* label, int status)
{
  this->SetArrayStatus(true, label, status);
}

int vtkKORVAReader::GetNumberOfCellArrays()
{
  return this->CountArrays(false);
}

const char* vtkKORVAReader::GetCellArrayName(int index)
{
  return this->ArrayName(false, index);
}

int vtkKORVAReader::GetCellArrayStatus(const char* label)
{
  return this->ArrayStatus(false, label);
}

void vtkKORVAReader::SetCellArrayStatus(const char* label, int status)
{
  this->SetArrayStatus(false, label, status);
}

void vtkKORVAReader::ForgetFieldListing()
{
  this->PointArrayListing.clear();
  this->PointFieldStatus.clear();
  this->CellArrayListing.clear();
  this->CellFieldStatus.clear();
}

void vtkKORVAReader::SetRefresh(bool refresh)
{
  if (!refresh || !this->FileName)
  {
    return;
  }
  this->SetDomainName(nullptr);
  this->ReadFileAgain();
  // The statuses are cleared before PrepareDocument, which enters the fields of the file just
  // read; clearing afterwards would leave a grouped listing empty.
  this->ForgetFieldListing();
  this->PrepareDocument();
  this->Modified();
}

int vtkKORVAReader::CanReadFile(const char* fileName)
{
  if (!fileName)
  {
    return 0;
  }
  std::ifstream stream(fileName, std::ios::in | std::ios::binary);
  if (!stream.is_open())
  {
    return 0;
  }
  vtkNew<vtkKORVAReaderTester> tester;
  // Both flags start at 0, so only the parse can raise them. The answer rests on the two flags
  // together, not on what Parse returns, and a file that cannot be opened is refused earlier.
  tester->SetStream(&stream);
  tester->SetIsXdmf(0);
  tester->SetDone(0);
  tester->Parse();
  return tester->GetDone() && tester->GetIsXdmf() ? 1 : 0;
}

void vtkKORVAReader::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
}
