#include "vtkKORVAWriter3.h"

#include "korvaguard.h"
#include "korvahdf5errorwatch.h"
#include "korvastagingfolder.h"
#include "korvawriterhelpers.h"

#include "vtkCellType.h"
#include "vtkDataSet.h"
#include "vtkFieldData.h"
#include "vtkImageData.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkObjectFactory.h"
#include "vtkPointSet.h"
#include "vtkRectilinearGrid.h"
#include "vtkSmartPointer.h"
#include "vtkStructuredGrid.h"
#include "vtkXdmf3DataSet.h"
#include "vtksys/SystemTools.hxx"

// clang-format off
#include "vtk_xdmf3.h"
// First: the stand-in top-level header skips this one, which defines the export macros.
#include VTKXDMF3_HEADER(core/XdmfCore.hpp)
#include VTKXDMF3_HEADER(XdmfCurvilinearGrid.hpp)
#include VTKXDMF3_HEADER(XdmfDomain.hpp)
#include VTKXDMF3_HEADER(XdmfRectilinearGrid.hpp)
#include VTKXDMF3_HEADER(XdmfRegularGrid.hpp)
#include VTKXDMF3_HEADER(XdmfUnstructuredGrid.hpp)
#include VTKXDMF3_HEADER(core/XdmfHDF5Writer.hpp)
#include VTKXDMF3_HEADER(core/XdmfInformation.hpp)
#include VTKXDMF3_HEADER(core/XdmfWriter.hpp)
// clang-format on

#include <climits>
#include <exception>
#include <sstream>
#include <vector>

namespace
{
const unsigned int HDF5LightDataLimit = 100;

/// Number of grids of each kind the domain holds, in a fixed order.
std::vector<unsigned int> GridCounts(XdmfDomain* domain)
{
  return { domain->getNumberUnstructuredGrids(), domain->getNumberRectilinearGrids(),
    domain->getNumberCurvilinearGrids(), domain->getNumberRegularGrids() };
}

/// The grid the last conversion added: the last one of the kind whose count grew.
XdmfGrid* AddedGrid(XdmfDomain* domain, const std::vector<unsigned int>& before)
{
  const std::vector<unsigned int> after = GridCounts(domain);
  if (after[0] > before[0])
  {
    return domain->getUnstructuredGrid(after[0] - 1).get();
  }
  if (after[1] > before[1])
  {
    return domain->getRectilinearGrid(after[1] - 1).get();
  }
  if (after[2] > before[2])
  {
    return domain->getCurvilinearGrid(after[2] - 1).get();
  }
  if (after[3] > before[3])
  {
    return domain->getRegularGrid(after[3] - 1).get();
  }
  return nullptr;
}

/// Converts one data set into a new grid of the domain; false for kinds Xdmf3 cannot hold.
bool Convert(vtkDataSet* ds, XdmfDomain* domain, const char* name)
{
  if (auto* image = vtkImageData::SafeDownCast(ds))
  {
    vtkXdmf3DataSet::VTKToXdmf(image, domain, false, 0.0, name);
  }
  else if (auto* rectilinear = vtkRectilinearGrid::SafeDownCast(ds))
  {
    vtkXdmf3DataSet::VTKToXdmf(rectilinear, domain, false, 0.0, name);
  }
  else if (auto* structured = vtkStructuredGrid::SafeDownCast(ds))
  {
    vtkXdmf3DataSet::VTKToXdmf(structured, domain, false, 0.0, name);
  }
  else if (auto* points = vtkPointSet::SafeDownCast(ds))
  {
    vtkXdmf3DataSet::VTKToXdmf(points, domain, false, 0.0, name);
  }
  else
  {
    return false;
  }
  return true;
}

/// Whether Xdmf3 can hold every cell: the conversion writes cells it has no type for, and
/// triangle strips as single triangles, without a complaint of its own.
bool CanConvertCells(vtkDataSet* ds)
{
  if (!vtkPointSet::SafeDownCast(ds) || vtkStructuredGrid::SafeDownCast(ds))
  {
    return true;
  }
  for (vtkIdType c = 0; c < ds->GetNumberOfCells(); ++c)
  {
    const int type = ds->GetCellType(c);
    const bool convertible = type == VTK_TRIANGLE_STRIP
      ? ds->GetCellSize(c) == 3
      : vtkXdmf3DataSet::GetXdmfCellType(type) >= 0;
    if (!convertible)
    {
      return false;
    }
  }
  return true;
}

void AddInformation(XdmfGrid* grid, const std::string& key, const std::string& value)
{
  grid->insert(XdmfInformation::New(key, value));
}

/// Xdmf3's writer, writing the document into a stream instead of its file (it does not look
/// whether the file was written): the staging folder writes the text, checking every step.
/// The file name still makes the heavy data be named relative to the file.
class TextWriter : public XdmfWriter
{
public:
  TextWriter(const std::string& fileName, const boost::shared_ptr<XdmfHeavyDataWriter>& heavyData,
    std::ostream* text)
    : XdmfWriter(fileName, heavyData, text)
  {
  }
};
}

vtkStandardNewMacro(vtkKORVAWriter3);

vtkTypeBool vtkKORVAWriter3::ProcessRequest(
  vtkInformation* request, vtkInformationVector** inInfo, vtkInformationVector* outInfo)
{
  return korva::GuardedProcessRequest<Superclass>(this, request, inInfo, outInfo);
}

vtkKORVAWriter3::vtkKORVAWriter3()
  : LightDataLimit(HDF5LightDataLimit)
{
  this->SetNumberOfOutputPorts(0);
}

vtkKORVAWriter3::~vtkKORVAWriter3()
{
  this->SetFileName(nullptr);
}

void vtkKORVAWriter3::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "FileName: " << (this->FileName ? this->FileName : "(none)") << "\n";
  os << indent << "LightDataLimit: " << this->LightDataLimit << "\n";
}

void vtkKORVAWriter3::SetASCII(bool ascii)
{
  this->SetLightDataLimit(ascii ? UINT_MAX : HDF5LightDataLimit);
}

int vtkKORVAWriter3::FillInputPortInformation(int, vtkInformation* info)
{
  info->Set(vtkAlgorithm::INPUT_REQUIRED_DATA_TYPE(), "vtkDataObject");
  return 1;
}

int vtkKORVAWriter3::Write()
{
  return korva::Guarded(
    this, "write", [this] { return this->WriteFiles(); }, [this] { this->Writing = false; });
}

int vtkKORVAWriter3::WriteFiles()
{
  if (!korva::HasInputAndFileName(this, this->FileName))
  {
    return 0;
  }
  // Always write, even when the input has not changed.
  this->Modified();
  if (!korva::IsWritingProcess())
  {
    this->Update();
    return 1;
  }
  this->Writing = true;
  this->Written = false;
  this->Update();
  this->Writing = false;
  return this->Written ? 1 : 0;
}

int vtkKORVAWriter3::RequestData(
  vtkInformation*, vtkInformationVector** inputVector, vtkInformationVector*)
{
  if (!this->Writing)
  {
    // Only Write() writes.
    return 1;
  }
  this->Written = this->WriteFile(vtkDataObject::GetData(inputVector[0], 0));
  return this->Written ? 1 : 0;
}

bool vtkKORVAWriter3::WriteFile(vtkDataObject* input)
{
  const std::string heavyPath = korva::HeavyDataFileNameFor(this->FileName);
  if (!korva::CanWrite(this, this->FileName, heavyPath))
  {
    return false;
  }
  std::vector<vtkDataObject*> blocks;
  korva::CollectBlocks(input, blocks);
  if (blocks.empty())
  {
    vtkErrorMacro("Nothing written to " << this->FileName << ": the input holds no data set");
    return false;
  }
  korva::StagingFolder staging(this->FileName, heavyPath);
  if (!staging.Ready())
  {
    vtkErrorMacro(<< staging.Problem());
    return false;
  }
  if (!this->WriteStaged(blocks, staging))
  {
    return false;
  }
  // With heavy data the pair is replaced together; inline, an earlier heavy-data file stays.
  if (!staging.MoveIntoPlace(this->LightDataLimit < UINT_MAX))
  {
    vtkErrorMacro(<< staging.Problem());
    return false;
  }
  return true;
}

bool vtkKORVAWriter3::WriteStaged(
  const std::vector<vtkDataObject*>& blocks, korva::StagingFolder& staging)
{
  boost::shared_ptr<XdmfDomain> domain = XdmfDomain::New();
  boost::shared_ptr<XdmfHDF5Writer> heavyData =
    XdmfHDF5Writer::New(staging.StagedHeavyDataFileName(), true);
  std::ostringstream text;
  korva::HDF5ErrorWatch heavyDataErrors(reinterpret_cast<const void*>(&XdmfHDF5WriterNew));
  try
  {
    for (std::size_t b = 0; b < blocks.size(); ++b)
    {
      if (!this->AddGrid(blocks[b], static_cast<int>(b) + 1, domain.get()))
      {
        return false;
      }
    }
    // Written side by side in the staging folder, the file names its heavy data relative to
    // itself, as it will be found once both are moved into place.
    boost::shared_ptr<XdmfWriter> writer(
      new TextWriter(staging.StagedFileName(), heavyData, &text));
    writer->setLightDataLimit(this->LightDataLimit);
    domain->accept(writer);
  }
  catch (const std::exception& e)
  {
    // A write that threw leaves the heavy-data file open.
    heavyData->closeFile();
    vtkErrorMacro("Cannot write " << this->FileName << ": " << e.what());
    return false;
  }
  if (heavyDataErrors.Failed())
  {
    vtkErrorMacro("Cannot write " << this->FileName << ": its heavy data could not be written to "
                                  << korva::HeavyDataFileNameFor(this->FileName));
    return false;
  }
  if (!staging.WriteStagedFile(text.str()))
  {
    vtkErrorMacro(<< staging.Problem());
    return false;
  }
  return true;
}

bool vtkKORVAWriter3::AddGrid(vtkDataObject* block, int number, XdmfDomain* domain)
{
  vtkDataSet* ds = vtkDataSet::SafeDownCast(block);
  const std::string name = korva::GridName(number);
  if (ds && !CanConvertCells(ds))
  {
    vtkErrorMacro("Nothing written to " << this->FileName << ": a cell of " << name
                                        << " has a type that XDMF cannot hold");
    return false;
  }
  // Field data only gives the coordinate titles; it is not written as attributes.
  vtkSmartPointer<vtkDataSet> copy;
  if (ds)
  {
    copy.TakeReference(ds->NewInstance());
    copy->ShallowCopy(ds);
    copy->SetFieldData(vtkSmartPointer<vtkFieldData>::New());
  }
  const std::vector<unsigned int> before = GridCounts(domain);
  XdmfGrid* grid =
    copy && Convert(copy, domain, name.c_str()) ? AddedGrid(domain, before) : nullptr;
  if (!grid)
  {
    vtkErrorMacro("Nothing written to " << this->FileName << ": can not convert "
                                        << block->GetClassName() << " to XDMF yet.");
    return false;
  }
  const std::vector<korva::CoordinateTitle> titles = korva::CoordinateTitles(ds->GetFieldData());
  AddInformation(grid, "Dims", std::to_string(titles.size()));
  for (std::size_t i = 0; i < titles.size(); ++i)
  {
    AddInformation(grid, "Dim" + std::to_string(i), titles[i].Name);
    AddInformation(grid, "Unit" + std::to_string(i), titles[i].Unit);
  }
  return true;
}
