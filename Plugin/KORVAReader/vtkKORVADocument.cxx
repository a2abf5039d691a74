/*
 * Carries an XDMF file through the passes of the VTK pipeline, from checks on its XML to the
 * output handed downstream. The passes for the data object, the information and the data start
 * with PrepareDocument, which opens the file if need be and fills the model of grids, coordinates
 * and modes once for each parse. ReadHeavyData then loads one dataset for each KORVA dim, and the
 * output is either built from these or a raw copy of them. The flag HeavyDataModified of the back
 * end links the parts: setters and failures raise it, and the next read loads everything again.
 */
#include "vtkKORVADocument.h"

#include "FileDataAbstract.h"
#include "XDMF2Data.h"
#include "XDMF3Data.h"
#include "cellcheck.h"
#include "dataitemguard.h"
#include "declaredsizes.h"
#include "filestamps.h"
#include "hdf5reads.h"
#include "korvaguard.h"
#include "lineaxes.h"
#include "modenames.h"
#include "timevalues.h"
#include "xmlguard.h"
#include "xmlreferences.h"

#include "vtkCell.h"
#include "vtkCompositeDataSet.h"
#include "vtkDataSet.h"
#include "vtkFieldData.h"
#include "vtkImageData.h"
#include "vtkInformation.h"
#include "vtkInformationDoubleVectorKey.h"
#include "vtkInformationIntegerPointerKey.h"
#include "vtkInformationStringKey.h"
#include "vtkInformationVector.h"
#include "vtkIntArray.h"
#include "vtkMultiBlockDataSet.h"
#include "vtkObjectFactory.h"
#include "vtkRectilinearGrid.h"
#include "vtkStreamingDemandDrivenPipeline.h"
#include "vtkStringArray.h"
#include "vtkStructuredGrid.h"
#include "vtkUnstructuredGrid.h"
#include "vtksys/SystemTools.hxx"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <set>
#include <system_error>

vtkStandardNewMacro(vtkKORVADocument);

namespace
{
const char* const AxisTitleNames[3] = { "AxisTitleForX", "AxisTitleForY", "AxisTitleForZ" };

// Compares by content, with null equal only to null: a null name and an empty one count as
// different, so that going from one to the other is a change.
bool SameText(const char* a, const char* b)
{
  return (!a && !b) || (a && b && std::string(a) == b);
}

// The copy belongs to the caller and is released with delete[], as SetFileName and the destructor
// do. The extra byte holds the terminating zero.
char* CopyText(const char* text)
{
  if (!text)
  {
    return nullptr;
  }
  char* copy = new char[std::strlen(text) + 1];
  std::strcpy(copy, text);
  return copy;
}
}

vtkKORVADocument::vtkKORVADocument()
  : FileData(new XDMF3Data)
  , DomainName(nullptr)
  , Stride{ 1, 1, 1 }
  , UseStride(false)
  , FileName(nullptr)
  , ParsedFiles(new korva::FileStamps)
  , FailedFiles(new korva::FileStamps)
{
  this->DoReconstruction = true;
  this->UseInterpolation = false;
  this->ComputeDerivatives = false;
  this->SetNumberOfInputPorts(0);
  this->SetNumberOfOutputPorts(1);
}

vtkKORVADocument::~vtkKORVADocument()
{
  delete[] this->DomainName;
  delete[] this->FileName;
}

// The port promises no more than a vtkDataObject, because the concrete type depends on the file
// and on the choices made: RequestDataObject settles it on each pass and has the output object
// created to match.
int vtkKORVADocument::FillOutputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkDataObject::DATA_TYPE_NAME(), "vtkDataObject");
  return 1;
}

void vtkKORVADocument::SetFileName(const char* name)
{
  // Setting the same name again keeps all that was parsed and does not mark the reader modified.
  // It also covers a caller that passes the object's own FileName pointer, which would otherwise
  // be freed before it is copied.
  if (SameText(this->FileName, name))
  {
    return;
  }
  // Taken before the old name goes. The first name ever set skips the reset below, so that choices
  // made ahead of it, as when a state is loaded, are still there when PrepareDocument applies
  // them.
  const bool hadFile = this->FileName != nullptr;
  delete[] this->FileName;
  this->FileName = CopyText(name);
  if (hadFile)
  {
    // Another file: nothing parsed, selected or cached for the old one may leak into it.
    this->FileData.reset(new XDMF3Data);
    this->TimeStepsKORVADim = -1;
    this->TimeSteps.clear();
    this->LastGoodOutput = nullptr;
    this->VisualizationSpaceArrayNames.clear();
    this->RequestedPositions.clear();
    this->FailedFiles->Clear();
    this->KeptNames.clear();
    this->KeptPositions.clear();
    this->AwaitKORVADims();
  }
  this->Modified();
}

void vtkKORVADocument::SetStride(int x, int y, int z)
{
  vtkDebugMacro(<< this->GetClassName() << " (" << this << "): setting Stride to (" << x << "," << y
                << "," << z << ")");
  // Every read divides by the stride: take one point in every one at the least.
  x = std::max(1, x);
  y = std::max(1, y);
  z = std::max(1, z);
  if (this->Stride[0] != x || this->Stride[1] != y || this->Stride[2] != z)
  {
    this->Stride[0] = x;
    this->Stride[1] = y;
    this->Stride[2] = z;
    // The datasets in memory were read with the old stride, so ReadHeavyData must not take them as
    // current.
    this->FileData->HeavyDataModified = true;
    this->Modified();
  }
}

void vtkKORVADocument::SetStride(const int stride[3])
{
  this->SetStride(stride[0], stride[1], stride[2]);
}

namespace
{
/// The lookups of the listed HDF5 items, on a thread of their own where the HDF5 library allows
/// it (or when no thread can be started, at get()), reading the small datasets of attributes
/// ahead into readAhead; the problem found, empty when none.
std::future<std::string> StartHeavyDataLookups(
  std::shared_ptr<korva::HeavyDataItems> items, std::shared_ptr<korva::HDF5Prereads> readAhead)
{
  // The shared pointers are captured by value: the lookups may run on another thread, and their
  // own references keep the items and the read-ahead store alive for as long as they run.
  const auto lookups = [items, readAhead]
  {
    std::string problem;
    korva::CheckHeavyDataItems(*items, problem, readAhead.get());
    return problem;
  };
  if (korva::HeavyDataLookupsMayRunAlone())
  {
    try
    {
      return std::async(std::launch::async, lookups);
    }
    catch (const std::system_error&)
    {
    }
  }
  return std::async(std::launch::deferred, lookups);
}
}

// Parses with the back end in place and, if that fails, once more with the older library. A
// problem found by the lookups overrules both: even a document that parsed is dropped, and the
// older library is not tried, since it would meet the same datasets.
bool vtkKORVADocument::OpenWithFallback(const std::shared_ptr<korva::HeavyDataItems>& heavyItems)
{
  // The XDMF libraries allocate as declared only when they read heavy data, not while they
  // parse: the HDF5 datasets are looked up meanwhile, and the answer is awaited before either
  // library goes on.
  std::future<std::string> lookups;
  std::shared_ptr<korva::HDF5Prereads> readAhead;
  if (heavyItems)
  {
    readAhead = std::make_shared<korva::HDF5Prereads>();
    lookups = StartHeavyDataLookups(heavyItems, readAhead);
  }
  // Should the parse throw, the future of a started lookup waits for it as it is destroyed.
  const bool parsed = this->FileData->OpenFile(this->FileName);
  // Here the lookups are awaited, or run now if they were deferred; an exception they threw comes
  // out of get() too. Without heavyItems no future was started, and calling get() on an invalid
  // one is not allowed, hence the test.
  const std::string problem = lookups.valid() ? lookups.get() : std::string();
  if (!problem.empty())
  {
    this->FileData->ForceUpdate();
    vtkErrorMacro("Refusing to read " << this->FileName << ": " << problem);
    return false;
  }
  if (parsed)
  {
    if (readAhead)
    {
      this->FileData->KeepReadAhead(std::move(readAhead));
    }
    return true;
  }
  // Once on the Xdmf2 back end the document stays there: a failure now is final.
  auto* xdmf3 = dynamic_cast<XDMF3Data*>(this->FileData.get());
  // Copied as a string because the reset below destroys the back end that holds the message.
  const std::string reason = xdmf3 ? xdmf3->GetParseError() : std::string();
  if (!dynamic_cast<XDMF2Data*>(this->FileData.get()))
  {
    // The new back end must parse the same text as the first one, with its references resolved, so
    // the text moves over before OpenFile is called.
    std::shared_ptr<const std::string> lightData = this->FileData->LightData;
    this->FileData.reset(new XDMF2Data);
    this->FileData->LightData = std::move(lightData);
    if (this->FileData->OpenFile(this->FileName))
    {
      // Files of the older format come this way; the newer library's reason says why.
      vtkWarningMacro(<< this->FileName << " is read with the older XDMF library (" << reason
                      << "). Now we tried with the old reader (xdmf2) ");
      return true;
    }
  }
  // The older library has said what it found wrong (file, line, item) before this.
  vtkErrorMacro("Failed to parse xdmf file: " << this->FileName
                                              << "  with the old reader (xdmf2) sorry I give up");
  return false;
}

// Makes the model describe the current file and domain; later calls stop at GridsPrepared. The
// order of the steps matters: FillModel gives every coordinate its bounds and its lower bound as
// position, and only then can RestoreKeptPositions compare the names and clamp the kept positions
// to the new bounds. The output type comes last, as it depends on which KORVA dims are active for
// space.
bool vtkKORVADocument::PrepareDocument()
{
  if (!this->OpenDocument())
  {
    return false;
  }
  if (this->FileData->GridsPrepared())
  {
    return true; // already prepared: the model describes this file and domain
  }
  this->FileData->PrepareGrids();
  this->FillModel();
  this->RestoreKeptPositions();
  this->CountFieldModes();
  this->UpdateInternalData();
  // Choices made before the file was read (a loaded state) apply now.
  this->KORVADimsDescribed();
  this->ReadOutputType();
  if (this->OutputType != VTK_UNSTRUCTURED_GRID && this->OutputType != VTK_POLY_DATA)
  {
    this->SetUseStride(true);
  }
  // Only the call that prepares the grids fails here. The next one finds them prepared and returns
  // true before it gets this far.
  if (this->NumberOfKORVADims == 0)
  {
    // Said once: the grids stay prepared, later passes give the empty output quietly.
    vtkErrorMacro(<< this->FileName << " holds no grid: it has no KORVA dim to show");
    return false;
  }
  return true;
}

// Runs over the file itself when text is null, otherwise over text, with FileName still given for
// the checks. Beyond accepting or refusing, it leaves two results for the caller: the HDF5 items
// to look up in heavyItems, and whether references are present in hasReferences.
bool vtkKORVADocument::CheckBeforeParse(const std::string* text,
  const std::shared_ptr<korva::HeavyDataItems>& heavyItems,
  const std::shared_ptr<bool>& hasReferences, std::string& problem)
{
  // The checks come before the XDMF libraries see the file, which allocate as declared; one
  // read of the file serves them all.
  std::vector<std::unique_ptr<korva::XmlNodeCheck>> checks;
  checks.push_back(korva::NewExternalEntityCheck());
  checks.push_back(korva::NewDescribedDataItemsCheck());
  checks.push_back(korva::NewMixedCellsCheck());
  checks.push_back(
    korva::NewDeclaredSizesCheck(this->FileName, korva::InlineValues::Numbers, heavyItems));
  checks.push_back(korva::NewReferenceScan(hasReferences));
  return korva::RunXmlChecks(this->FileName, checks, problem, text);
}

// One round of checks is enough for a file without references. With them, the references are
// replaced by copies in memory and a second round checks that text, which is then kept as
// LightData for the back end to parse. On refusal LightData is emptied again, so that no later
// parse picks up a text that was turned down.
bool vtkKORVADocument::CheckAndResolve(std::shared_ptr<korva::HeavyDataItems>& heavyItems)
{
  this->FileData->LightData.reset();
  auto hasReferences = std::make_shared<bool>(false);
  heavyItems = korva::NewHeavyDataItems();
  std::string problem;
  bool accepted = this->CheckBeforeParse(nullptr, heavyItems, hasReferences, problem);
  if (accepted && *hasReferences)
  {
    // The copies that replace references are checked where they now stand, and the libraries
    // read their items, not those of the file.
    auto resolved = std::make_shared<std::string>();
    // A new list, since the first one holds the items as they stood in the file, before the
    // references were resolved.
    heavyItems = korva::NewHeavyDataItems();
    accepted = korva::ResolveReferences(this->FileName, *resolved, problem) &&
      this->CheckBeforeParse(resolved.get(), heavyItems, hasReferences, problem);
    this->FileData->LightData = std::move(resolved);
  }
  if (!accepted)
  {
    this->FileData->LightData.reset();
    vtkErrorMacro("Refusing to read " << this->FileName << ": " << problem);
  }
  return accepted;
}

bool vtkKORVADocument::OpenDocument()
{
  if (!this->FileName)
  {
    vtkErrorMacro("File name not set");
    return false;
  }
  // Once parsed, the document works from what it read, until heavy data is to be read from
  // files that changed since: the new data would not fit the layout parsed from the old.
  if (this->FileData->FileParsed && this->FileData->HeavyDataModified &&
    this->ParsedFiles->AnyChanged())
  {
    this->ReadFileAgain();
  }
  if (!this->FileData->FileParsed && !this->ParseFile())
  {
    return false;
  }
  // Chosen on every call, not just after a parse, because the domain name may have been set in
  // between.
  if (!this->FileData->SetActiveDomain(this->DomainName))
  {
    vtkErrorMacro("Invalid domain: " << (this->DomainName ? this->DomainName : ""));
    return false;
  }
  return true;
}

bool vtkKORVADocument::ParseFile()
{
  // Every pass asks again: a file that failed is reported once, and tried again only when it
  // or a heavy-data file it names changed, or on a refresh.
  if (!this->FailedFiles->Empty() && !this->FailedFiles->AnyChanged())
  {
    return false;
  }
  // Gathered apart and moved to one of the two lists once the outcome is known. A success fills
  // ParsedFiles, which OpenDocument watches for changes, and empties FailedFiles; a failure fills
  // FailedFiles and leaves ParsedFiles as it was.
  korva::FileStamps stamps;
  const bool parsed = this->CheckAndParse(stamps);
  *(parsed ? this->ParsedFiles : this->FailedFiles) = std::move(stamps);
  if (parsed)
  {
    this->FailedFiles->Clear();
  }
  return parsed;
}

bool vtkKORVADocument::CheckAndParse(korva::FileStamps& stamps)
{
  // Comes before the first way to fail, so that even for a file that does not exist FailedFiles
  // has an entry, and ParseFile can hold back the same error on the next pass.
  stamps.Add(this->FileName);
  if (!vtksys::SystemTools::FileExists(this->FileName, true))
  {
    vtkErrorMacro("Error opening file " << this->FileName);
    return false;
  }
  std::shared_ptr<korva::HeavyDataItems> heavyItems;
  if (!this->CheckAndResolve(heavyItems))
  {
    return false;
  }
  // Listed before the libraries open the document: if that fails because of a heavy-data file, a
  // change to that file is then enough for another try.
  for (const std::string& file : korva::HeavyDataFiles(*heavyItems))
  {
    stamps.Add(file);
  }
  return this->OpenWithFallback(heavyItems);
}

// Copies what the back end knows of each grid into the arrays of the model. Each coordinate starts
// at its lower bound, and the time steps of an earlier parse are dropped, as they belong to grids
// that may no longer exist.
void vtkKORVADocument::FillModel()
{
  const int grids = this->FileData->GetNumberOfGrids();
  // Must precede the loop, which writes to entry i of every array for each grid.
  this->SetNumberOfKORVADims(grids);
  this->TimeStepsKORVADim = -1;
  this->TimeSteps.clear();
  for (int i = 0; i < grids; ++i)
  {
    const GridInfo grid = this->FileData->GetGridInfo(i);
    const int dims = grid.NumberOfDims;
    this->NumberOfDimsInEachKORVADim->SetValue(i, dims);
    this->NamesOfDimension[i].assign(dims, std::string());
    this->UnitsOfDimension[i].assign(dims, std::string());
    this->MaxOfDimension[i].assign(dims, 0.0);
    this->MinOfDimension[i].assign(dims, 0.0);
    this->PosOfEachDimension[i].assign(dims, 0.0);
    for (int j = 0; j < dims; ++j)
    {
      this->NamesOfDimension[i][j] = grid.DimNames[j];
      this->UnitsOfDimension[i][j] = grid.DimUnits[j];
      this->MaxOfDimension[i][j] = grid.Max[j];
      this->MinOfDimension[i][j] = grid.Min[j];
      this->PosOfEachDimension[i][j] = grid.Min[j];
    }
  }
}

// Prepares for a new parse of the same file while keeping the user's positions. Names and
// positions are saved before the back end is reset; RestoreKeptPositions takes them up again once
// FillModel has overwritten the model.
void vtkKORVADocument::ReadFileAgain()
{
  this->KeptNames = this->NamesOfDimension;
  this->KeptPositions = this->PosOfEachDimension;
  for (std::size_t i = 0; i < this->KeptPositions.size(); ++i)
  {
    for (std::size_t j = 0; j < this->KeptPositions[i].size(); ++j)
    {
      this->KeptPositions[i][j] = this->RequestedPosition(static_cast<int>(i), static_cast<int>(j));
    }
  }
  this->FileData->ForceUpdate();
  this->FailedFiles->Clear();
  // The datasets, and the cells located in them, went with the back end's caches.
  std::fill(this->DataSetOfEachKORVADim.begin(), this->DataSetOfEachKORVADim.end(), nullptr);
  std::fill(this->CellOfEachKORVADim.begin(), this->CellOfEachKORVADim.end(), nullptr);
}

// Applies once after ReadFileAgain; on a first parse KeptNames is empty and the lower bounds set
// by FillModel stay.
void vtkKORVADocument::RestoreKeptPositions()
{
  if (this->KeptNames.empty())
  {
    return;
  }
  // Compares the names of all grids at once, so a coordinate that was added, removed, renamed or
  // moved counts as a change. Equal names also mean equal sizes, which the indexing in the other
  // branch relies on.
  if (this->KeptNames != this->NamesOfDimension)
  {
    vtkWarningMacro("The coordinates of " << this->FileName << " changed since it was read: the "
                                          << "fixed values start again at the lower bounds.");
    this->RequestedPositions.clear();
  }
  else
  {
    for (std::size_t i = 0; i < this->KeptPositions.size(); ++i)
    {
      for (std::size_t j = 0; j < this->KeptPositions[i].size(); ++j)
      {
        // The bounds may have moved with the new data. A kept 5 in a range that is now 0 to 3
        // becomes min(max(5, 0), 3) = 3, and a kept -1 becomes 0.
        this->PosOfEachDimension[i][j] =
          std::min(std::max(this->KeptPositions[i][j], this->MinOfDimension[i][j]),
            this->MaxOfDimension[i][j]);
      }
    }
  }
  this->KeptNames.clear();
  this->KeptPositions.clear();
}

// Groups the arrays by field name, apart for points and cells. Sets hold the modes, so a mode that
// occurs under two spellings of a field counts once, and the modes come out in rising order.
// Arrays whose name does not parse as a mode are passed over.
void vtkKORVADocument::CountFieldModes()
{
  this->NumberOfModesOfPointData.clear();
  this->NumberOfModesOfCellData.clear();
  std::map<std::string, std::set<unsigned int>> pointModes;
  std::map<std::string, std::set<unsigned int>> cellModes;
  const int arrays = this->FileData->GetNumberOfArrays();
  for (int p = 0; p < arrays; ++p)
  {
    const ArrayInfo info = this->FileData->GetArrayInfo(p);
    std::string field;
    unsigned int mode = 0;
    if (!korva::ParseModeName(info.Name, field, mode))
    {
      continue;
    }
    if (info.Center == FileDataAbstract::PointCenter)
    {
      pointModes[field].insert(mode);
    }
    else if (info.Center == FileDataAbstract::CellCenter)
    {
      cellModes[field].insert(mode);
    }
    else
    {
      vtkWarningMacro("other type of attribute, not tested yet. Sorry");
    }
  }
  this->SetFieldModes(true, pointModes);
  this->SetFieldModes(false, cellModes);
}

vtkTypeBool vtkKORVADocument::ProcessRequest(
  vtkInformation* request, vtkInformationVector** inInfo, vtkInformationVector* outInfo)
{
  // The fixed coordinates asked for downstream are applied ahead of the superclass, so that they
  // are in place when the data pass that follows builds the output.
  const auto pass = [&]
  {
    if (request->Has(vtkStreamingDemandDrivenPipeline::REQUEST_UPDATE_EXTENT()))
    {
      this->ApplyFixedDimensionRequest(outInfo->GetInformationObject(0));
    }
    return this->Superclass::ProcessRequest(request, inInfo, outInfo);
  };
  return korva::Guarded(
    this, korva::PassName(request), pass, [&] { this->AbandonPass(request, outInfo); });
}

// ReadHeavyData lowers HeavyDataModified before its loop over the grids. If an exception leaves
// that loop midway, the flag would claim a complete read, so it is raised again here and the next
// pass starts over.
void vtkKORVADocument::AbandonPass(vtkInformation* request, vtkInformationVector* outInfo)
{
  this->Superclass::AbandonPass(request, outInfo);
  // The heavy data may be half read.
  this->FileData->HeavyDataModified = true;
}

// The key holds triples of KORVA dim, coordinate and value: { 0, 1, 2.5, 1, 0, 7 } sets coordinate
// 1 of dim 0 to 2.5 and coordinate 0 of dim 1 to 7. A length that is not a multiple of three
// rejects the whole request, while a triple with a bad index is skipped and the others still
// apply.
void vtkKORVADocument::ApplyFixedDimensionRequest(vtkInformation* outInfo)
{
  vtkInformationDoubleVectorKey* key = UPDATE_FIXED_DIMENSIONS();
  if (!outInfo || !outInfo->Has(key))
  {
    return;
  }
  this->Modified();
  const int n = outInfo->Length(key);
  if (n % 3 != 0)
  {
    vtkWarningMacro("WARNING: Wrong size of UPDATE_FIXED_DIMENSIONS = " << n);
    return;
  }
  const double* values = outInfo->Get(key);
  for (int t = 0; t < n; t += 3)
  {
    const int korvaDim = static_cast<int>(values[t]);
    const int dim = static_cast<int>(values[t + 1]);
    const double value = values[t + 2];
    vtkDebugMacro(" Demand of UPDATE_FIXED_DIMENSIONS " << korvaDim << " " << dim << " " << value);
    // The KORVA dim is tested first because the last condition uses it as an index.
    if (korvaDim < 0 || korvaDim >= this->NumberOfKORVADims || dim < 0 ||
      dim >= static_cast<int>(this->PosOfEachDimension[korvaDim].size()))
    {
      vtkWarningMacro("UPDATE_FIXED_DIMENSIONS names coordinate " << dim << " of KORVA dim "
                                                                  << korvaDim
                                                                  << ", which does not exist; "
                                                                     "request ignored");
      continue;
    }
    this->SetPosOfEachDimension(korvaDim, dim, value);
  }
}

// Folds the types of the grids active for space into one output type, with -1 standing for no grid
// so far; when none is active the result is an unstructured grid.
int vtkKORVADocument::ReadOutputType()
{
  int type = -1;
  const int grids = this->FileData->GetNumberOfGrids();
  for (int k = 0; k < grids; ++k)
  {
    // The flags may be fewer than the grids; a grid without a flag counts as inactive.
    if (k >= static_cast<int>(this->ActiveKORVADimsForSpace.size()) ||
      !this->ActiveKORVADimsForSpace[k])
    {
      continue;
    }
    type = CombineOutputType(type, this->FileData->GetGridInfo(k).DataType, false);
  }
  this->OutputType = type == -1 ? VTK_UNSTRUCTURED_GRID : type;
  // Only the heavy data tell whether lines are evenly spaced; one-coordinate grids are small.
  if (this->WantsFastestOutput() && this->SpaceIsOfLines() && this->ReadHeavyData(nullptr))
  {
    this->OutputType = this->FastestOutputType(this->OutputType);
  }
  return this->OutputType;
}

// Asks for at least two active grids, each with one coordinate and none curvilinear. Two lines
// qualify; a plane and a line do not, nor does a single line, which has no product to build.
bool vtkKORVADocument::SpaceIsOfLines() const
{
  int lines = 0;
  for (int k = 0; k < this->NumberOfKORVADims; ++k)
  {
    if (!this->ActiveKORVADimsForSpace[k])
    {
      continue;
    }
    const int type = this->FileData->GetGridInfo(k).DataType;
    if (this->NumberOfDimsInEachKORVADim->GetValue(k) != 1 || type == VTK_STRUCTURED_GRID)
    {
      return false;
    }
    ++lines;
  }
  return lines >= 2;
}

int vtkKORVADocument::RequestDataObject(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  if (!this->PrepareDocument())
  {
    return 0;
  }
  int wanted = -1;
  if (this->DoReconstruction)
  {
    wanted = this->ReadOutputType();
  }
  else
  {
    const auto spaceCount =
      std::count(this->ActiveKORVADimsForSpace.begin(), this->ActiveKORVADimsForSpace.end(), 1);
    // A single active grid is handed out in its own type, as RawOutput returns a copy of that very
    // dataset. For none or several the back end names the type.
    if (spaceCount == 1)
    {
      const auto d =
        std::find(this->ActiveKORVADimsForSpace.begin(), this->ActiveKORVADimsForSpace.end(), 1) -
        this->ActiveKORVADimsForSpace.begin();
      wanted = this->FileData->GetGridInfo(static_cast<int>(d)).DataType;
    }
    else
    {
      wanted = this->FileData->GetOutputDataType();
    }
  }
  if (!this->EnsureOutputObject(outputVector->GetInformationObject(0), wanted))
  {
    vtkErrorMacro("Cannot create an output of VTK type " << wanted);
    return 0;
  }
  return 1;
}

int vtkKORVADocument::RequestInformation(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  if (!this->PrepareDocument())
  {
    vtkErrorMacro("file not prepared in RequestInformation");
    return 0;
  }
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  // Every process reads the factor grids and builds its own piece of the product (raw
  // meshes stay whole on the first process).
  outInfo->Set(CAN_HANDLE_PIECE_REQUEST(), 1);
  if (!this->PublishTimeSteps(outInfo))
  {
    return 0;
  }
  if (!this->DoReconstruction)
  {
    return this->PublishRawExtent(outInfo) ? 1 : 0;
  }
  // Relies on OutputType as ReadOutputType last left it. Output that is neither uniform,
  // rectilinear nor curvilinear falls through without an extent being set here.
  if (this->OutputType == VTK_UNIFORM_GRID || this->OutputType == VTK_RECTILINEAR_GRID)
  {
    this->PublishStructuredExtent(outInfo);
  }
  else if (this->OutputType == VTK_STRUCTURED_GRID)
  {
    return this->PublishReadGridExtent(outInfo) ? 1 : 0;
  }
  return 1;
}

// Reads the time grid by itself if it is not loaded yet, since the steps are needed before any
// data pass. Cells that cannot serve as time give true with no steps, so that the rest of the file
// can still be shown; a grid of an unsupported kind gives false.
bool vtkKORVADocument::ComputeTimeSteps(int t, std::vector<double>& times)
{
  if (!this->DataSetOfEachKORVADim[t])
  {
    // Stride 1 whatever the user's stride is: that one thins out points in space, not time steps.
    int stride[3] = { 1, 1, 1 };
    int extents[6] = { 0, -1, 0, -1, 0, -1 };
    this->DataSetOfEachKORVADim[t] = this->FileData->ReadGridData(t, stride, extents);
    if (!this->DataSetOfEachKORVADim[t])
    {
      vtkErrorMacro("Cannot read the time grid (KORVA dim " << t << ")");
      return false;
    }
    // The steps come from the points the cells name: none may lie past the points.
    if (!this->KeepConsistentMesh(t))
    {
      return false;
    }
  }
  vtkDataSet* grid = this->DataSetOfEachKORVADim[t];
  switch (korva::TimeValuesOfGrid(grid, times))
  {
    case korva::TimeGrid::Steps:
      if (times.empty())
      {
        vtkWarningMacro("The time grid has no points: no time steps");
      }
      return true;
    case korva::TimeGrid::UnsupportedCell:
      vtkWarningMacro("This kind of element is not supported for time (its cells are not "
                      "vertices or lines): no time steps");
      return true;
    case korva::TimeGrid::UnsupportedGrid:
    default:
      vtkErrorMacro(<< grid->GetClassName()
                    << " not supported for time !!\nThis grid cant be used for time, sorry.");
      return false;
  }
}

bool vtkKORVADocument::PublishRawExtent(vtkInformation* outInfo)
{
  // A single structured grid handed out as it is: the pipeline needs its whole extent.
  const auto& flags = this->ActiveKORVADimsForSpace;
  // The key is removed, not just left unset, because the information object may still carry the
  // extent of an earlier single structured grid.
  if (std::count(flags.begin(), flags.end(), 1) != 1)
  {
    outInfo->Remove(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT());
    return true;
  }
  const int d = static_cast<int>(std::find(flags.begin(), flags.end(), 1) - flags.begin());
  const GridInfo grid = this->FileData->GetGridInfo(d);
  if (grid.DataType != VTK_STRUCTURED_GRID && grid.DataType != VTK_UNIFORM_GRID &&
    grid.DataType != VTK_IMAGE_DATA && grid.DataType != VTK_RECTILINEAR_GRID)
  {
    outInfo->Remove(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT());
    return true;
  }
  const bool strided = this->Stride[0] != 1 || this->Stride[1] != 1 || this->Stride[2] != 1;
  // These two cases need the grid in memory. Without a stride, the other structured kinds get
  // their extent from the light data alone: last indices 10, 20 and 0 give 0 to 10, 0 to 20 and 0
  // to 0, which is 11 by 21 by 1 points.
  if (strided || grid.DataType == VTK_STRUCTURED_GRID)
  {
    return this->PublishReadGridExtent(outInfo);
  }
  const int extent[6] = { 0, grid.LastIndex[0], 0, grid.LastIndex[1], 0, grid.LastIndex[2] };
  outInfo->Set(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), extent, 6);
  return true;
}

bool vtkKORVADocument::PublishReadGridExtent(vtkInformation* outInfo)
{
  // Only the heavy data tells the extent of a curvilinear grid, or of a grid sub-sampled by
  // the back end that honours the stride: the grid is read here, ahead of the data pass, which
  // then finds it loaded. Without the extent (or with one left from an earlier output) the
  // pipeline crops the grid downstream.
  const auto& flags = this->ActiveKORVADimsForSpace;
  const int d = static_cast<int>(std::find(flags.begin(), flags.end(), 1) - flags.begin());
  // With no active dim, find returns the end and d is the number of flags, so this test stops
  // before d is used as an index.
  if (d >= this->NumberOfKORVADims || !this->ReadHeavyData(nullptr))
  {
    return false;
  }
  vtkDataSet* grid = this->DataSetOfEachKORVADim[d];
  // Only structured datasets have a 3D extent; for any other, extent stays null and is reported
  // below.
  int* extent = grid && grid->GetExtentType() == VTK_3D_EXTENT
    ? grid->GetInformation()->Get(vtkDataObject::DATA_EXTENT())
    : nullptr;
  if (!extent)
  {
    vtkErrorMacro("KORVA dim " << d << " is not read as a structured grid.");
    return false;
  }
  outInfo->Set(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), extent, 6);
  return true;
}

// Lays the coordinates of the active grids along the axes in turn, up to three. An image with last
// indices 10 and 5 followed by a line of 20 points gives 0 to 10, 0 to 5 and 0 to 19. Axes left
// over keep the extent 0 to 0, a single layer of points.
void vtkKORVADocument::PublishStructuredExtent(vtkInformation* outInfo)
{
  int extent[6] = { 0, 0, 0, 0, 0, 0 };
  double origin[3] = { 0.0, 0.0, 0.0 };
  double spacing[3] = { 1.0, 1.0, 1.0 };
  bool unstrided[3] = { false, false, false };
  int axis = 0;
  for (int d = 0; d < this->NumberOfKORVADims && axis < 3; ++d)
  {
    if (!this->ActiveKORVADimsForSpace[d])
    {
      continue;
    }
    GridInfo grid = this->FileData->GetGridInfo(d);
    // Images describe their axes in the light data. A rectilinear grid does so only for
    // rectilinear output: for a uniform one its even spacing must first be found from the
    // coordinates, so it goes through LineExtent like the other lines.
    const bool line = grid.DataType != VTK_IMAGE_DATA && grid.DataType != VTK_UNIFORM_GRID &&
      (this->OutputType == VTK_UNIFORM_GRID || grid.DataType != VTK_RECTILINEAR_GRID);
    if (line && !this->LineExtent(d, grid))
    {
      continue;
    }
    for (int j = 0; j < grid.NumberOfDims && axis < 3; ++j, ++axis)
    {
      origin[axis] = grid.Origin[j];
      spacing[axis] = grid.Spacing[j];
      extent[2 * axis + 1] = grid.LastIndex[j];
      // A line handed out as a structured row is read whole, without stride.
      unstrided[axis] = line;
    }
  }
  if (this->OutputType == VTK_RECTILINEAR_GRID)
  {
    // Consumers such as the gathering of pieces need the extent of the product grid.
    outInfo->Set(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), extent, 6);
    return;
  }
  for (int a = 0; a < 3; ++a)
  {
    const int stride = unstrided[a] ? 1 : std::max(1, this->Stride[a]);
    // Integer division gives the last index that the stride still reaches. With last index 10 and
    // stride 3 it is 3, for the points 0, 3, 6 and 9, and a spacing of 0.5 becomes 1.5.
    extent[2 * a + 1] /= stride;
    spacing[a] *= stride;
  }
  outInfo->Set(vtkStreamingDemandDrivenPipeline::WHOLE_EXTENT(), extent, 6);
  outInfo->Set(vtkDataObject::ORIGIN(), origin, 3);
  outInfo->Set(vtkDataObject::SPACING(), spacing, 3);
}

// Replaces the light-data description in grid by that of the line as a structured row, so the
// dataset must have been loaded before. A row of 5 points gives last index 4. Origin and spacing
// change only when the row is an image.
bool vtkKORVADocument::LineExtent(int d, GridInfo& grid)
{
  vtkDataSet* stored = this->DataSetOfEachKORVADim[d];
  vtkDataSet* row =
    stored ? this->StructuredLine(stored, this->OutputType == VTK_UNIFORM_GRID) : nullptr;
  if (!row)
  {
    vtkErrorMacro("KORVA dim " << d << " is no longer a line of the output type.");
    return false;
  }
  grid.NumberOfDims = 1;
  grid.LastIndex[0] = static_cast<int>(row->GetNumberOfPoints()) - 1;
  if (auto* image = vtkImageData::SafeDownCast(row))
  {
    grid.Origin[0] = image->GetOrigin()[0];
    grid.Spacing[0] = image->GetSpacing()[0];
  }
  return true;
}

int vtkKORVADocument::RequestData(
  vtkInformation*, vtkInformationVector**, vtkInformationVector* outputVector)
{
  vtkInformation* outInfo = outputVector->GetInformationObject(0);
  vtkDataObject* output = outInfo->Get(vtkDataObject::DATA_OBJECT());
  // A failed pass puts the last good output back and still returns 0, so the pipeline learns of
  // the error while the view keeps something to show.
  const auto restoreLastGood = [&]()
  {
    this->RestoreLastGoodOutput(output);
    return 0;
  };
  if (!this->PrepareDocument())
  {
    vtkErrorMacro("file not prepared in RequestData");
    return restoreLastGood();
  }
  this->SetPieceOfRequest(outInfo);
  if (this->IsLaterPiece() && !this->DoReconstruction)
  {
    // Raw meshes are handed out whole by the first process: the others stay empty rather than
    // hand out copies of the same data.
    if (output)
    {
      output->Initialize();
    }
    return 1;
  }
  if (this->DoReconstruction)
  {
    this->ReadOutputType();
  }
  // Stored before GenerateOutput runs. A request without a time step leaves the value of the
  // previous pass in force.
  if (outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_TIME_STEP()))
  {
    this->TimeValue = outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_TIME_STEP());
  }
  vtkDataObject* result = this->GenerateOutput(outInfo);
  if (!result)
  {
    return restoreLastGood();
  }
  this->HandOutPiece(result, output);
  // GenerateOutput passes its reference to this method, which gives it up once the output has been
  // filled.
  result->Delete();
  this->KeepAsLastGoodOutput(output);
  return 1;
}

// Loads all grids, active or not, unless those in memory are current. A null outInfo, as the
// passes before RequestData use, stands for no particular extent. Any failure raises the flag
// again, so that a set of which only some grids were replaced is never taken as complete.
bool vtkKORVADocument::ReadHeavyData(vtkInformation* outInfo)
{
  int updateExtent[6] = { 0, -1, 0, -1, 0, -1 };
  if (outInfo && outInfo->Has(vtkStreamingDemandDrivenPipeline::UPDATE_EXTENT()))
  {
    outInfo->Get(vtkStreamingDemandDrivenPipeline::UPDATE_EXTENT(), updateExtent);
  }
  if (!QUITE)
  {
    this->SetProgressText("Reading heavy data ...");
  }
  if (!this->FileData->HeavyDataModified)
  {
    return true;
  }
  this->FileData->HeavyDataModified = false;
  this->ResetModeArrayCaches();
  int stride[3] = { 1, 1, 1 };
  int extents[6] = { 0, -1, 0, -1, 0, -1 };
  int axis = 0;
  // The grids of a file most often share their heavy-data files: each is opened once.
  const std::shared_ptr<void> filesKeptOpen = this->FileData->KeepHeavyFilesOpen();
  for (int d = 0; d < this->NumberOfKORVADims; ++d)
  {
    this->UpdateProgress(static_cast<double>(d) / this->NumberOfKORVADims);
    if (this->ActiveKORVADimsForSpace[d])
    {
      const int dims = this->NumberOfDimsInEachKORVADim->GetValue(d);
      // The axis count runs on across the active grids: after a plane that took axes 0 and 1, a
      // line takes axis 2, and further coordinates share that last one. The requested extent
      // counts strided points and is scaled back to the points of the file, so 0 to 4 with stride
      // 2 becomes 0 to 8. The default 0 to -1 stays empty under any stride.
      for (int k = 0; k < dims && k < 3; ++k, ++axis)
      {
        const int a = std::min(axis, 2);
        stride[k] = this->Stride[a];
        extents[2 * k] = updateExtent[2 * a] * stride[k];
        extents[2 * k + 1] = updateExtent[2 * a + 1] * stride[k];
      }
    }
    this->DataSetOfEachKORVADim[d] = this->FileData->ReadGridData(d, stride, extents);
    // The located cell belongs to the dataset just replaced.
    this->CellOfEachKORVADim[d] = nullptr;
    if (!this->DataSetOfEachKORVADim[d])
    {
      vtkErrorMacro("Convertion Error  vtkDataObject* into vtkDataSet*\nCannot read the heavy "
                    "data of KORVA dim "
        << d);
      // Read everything again next time rather than reuse a partial set.
      this->FileData->HeavyDataModified = true;
      return false;
    }
    if (!this->KeepConsistentMesh(d))
    {
      this->FileData->HeavyDataModified = true;
      return false;
    }
  }
  return true;
}

// Checks a freshly read mesh before other code follows its cells to their points. A mesh that
// fails is dropped from the model, so ComputeTimeSteps, which tests that entry, reads and checks
// it again instead of using it.
bool vtkKORVADocument::KeepConsistentMesh(int korvaDim)
{
  std::string problem;
  if (korva::HasConsistentCells(this->DataSetOfEachKORVADim[korvaDim], problem))
  {
    return true;
  }
  vtkErrorMacro("The mesh of KORVA dim " << korvaDim << " in " << this->FileName
                                         << " is inconsistent: " << problem);
  this->DataSetOfEachKORVADim[korvaDim] = nullptr;
  return false;
}

// Returns an object that the caller must Delete(), or null on failure.
vtkDataObject* vtkKORVADocument::GenerateOutput(vtkInformation* outInfo)
{
  if (!this->PrepareDocument())
  {
    vtkErrorMacro("file not prepared in RequestData");
    return nullptr;
  }
  if (!this->ReadHeavyData(outInfo))
  {
    return nullptr;
  }
  // Every way of failing reports its own cause, once.
  return this->DoReconstruction ? this->GenerateSpace() : this->RawOutput();
}

// Shares the arrays of the loaded dataset, which stays with the reader for later passes; the
// caller owns the copy. The axis titles go into new field data, because the shallow copy shares
// that of its source and adding to it would alter the loaded dataset.
vtkDataSet* vtkKORVADocument::RawCopy(int d)
{
  vtkDataSet* source = this->DataSetOfEachKORVADim[d];
  vtkDataSet* copy = source->NewInstance();
  copy->ShallowCopy(source);
  vtkNew<vtkFieldData> fieldData;
  // AxisTitleNames has three entries, so coordinates past the third get no title.
  const int dims = std::min(3, this->NumberOfDimsInEachKORVADim->GetValue(d));
  for (int j = 0; j < dims; ++j)
  {
    const std::string& name = this->NamesOfDimension[d][j];
    const std::string& unit = this->UnitsOfDimension[d][j];
    vtkNew<vtkStringArray> title;
    title->SetName(AxisTitleNames[j]);
    title->InsertNextValue(name + " " + unit);
    SetCoordinateKeys(title->GetInformation(), name, unit);
    fieldData->AddArray(title);
  }
  copy->SetFieldData(fieldData);
  return copy;
}

// One active grid comes out bare; several become the blocks of a multi-block, in the order of
// their KORVA dims. With none active the multi-block is empty, not null.
vtkDataObject* vtkKORVADocument::RawOutput()
{
  std::vector<int> space;
  for (int d = 0; d < this->NumberOfKORVADims; ++d)
  {
    if (this->ActiveKORVADimsForSpace[d])
    {
      space.push_back(d);
    }
  }
  if (space.size() == 1)
  {
    return this->RawCopy(space[0]);
  }
  vtkMultiBlockDataSet* blocks = vtkMultiBlockDataSet::New();
  blocks->SetNumberOfBlocks(static_cast<unsigned int>(space.size()));
  for (unsigned int b = 0; b < space.size(); ++b)
  {
    vtkDataSet* block = this->RawCopy(space[b]);
    blocks->SetBlock(b, block);
    // SetBlock holds a reference of its own, so the one from RawCopy is given up here.
    block->Delete();
    blocks->GetMetaData(b)->Set(
      vtkCompositeDataSet::NAME(), this->FileData->GetGridInfo(space[b]).Name.c_str());
  }
  return blocks;
}

// Switches the arrays of a field on or off, for one mode or, with a negative mode, for all of
// them. Any status other than 0 means on. The heavy data are marked for a new read only if some
// array really changes, so repeating a choice costs nothing.
void vtkKORVADocument::SetFieldStatus(bool points, const char* field, int mode, int status)
{
  if (!field)
  {
    return;
  }
  const std::string name = field;
  const auto current = [&](const std::string& array)
  {
    return points ? this->FileData->GetPointArrayStatus(array.c_str())
                  : this->FileData->GetCellArrayStatus(array.c_str());
  };
  const auto set = [&](const std::string& array)
  {
    if (points)
    {
      this->FileData->SetPointArrayStatus(array.c_str(), status != 0);
    }
    else
    {
      this->FileData->SetCellArrayStatus(array.c_str(), status != 0);
    }
  };
  // Every array of the field (of that mode), under whichever of its names the file uses.
  bool changed = false;
  const int count =
    points ? this->FileData->GetNumberOfPointArrays() : this->FileData->GetNumberOfCellArrays();
  for (int i = 0; i < count; ++i)
  {
    const char* array =
      points ? this->FileData->GetPointArrayName(i) : this->FileData->GetCellArrayName(i);
    std::string arrayField;
    unsigned int arrayMode = 0;
    if (array && korva::ParseModeName(array, arrayField, arrayMode) && arrayField == name &&
      (mode < 0 || arrayMode == static_cast<unsigned int>(mode)))
    {
      // Compared before the array is set, as afterwards the old status is gone.
      changed = changed || (status != 0) != current(array);
      set(array);
    }
  }
  if (changed)
  {
    this->FileData->HeavyDataModified = true;
    this->Modified();
  }
}

void vtkKORVADocument::SetPointStatus(const char* field, int mode, int status)
{
  this->SetFieldStatus(true, field, mode, status);
}

void vtkKORVADocument::SetCellStatus(const char* field, int mode, int status)
{
  this->SetFieldStatus(false, field, mode, status);
}

vtkDataSet* vtkKORVADocument::GetOutput()
{
  return this->GetOutput(0);
}

// Null when the output is not a single dataset, as with the multi-block that RawOutput builds for
// several grids; the typed getters below then return null too.
vtkDataSet* vtkKORVADocument::GetOutput(int port)
{
  return vtkDataSet::SafeDownCast(this->GetOutputDataObject(port));
}

vtkRectilinearGrid* vtkKORVADocument::GetRectilinearGridOutput()
{
  return vtkRectilinearGrid::SafeDownCast(this->GetOutput());
}

vtkStructuredGrid* vtkKORVADocument::GetStructuredGridOutput()
{
  return vtkStructuredGrid::SafeDownCast(this->GetOutput());
}

vtkUnstructuredGrid* vtkKORVADocument::GetUnstructuredGridOutput()
{
  return vtkUnstructuredGrid::SafeDownCast(this->GetOutput());
}

void vtkKORVADocument::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << "NumberOfKORVADims : " << this->NumberOfKORVADims << "\n";
  for (int i = 0; i < this->NumberOfKORVADims; ++i)
  {
    const int dims = this->NumberOfDimsInEachKORVADim->GetValue(i);
    os << "Number of Dims in each Grid (" << i << ")  :" << dims << "\n";
    for (int j = 0; j < dims; ++j)
    {
      os << "  Name [" << i << "][" << j << "] :" << this->NamesOfDimension[i][j] << "\n";
    }
    os << "GetActiveKORVADimsForSpace[" << i << "]  :" << int(this->ActiveKORVADimsForSpace[i])
       << "\n";
    os << "GetActiveKORVADimForTime[" << i << "]  :" << int(this->ActiveKORVADimForTime[i]) << "\n";
  }
}
