/*
 * Writes the protected state of the model and the document directly, so that tests can choose
 * grids, fields, space and time without a user interface. The number of KORVA dims has to be set
 * first, since the space and time flags are sized from it. On the model, SetDim comes before
 * SetSpace, which works out the output type at once; the document's setters only mark it modified
 * and leave the work to the next pipeline pass.
 */
#include "KORVATestObjects.h"

#include "vtkObjectFactory.h"

#include <algorithm>

namespace korvatest
{
vtkStandardNewMacro(Model);
vtkStandardNewMacro(Document);

void Model::SetDim(int d, vtkDataSet* grid, const std::vector<std::string>& names)
{
  // Grids are only ever added, so one replaced by a later call for the same d stays alive as long
  // as the model.
  this->Grids.emplace_back(grid);
  this->DataSetOfEachKORVADim[d] = grid;
  this->NamesOfDimension[d] = names;
  this->UnitsOfDimension[d].assign(names.size(), "m");
  this->NumberOfDimsInEachKORVADim->SetValue(d, static_cast<int>(names.size()));
  double bounds[6];
  grid->GetBounds(bounds);
  // Clearing first lets a second call for the same d replace the bounds instead of appending to
  // them.
  this->MinOfDimension[d].clear();
  this->MaxOfDimension[d].clear();
  for (std::size_t l = 0; l < names.size(); ++l)
  {
    // VTK bounds alternate minimum and maximum per axis: coordinate 1 takes bounds[2] and
    // bounds[3]. Six bounds allow at most three names.
    this->MinOfDimension[d].push_back(bounds[2 * l]);
    this->MaxOfDimension[d].push_back(bounds[2 * l + 1]);
  }
  this->PosOfEachDimension[d] = this->MinOfDimension[d];
  this->RegenerateMesh = true;
}

void Model::SetFields(const std::vector<std::pair<std::string, unsigned int>>& pointFields,
  const std::vector<std::pair<std::string, unsigned int>>& cellFields)
{
  for (const auto& field : pointFields)
  {
    this->PointFields[field.first] = nullptr;
    this->NumberOfModesOfPointData[field.first] = field.second;
  }
  for (const auto& field : cellFields)
  {
    this->CellFields[field.first] = nullptr;
    this->NumberOfModesOfCellData[field.first] = field.second;
  }
  this->UpdateInternalData();
  this->ResetModeArrayCaches();
}

void Model::SetSpace(const std::vector<int>& dims)
{
  // Resetting all flags makes dims the complete selection, not an addition to the previous one.
  this->ActiveKORVADimsForSpace.assign(this->NumberOfKORVADims, 0);
  for (int d : dims)
  {
    this->ActiveKORVADimsForSpace[d] = 1;
  }
  this->ReadOutputType();
}

void Document::SetTimeDim(int d)
{
  this->ActiveKORVADimForTime.assign(this->NumberOfKORVADims, 0);
  this->ActiveKORVADimForTime[d] = 1;
  this->TimeActive = true;
  this->Modified();
}

void Document::ClearTime()
{
  this->ActiveKORVADimForTime.assign(this->NumberOfKORVADims, 0);
  this->TimeActive = false;
  this->Modified();
}

void Document::SetSpaceDims(const std::vector<int>& dims)
{
  this->ActiveKORVADimsForSpace.assign(this->NumberOfKORVADims, 0);
  for (int d : dims)
  {
    this->ActiveKORVADimsForSpace[d] = 1;
  }
  this->Modified();
}
}
