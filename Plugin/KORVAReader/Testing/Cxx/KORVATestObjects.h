// The model and the document with their protected state reachable by tests.
#ifndef KORVATestObjects_h
#define KORVATestObjects_h

#include "FileDataAbstract.h"
#include "vtkKORVADocument.h"
#include "vtkKORVADocumentBaseStructure.h"

#include "vtkDataSet.h"
#include "vtkIntArray.h"
#include "vtkKORVAGeneralSettings.h"
#include "vtkPoints.h"
#include "vtkSmartPointer.h"

#include <string>
#include <vector>

namespace korvatest
{
/// A model whose KORVA dims a test fills directly with in-memory grids.
class Model : public vtkKORVADocumentBaseStructure
{
public:
  static Model* New();
  vtkTypeMacro(Model, vtkKORVADocumentBaseStructure);

  /// KORVA dim d: a grid, its coordinate names (units "m") and positions at the lower bounds.
  void SetDim(int d, vtkDataSet* grid, const std::vector<std::string>& names);
  void SetUnits(int d, const std::vector<std::string>& units) { this->UnitsOfDimension[d] = units; }
  void SetFields(const std::vector<std::pair<std::string, unsigned int>>& pointFields,
    const std::vector<std::pair<std::string, unsigned int>>& cellFields);
  void SetSpace(const std::vector<int>& dims);
  void SetOutputType(int type) { this->OutputType = type; }
  vtkPoints* CachedPoints() { return this->MeshPoints; }
  std::size_t PerDimSize() const { return this->PosOfEachDimension.size(); }
  vtkIdList* LocatedPointIds() { return this->PointIdOfEachKORVADim; }
  std::vector<vtkCell*>* LocatedCells() { return &this->CellOfEachKORVADim; }
  std::vector<std::vector<double>>* LocatedWeights() { return &this->WeightsOfEachKORVADim; }

protected:
  // The tables of this model check the product code of every stored type; the choice of the
  // fastest type has its own cases.
  Model() { this->SetOutputTypeChoice(vtkKORVAGeneralSettings::AS_STORED); }

private:
  /// The model itself does not own its grids; the test model keeps them alive.
  std::vector<vtkSmartPointer<vtkDataSet>> Grids;
};

/// The file-backed document with its back end and location state reachable.
class Document : public vtkKORVADocument
{
public:
  static Document* New();
  vtkTypeMacro(Document, vtkKORVADocument);
  FileDataAbstract* Data() { return this->FileData.get(); }
  vtkDataSet*& DataSetOf(int d) { return this->DataSetOfEachKORVADim[d]; }
  int GetTimeStepsKORVADim() const { return this->TimeStepsKORVADim; }
  void SetTimeDim(int d);
  void ClearTime();
  void SetSpaceDims(const std::vector<int>& dims);
  vtkPoints* CachedPoints() { return this->MeshPoints; }

protected:
  Document() = default;
};
}

#endif
