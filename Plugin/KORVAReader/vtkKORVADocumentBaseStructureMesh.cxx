// Mesh of the visualization space: one space grid as it is, or the tensor
// product of two or three, as unstructured, rectilinear, uniform or poly-data
// output. The unstructured product mesh is cached between calls.
#include "vtkKORVADocumentBaseStructure.h"

#include "productcells.h"

#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkDataArray.h"
#include "vtkDoubleArray.h"
#include "vtkFieldData.h"
#include "vtkIdList.h"
#include "vtkIdTypeArray.h"
#include "vtkImageData.h"
#include "vtkIntArray.h"
#include "vtkNew.h"
#include "vtkPVChangeOfBasisHelper.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkRectilinearGrid.h"
#include "vtkStructuredGrid.h"
#include "vtkUniformGrid.h"
#include "vtkUnsignedCharArray.h"
#include "vtkUnstructuredGrid.h"

#include <array>
#include <iostream>

namespace
{
/// The cells of one factor grid, read once: types, and point ids with offsets.
struct FactorCells
{
  std::vector<int> Types;
  std::vector<vtkIdType> Offsets{ 0 };
  std::vector<vtkIdType> Ids;

  explicit FactorCells(vtkDataSet* grid)
  {
    vtkNew<vtkIdList> points;
    const vtkIdType cells = grid->GetNumberOfCells();
    this->Types.reserve(cells);
    this->Offsets.reserve(cells + 1);
    for (vtkIdType c = 0; c < cells; ++c)
    {
      grid->GetCellPoints(c, points);
      this->Types.push_back(grid->GetCellType(c));
      for (vtkIdType p = 0; p < points->GetNumberOfIds(); ++p)
      {
        this->Ids.push_back(points->GetId(p));
      }
      this->Offsets.push_back(static_cast<vtkIdType>(this->Ids.size()));
    }
  }
  std::size_t Size() const { return this->Types.size(); }
  korva::FactorCell Cell(std::size_t c) const
  {
    return { this->Types[c], this->Ids.data() + this->Offsets[c],
      this->Offsets[c + 1] - this->Offsets[c] };
  }
};

/// Point coordinates of one factor grid, read once.
std::vector<std::array<double, 3>> PointsOf(vtkDataSet* grid)
{
  std::vector<std::array<double, 3>> points(static_cast<std::size_t>(grid->GetNumberOfPoints()));
  for (std::size_t i = 0; i < points.size(); ++i)
  {
    grid->GetPoint(static_cast<vtkIdType>(i), points[i].data());
  }
  return points;
}

/// Coordinate arrays of a grid for rectilinear output; false for other grid classes.
bool AxesOf(vtkDataSet* grid, std::array<vtkSmartPointer<vtkDataArray>, 3>& axes)
{
  if (auto* rectilinear = vtkRectilinearGrid::SafeDownCast(grid))
  {
    axes = { rectilinear->GetXCoordinates(), rectilinear->GetYCoordinates(),
      rectilinear->GetZCoordinates() };
    return axes[0] && axes[1] && axes[2];
  }
  auto* image = vtkImageData::SafeDownCast(grid);
  if (!image)
  {
    return false;
  }
  int extent[6];
  double spacing[3];
  double origin[3];
  image->GetExtent(extent);
  image->GetSpacing(spacing);
  image->GetOrigin(origin);
  for (int a = 0; a < 3; ++a)
  {
    auto values = vtkSmartPointer<vtkDoubleArray>::New();
    const int lo = extent[2 * a];
    const int hi = extent[2 * a + 1];
    if (lo == hi)
    {
      values->InsertNextValue(0.0);
    }
    for (int n = 0; lo != hi && n <= hi - lo; ++n)
    {
      values->InsertNextValue(origin[a] + n * spacing[a]);
    }
    axes[a] = values;
  }
  return true;
}

void ReportWrongClass(const char* wanted, int dimension, vtkDataSet* grid, bool withClassName)
{
  std::cout << "invalid conversion from vtkDataSet* to " << wanted << " dimension " << dimension
            << std::endl;
  if (withClassName)
  {
    std::cout << "GetClassName :  " << (grid ? grid->GetClassName() : "(none)") << std::endl;
  }
}
}

vtkDataObject* vtkKORVADocumentBaseStructure::GenerateSpace()
{
  std::vector<int> space(3, -1);
  int spaceCount = 0;
  for (int d = 0; d < this->NumberOfKORVADims; ++d)
  {
    if (!this->ActiveKORVADimsForSpace[d])
    {
      continue;
    }
    if (spaceCount == 3)
    {
      vtkErrorMacro("At most three KORVA dims can form the visualization space; KORVA dim "
        << d << " is one too many.");
      return nullptr;
    }
    space[spaceCount++] = d;
  }
  for (int d = 0; d < this->NumberOfKORVADims; ++d)
  {
    if (!this->DataSetOfEachKORVADim[d])
    {
      vtkErrorMacro("The grid of KORVA dim " << d << " is not loaded.");
      return nullptr;
    }
  }

  vtkNew<vtkFieldData> fieldData;
  this->PointFoundFlag = true;
  this->CellFoundFlag = true;
  if (!this->LocateFixedAndTimePositions(fieldData))
  {
    return nullptr;
  }

  vtkSmartPointer<vtkDataSet> mesh;
  switch (this->OutputType)
  {
    case VTK_POLY_DATA:
      mesh.TakeReference(this->GenerateSpace_PolydataGrid(
        space, this->PointIdOfEachKORVADim, this->CellIdOfEachKORVADim));
      break;
    case VTK_STRUCTURED_GRID:
      std::cout << "not developed yet sorry " << std::endl;
      mesh = vtkSmartPointer<vtkStructuredGrid>::New();
      break;
    case VTK_RECTILINEAR_GRID:
      mesh.TakeReference(this->GenerateSpace_RectilinearGrid(
        space, this->PointIdOfEachKORVADim, this->CellIdOfEachKORVADim));
      break;
    case VTK_UNSTRUCTURED_GRID:
      mesh.TakeReference(this->GenerateSpace_UnstructuredGrid(
        space, this->PointIdOfEachKORVADim, this->CellIdOfEachKORVADim));
      break;
    case VTK_UNIFORM_GRID:
      mesh.TakeReference(this->GenerateSpace_UniformGrid(
        space, this->PointIdOfEachKORVADim, this->CellIdOfEachKORVADim));
      break;
    default:
      break;
  }
  if (!mesh)
  {
    std::cout << "Incorrect output type" << std::endl;
    vtkErrorMacro("Failed to generate data.");
    return nullptr;
  }
  mesh->SetFieldData(fieldData);

  std::vector<std::string> titles;
  for (int s = 0; s < spaceCount; ++s)
  {
    const int d = space[s];
    for (int j = 0; j < this->NumberOfDimsInEachKORVADim->GetValue(d); ++j)
    {
      titles.push_back(this->GetNamesOfDimension(d, j) + " " + this->GetUnitsOfDimension(d, j));
    }
  }
  if (!titles.empty())
  {
    titles.resize(3);
    const auto title = [&](int a) { return titles[a].empty() ? nullptr : titles[a].c_str(); };
    vtkPVChangeOfBasisHelper::AddBasisNames(mesh, title(0), title(1), title(2));
  }

  this->construct_point_fields(
    this->PointIdOfEachKORVADim, space, &this->CellOfEachKORVADim, &this->WeightsOfEachKORVADim);
  this->construct_cell_fields(this->CellIdOfEachKORVADim, space);
  this->AttachFields(mesh);

  mesh->Register(nullptr);
  return mesh;
}

void vtkKORVADocumentBaseStructure::AttachFields(vtkDataSet* mesh)
{
  const auto attach = [this](const std::map<std::string, vtkSmartPointer<vtkDataArray>>& fields,
                        vtkDataSetAttributes* attributes, vtkIdType tuples, const char* kind,
                        bool withTensors)
  {
    for (const auto& field : fields)
    {
      vtkDataArray* array = field.second;
      if (!array)
      {
        continue;
      }
      if (array->GetNumberOfTuples() != tuples)
      {
        this->ReportOnce("size:" + field.first,
          std::string(kind) + " field " + field.first + " has " +
            std::to_string(array->GetNumberOfTuples()) + " values for a mesh of " +
            std::to_string(tuples) + "; it is not attached");
        continue;
      }
      // Making a new name active first keeps the previously attached arrays.
      const int components = array->GetNumberOfComponents();
      if (components == 1)
      {
        attributes->SetActiveScalars(field.first.c_str());
        attributes->SetScalars(array);
      }
      else if (components == 3)
      {
        attributes->SetActiveVectors(field.first.c_str());
        attributes->SetVectors(array);
      }
      else if (components == 9 && withTensors)
      {
        attributes->SetActiveTensors(field.first.c_str());
        attributes->SetTensors(array);
      }
      else
      {
        attributes->AddArray(array);
      }
    }
  };
  attach(this->PointFields, mesh->GetPointData(), mesh->GetNumberOfPoints(), "point", false);
  if (this->UseInterpolation && this->ComputeDerivatives)
  {
    attach(
      this->DerivativeFields, mesh->GetPointData(), mesh->GetNumberOfPoints(), "derivative", true);
  }
  attach(this->CellFields, mesh->GetCellData(), mesh->GetNumberOfCells(), "cell", false);
}

vtkDataSet* vtkKORVADocumentBaseStructure::GenerateSpace_UnstructuredGrid(
  std::vector<int>& space, vtkSmartPointer<vtkIdList>&, vtkSmartPointer<vtkIdList>&)
{
  const bool sameSpace = this->SpaceDimsOfLastMesh == this->ActiveKORVADimsForSpace;
  if (space[0] < 0)
  {
    if (!sameSpace)
    {
      this->MeshPoints = vtkSmartPointer<vtkPoints>::New();
      this->MeshPoints->SetDataTypeToDouble();
      this->MeshPoints->InsertNextPoint(0.0, 0.0, 0.0);
      this->MeshCells = vtkSmartPointer<vtkCellArray>::New();
      const vtkIdType vertex = 0;
      this->MeshCells->InsertNextCell(1, &vertex);
      this->MeshCellLocations = vtkSmartPointer<vtkIdTypeArray>::New();
      this->MeshCellLocations->InsertNextValue(0);
      this->MeshCellTypes = vtkSmartPointer<vtkUnsignedCharArray>::New();
      this->MeshCellTypes->InsertNextValue(VTK_VERTEX);
      this->SpaceDimsOfLastMesh = this->ActiveKORVADimsForSpace;
    }
  }
  else if (!sameSpace || this->RegenerateMesh)
  {
    if (!this->BuildProductMesh(space))
    {
      return nullptr;
    }
  }
  // Setting the cells scans them all; a shallow copy of the cached grid does not.
  if (!this->MeshGrid || this->MeshGrid->GetPoints() != this->MeshPoints ||
    this->MeshGrid->GetCells() != this->MeshCells)
  {
    this->MeshGrid = vtkSmartPointer<vtkUnstructuredGrid>::New();
    this->MeshGrid->SetPoints(this->MeshPoints);
    this->MeshGrid->SetCells(this->MeshCellTypes, this->MeshCells);
  }
  vtkUnstructuredGrid* output = vtkUnstructuredGrid::New();
  output->ShallowCopy(this->MeshGrid);
  return output;
}

bool vtkKORVADocumentBaseStructure::BuildProductMesh(const std::vector<int>& space)
{
  std::array<vtkDataSet*, 3> grids = { nullptr, nullptr, nullptr };
  for (int s = 0; s < 3 && space[s] >= 0; ++s)
  {
    grids[s] = this->DataSetOfEachKORVADim[space[s]];
  }
  this->RegenerateMesh = false;
  this->MeshPoints = vtkSmartPointer<vtkPoints>::New();
  this->MeshPoints->SetDataTypeToDouble();
  this->MeshCells = vtkSmartPointer<vtkCellArray>::New();
  this->MeshCellLocations = vtkSmartPointer<vtkIdTypeArray>::New();
  this->MeshCellTypes = vtkSmartPointer<vtkUnsignedCharArray>::New();

  if (!grids[1])
  {
    auto* grid = vtkUnstructuredGrid::SafeDownCast(grids[0]);
    if (!grid)
    {
      ReportWrongClass("vtkUnstructuredGrid*", 1, grids[0], false);
      return false;
    }
    this->MeshPoints->ShallowCopy(grid->GetPoints());
    this->MeshCellTypes = grid->GetCellTypesArray();
    this->MeshCells = grid->GetCells();
    this->SpaceDimsOfLastMesh = this->ActiveKORVADimsForSpace;
    return true;
  }

  const auto n1 = static_cast<vtkIdType>(grids[0]->GetNumberOfPoints());
  const auto n2 = static_cast<vtkIdType>(grids[1]->GetNumberOfPoints());
  const vtkIdType n3 = grids[2] ? grids[2]->GetNumberOfPoints() : 1;
  const std::vector<std::array<double, 3>> p1 = PointsOf(grids[0]);
  const std::vector<std::array<double, 3>> p2 = PointsOf(grids[1]);
  const std::vector<std::array<double, 3>> p3 =
    grids[2] ? PointsOf(grids[2]) : std::vector<std::array<double, 3>>(1);
  const int dims1 = this->NumberOfDimsInEachKORVADim->GetValue(space[0]);
  const int dims2 = this->NumberOfDimsInEachKORVADim->GetValue(space[1]);

  if (!grids[2] && !QUITE)
  {
    this->SetProgressText("Points generation ...");
  }
  vtkNew<vtkDoubleArray> coordinates;
  coordinates->SetNumberOfComponents(3);
  coordinates->SetNumberOfTuples(n1 * n2 * n3);
  double* out = coordinates->GetPointer(0);
  for (vtkIdType i = 0; i < n1; ++i)
  {
    for (vtkIdType j = 0; j < n2; ++j)
    {
      for (vtkIdType k = 0; k < n3; ++k, out += 3)
      {
        if (grids[2])
        {
          out[0] = p1[i][0];
          out[1] = p2[j][0];
          out[2] = p3[k][0];
        }
        else if (dims1 >= 2)
        {
          out[0] = p1[i][0];
          out[1] = p1[i][1];
          out[2] = p2[j][0];
        }
        else
        {
          out[0] = p1[i][0];
          out[1] = p2[j][0];
          out[2] = dims2 >= 2 ? p2[j][1] : 0.0;
        }
      }
    }
  }
  this->MeshPoints->SetData(coordinates);

  if (!grids[2] && !QUITE)
  {
    this->SetProgressText("Cells generation ...");
  }
  const FactorCells c1(grids[0]);
  const FactorCells c2(grids[1]);
  std::vector<vtkIdType> ids;
  vtkIdType location = 0;
  const auto append = [&](int type)
  {
    this->MeshCells->InsertNextCell(static_cast<vtkIdType>(ids.size()), ids.data());
    this->MeshCellLocations->InsertNextValue(location);
    this->MeshCellTypes->InsertNextValue(static_cast<unsigned char>(type));
    location += static_cast<vtkIdType>(ids.size()) + 1;
  };
  if (!grids[2])
  {
    for (std::size_t a = 0; a < c1.Size(); ++a)
    {
      if (!korva::CanLeadPairProduct(c1.Types[a], std::cout))
      {
        continue;
      }
      for (std::size_t b = 0; b < c2.Size(); ++b)
      {
        const int type = korva::PairProduct(c1.Cell(a), c2.Cell(b), n2, ids, std::cout);
        if (type >= 0)
        {
          append(type);
        }
      }
    }
  }
  else
  {
    const FactorCells c3(grids[2]);
    for (std::size_t a = 0; a < c1.Size(); ++a)
    {
      if (!korva::CanLeadTripleProduct(c1.Types[a], std::cout))
      {
        continue;
      }
      for (std::size_t b = 0; b < c2.Size(); ++b)
      {
        if (!korva::CanContinueTripleProduct(c1.Types[a], c2.Types[b], std::cout))
        {
          continue;
        }
        for (std::size_t c = 0; c < c3.Size(); ++c)
        {
          const int type =
            korva::TripleProduct(c1.Cell(a), c2.Cell(b), c3.Cell(c), n2, n3, ids, std::cout);
          if (type >= 0)
          {
            append(type);
          }
        }
      }
    }
  }
  this->SpaceDimsOfLastMesh = this->ActiveKORVADimsForSpace;
  return true;
}

vtkDataSet* vtkKORVADocumentBaseStructure::GenerateSpace_RectilinearGrid(
  std::vector<int>& space, vtkSmartPointer<vtkIdList>&, vtkSmartPointer<vtkIdList>&)
{
  vtkNew<vtkRectilinearGrid> output;
  std::array<std::array<vtkSmartPointer<vtkDataArray>, 3>, 3> axes;
  int count = 0;
  for (; count < 3 && space[count] >= 0; ++count)
  {
    vtkDataSet* grid = this->DataSetOfEachKORVADim[space[count]];
    if (!AxesOf(grid, axes[count]))
    {
      ReportWrongClass(count == 2 ? "vtkImageData* or vtkRectilinearGrid* "
                                  : "vtkImageData* or vtkRectilinearGrid*",
        count + 1, grid, true);
      return nullptr;
    }
  }
  const auto size = [](vtkDataArray* a) { return static_cast<int>(a->GetNumberOfTuples()); };
  if (count == 1)
  {
    output->SetDimensions(size(axes[0][0]), size(axes[0][1]), size(axes[0][2]));
    output->SetXCoordinates(axes[0][0]);
    output->SetYCoordinates(axes[0][1]);
    output->SetZCoordinates(axes[0][2]);
  }
  else if (count == 2 && size(axes[0][1]) == 1)
  {
    output->SetXCoordinates(axes[0][0]);
    output->SetYCoordinates(axes[1][0]);
    if (size(axes[1][1]) == 1)
    {
      output->SetDimensions(size(axes[0][0]), size(axes[1][0]), 1);
    }
    else
    {
      output->SetDimensions(size(axes[0][0]), size(axes[1][0]), size(axes[1][1]));
      output->SetZCoordinates(axes[1][1]);
    }
  }
  else if (count == 2)
  {
    output->SetDimensions(size(axes[0][0]), size(axes[0][1]), size(axes[1][0]));
    output->SetXCoordinates(axes[0][0]);
    output->SetYCoordinates(axes[0][1]);
    output->SetZCoordinates(axes[1][0]);
  }
  else if (count == 3)
  {
    output->SetDimensions(size(axes[0][0]), size(axes[1][0]), size(axes[2][0]));
    output->SetXCoordinates(axes[0][0]);
    output->SetYCoordinates(axes[1][0]);
    output->SetZCoordinates(axes[2][0]);
  }
  output->Register(nullptr);
  return output;
}

vtkDataSet* vtkKORVADocumentBaseStructure::GenerateSpace_UniformGrid(
  std::vector<int>& space, vtkSmartPointer<vtkIdList>&, vtkSmartPointer<vtkIdList>&)
{
  std::array<vtkImageData*, 3> images = { nullptr, nullptr, nullptr };
  int count = 0;
  for (; count < 3 && space[count] >= 0; ++count)
  {
    vtkDataSet* grid = this->DataSetOfEachKORVADim[space[count]];
    images[count] = vtkImageData::SafeDownCast(grid);
    if (!images[count])
    {
      ReportWrongClass("vtkImageData*", count + 1, grid, count == 0);
      return nullptr;
    }
  }
  int e[3][6] = {};
  double s[3][3] = {};
  double o[3][3] = {};
  for (int g = 0; g < count; ++g)
  {
    images[g]->GetExtent(e[g]);
    images[g]->GetSpacing(s[g]);
    images[g]->GetOrigin(o[g]);
  }
  int extent[6] = { 0, 0, 0, 0, 0, 0 };
  double spacing[3] = { 1.0, 1.0, 1.0 };
  double origin[3] = { 0.0, 0.0, 0.0 };
  const auto set = [&](std::array<int, 6> ext, std::array<double, 3> sp, std::array<double, 3> or_)
  {
    std::copy(ext.begin(), ext.end(), extent);
    std::copy(sp.begin(), sp.end(), spacing);
    std::copy(or_.begin(), or_.end(), origin);
  };
  if (count == 1)
  {
    set({ e[0][0], e[0][1], e[0][2], e[0][3], e[0][4], e[0][5] }, { s[0][0], s[0][1], s[0][2] },
      { o[0][0], o[0][1], o[0][2] });
  }
  else if (count == 2 && e[0][3] == 0 && e[0][5] == 0)
  {
    if (e[1][3] == 0 && e[1][5] == 0)
    {
      set({ e[0][0], e[0][1], e[1][0], e[1][1], 0, 0 }, { s[0][0], s[1][0], 0.0 },
        { o[0][0], o[1][0], 0.0 });
    }
    else
    {
      set({ e[0][0], e[0][1], e[1][0], e[1][1], e[1][2], e[1][3] }, { s[0][0], s[1][0], s[1][1] },
        { o[0][0], o[1][0], o[1][1] });
    }
  }
  else if (count == 2)
  {
    set({ e[0][0], e[0][1], e[0][2], e[0][3], e[1][0], e[1][1] }, { s[0][0], s[0][1], s[1][0] },
      { o[0][0], o[0][1], o[1][0] });
  }
  else if (count == 3)
  {
    set({ e[0][0], e[0][1], e[1][0], e[1][1], e[2][0], e[2][1] }, { s[0][0], s[1][0], s[2][0] },
      { o[0][0], o[1][0], o[2][0] });
  }
  vtkUniformGrid* output = vtkUniformGrid::New();
  output->SetExtent(extent);
  output->SetSpacing(spacing);
  output->SetOrigin(origin);
  return output;
}

vtkDataSet* vtkKORVADocumentBaseStructure::GenerateSpace_PolydataGrid(
  std::vector<int>& space, vtkSmartPointer<vtkIdList>&, vtkSmartPointer<vtkIdList>&)
{
  vtkNew<vtkPolyData> output;
  if (space[0] >= 0)
  {
    auto* grid = vtkPolyData::SafeDownCast(this->DataSetOfEachKORVADim[space[0]]);
    if (!grid)
    {
      ReportWrongClass("vtkPolyData*", 1, this->DataSetOfEachKORVADim[space[0]], false);
      return nullptr;
    }
    output->CopyStructure(grid);
  }
  if (this->SpaceDimsOfLastMesh != this->ActiveKORVADimsForSpace || this->RegenerateMesh)
  {
    this->SpaceDimsOfLastMesh = this->ActiveKORVADimsForSpace;
    this->RegenerateMesh = false;
  }
  output->Register(nullptr);
  return output;
}

vtkDataSet* vtkKORVADocumentBaseStructure::GenerateSpace_StructuredGrid(
  std::vector<int>&, vtkSmartPointer<vtkIdList>&, vtkSmartPointer<vtkIdList>&)
{
  std::cout << "not developed yet sorry " << std::endl;
  return vtkStructuredGrid::New();
}
