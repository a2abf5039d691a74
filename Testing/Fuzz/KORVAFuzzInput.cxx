#include "KORVAFuzzInput.h"

#include "vtkKORVAReader.h"

#include "vtkDataObject.h"
#include "vtkDoubleArray.h"
#include "vtkIntArray.h"
#include "vtkNew.h"
#include "vtkObject.h"
#include "vtkOutputWindow.h"
#include "vtkStringArray.h"
#include "vtksys/SystemTools.hxx"

#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace
{
/// Diagnostics of bad input are expected by the thousand: they are kept off the terminal.
class SilentOutputWindow : public vtkOutputWindow
{
public:
  static SilentOutputWindow* New();
  vtkTypeMacro(SilentOutputWindow, vtkOutputWindow);
  void DisplayText(const char*) override {}

protected:
  SilentOutputWindow() = default;
};
vtkStandardNewMacro(SilentOutputWindow);

/// A folder of this process's own, removed at exit, so that parallel fuzzers never share a file.
class ScratchFolder
{
public:
  ScratchFolder()
  {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp && *tmp) ? tmp : "/tmp";
    this->Path = base + "/korva-fuzz-" + std::to_string(::getpid());
    vtksys::SystemTools::MakeDirectory(this->Path);
  }
  ~ScratchFolder() { vtksys::SystemTools::RemoveADirectory(this->Path); }
  std::string File() const { return this->Path + "/input.korva"; }

private:
  std::string Path;
};

/// Everything a panel would ask of a freshly opened file.
void ListInventory(vtkKORVAReader* reader)
{
  for (int i = 0; i < reader->GetNumberOfKORVADims(); ++i)
  {
    reader->GetVisualizationSpaceArrayName(i);
    reader->GetVisualizationTimeArrayName(i);
    const int dims = reader->GetNumberOfDimsInEachKORVADim()->GetValue(i);
    for (int j = 0; j < dims; ++j)
    {
      reader->GetNamesOfDimension(i, j);
      reader->GetUnitsOfDimension(i, j);
      reader->GetPosOfEachDimension(i, j);
    }
  }
  reader->GetKORVADimsNamesDataInfo();
  reader->GetKORVADimsUnitsDataInfo();
  reader->GetKORVADimsMinRangeDataInfo();
  reader->GetKORVADimsMaxRangeDataInfo();
  reader->GetKORVADimsPosDataInfo();
  for (int a = 0; a < reader->GetNumberOfPointArrays(); ++a)
  {
    reader->GetPointArrayStatus(reader->GetPointArrayName(a));
  }
  for (int a = 0; a < reader->GetNumberOfCellArrays(); ++a)
  {
    reader->GetCellArrayStatus(reader->GetCellArrayName(a));
  }
}

/// Tick a KORVA dim as space by its list name, as the panel does.
void SetSpace(vtkKORVAReader* reader, int korvaDim, int status)
{
  if (const char* name = reader->GetVisualizationSpaceArrayName(korvaDim))
  {
    const std::string label = name; // the name may be rebuilt by the call
    reader->SetVisualizationSpaceStatus(label.c_str(), status);
  }
}
}

void korvafuzz::SilenceDiagnostics()
{
  vtkNew<SilentOutputWindow> window;
  vtkOutputWindow::SetInstance(window);
}

int korvafuzz::ReadOneInput(const std::uint8_t* data, std::size_t size)
{
  static ScratchFolder folder;
  const std::string path = folder.File();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  vtkNew<vtkKORVAReader> reader;
  reader->SetFileName(path.c_str());
  if (!reader->PrepareDocument())
  {
    return 0;
  }
  ListInventory(reader);
  reader->UpdateInformation();
  if (reader->GetNumberOfKORVADims() < 1)
  {
    return 0;
  }
  // The first KORVA dim as space, the others fixed at their lower bounds; then the first two.
  SetSpace(reader, 0, 1);
  reader->Update();
  if (reader->GetNumberOfKORVADims() >= 2)
  {
    SetSpace(reader, 1, 1);
    reader->Update();
  }
  return 0;
}
