/*
 * These helpers prepare a write: they check the request, flatten the input and derive the names
 * that go with the output. HasInputAndFileName and CanWrite report what stands in the way as an
 * error on the writer, CanWrite taking its text from WriteProblem. CollectBlocks turns nested
 * composite data into a flat list, and CoordinateTitles reads axis names and units from field
 * data. No state is kept between calls; results depend on the arguments, the file system and the
 * global controller.
 */
#include "korvawriterhelpers.h"

#include "vtkKORVADocumentBaseStructure.h"

#include "vtkAlgorithm.h"
#include "vtkCompositeDataIterator.h"
#include "vtkCompositeDataSet.h"
#include "vtkDataObjectTreeIterator.h"
#include "vtkFieldData.h"
#include "vtkInformation.h"
#include "vtkMultiProcessController.h"
#include "vtkSmartPointer.h"
#include "vtkStringArray.h"
#include "vtksys/SystemTools.hxx"

namespace
{
const char* const AxisLetters[3] = { "X", "Y", "Z" };

/// "AxisTitleFor<axis>" when it is a string array with a value, else null.
vtkStringArray* AxisTitles(vtkFieldData* fieldData, int axis)
{
  if (!fieldData)
  {
    return nullptr;
  }
  const std::string name = std::string("AxisTitleFor") + AxisLetters[axis];
  auto* titles = vtkStringArray::SafeDownCast(fieldData->GetAbstractArray(name.c_str()));
  return titles && titles->GetNumberOfValues() > 0 ? titles : nullptr;
}

/// The first value of "AxisTitleFor<axis>", else null.
const std::string* AxisTitle(vtkFieldData* fieldData, int axis)
{
  vtkStringArray* titles = AxisTitles(fieldData, axis);
  // Points into the array itself, so it is valid only while the array lives and keeps its values.
  return titles ? &titles->GetValue(0) : nullptr;
}

/// The coordinate's name and unit: those the title array carries as its NAME and UNIT (the
/// reader's raw output has them, and a unit may hold blanks), else the title cut at its last
/// blank.
korva::CoordinateTitle Split(vtkStringArray* titles)
{
  vtkInformation* info = titles->GetInformation();
  if (info && info->Has(vtkKORVADocumentBaseStructure::NAME()))
  {
    // A UNIT that is absent or null becomes an empty string, since a std::string cannot be built
    // from a null pointer.
    const char* unit = info->Has(vtkKORVADocumentBaseStructure::UNIT())
      ? info->Get(vtkKORVADocumentBaseStructure::UNIT())
      : "";
    return { info->Get(vtkKORVADocumentBaseStructure::NAME()), unit ? unit : "" };
  }
  // "Sea depth m" gives the name "Sea depth" and the unit "m"; "Depth" has no blank, so it is all
  // name.
  const std::string& title = titles->GetValue(0);
  const std::size_t blank = title.rfind(' ');
  if (blank == std::string::npos)
  {
    return { title, std::string() };
  }
  return { title.substr(0, blank), title.substr(blank + 1) };
}
}

namespace korva
{
std::vector<CoordinateTitle> CoordinateTitles(vtkFieldData* fieldData)
{
  int count = 0;
  // The highest axis with a non-empty title sets the count, so gaps below it still get an entry.
  // With only a Y title "Northing m", count is 2: X is named "X" without a unit and Y becomes
  // "Northing" in "m". Without titles or field data the result is empty.
  for (int axis = 2; axis >= 0 && count == 0; --axis)
  {
    const std::string* title = AxisTitle(fieldData, axis);
    if (title && !title->empty())
    {
      count = axis + 1;
    }
  }
  std::vector<CoordinateTitle> titles(count);
  for (int i = 0; i < count; ++i)
  {
    vtkStringArray* axisTitles = AxisTitles(fieldData, i);
    if (axisTitles)
    {
      titles[i] = Split(axisTitles);
    }
    else
    {
      titles[i].Name = AxisLetters[i];
    }
  }
  return titles;
}

std::string GridName(int number)
{
  return "PGD" + std::to_string(number);
}

std::string HeavyDataFileNameFor(const std::string& fileName)
{
  // Only a dot of the file's own name starts an extension, not one of its folder.
  const std::string folder = vtksys::SystemTools::GetFilenamePath(fileName);
  // Only the last extension goes: "run.1/out.a.xmf" gives "run.1/out.a.h5".
  const std::string stem = vtksys::SystemTools::GetFilenameWithoutLastExtension(fileName);
  return (folder.empty() ? std::string() : folder + "/") + stem + ".h5";
}

bool IsWritingProcess()
{
  vtkMultiProcessController* controller = vtkMultiProcessController::GetGlobalController();
  // Without a controller the process counts as the writing one; otherwise only rank 0 does.
  return !controller || controller->GetLocalProcessId() == 0;
}

// Appends leaves depth first and skips null objects. The pointers are borrowed, so the input must
// outlive the list.
void CollectBlocks(vtkDataObject* object, std::vector<vtkDataObject*>& blocks)
{
  auto* composite = vtkCompositeDataSet::SafeDownCast(object);
  if (!composite)
  {
    if (object)
    {
      blocks.push_back(object);
    }
    return;
  }
  vtkSmartPointer<vtkCompositeDataIterator> iter;
  // NewIterator hands over a reference; TakeReference adopts it without adding another, which
  // would leak the iterator.
  iter.TakeReference(composite->NewIterator());
  if (auto* tree = vtkDataObjectTreeIterator::SafeDownCast(iter))
  {
    // The iterator stops at direct children, composite ones included, and the recursion goes
    // deeper. Descending here as well would list nested leaves twice.
    tree->VisitOnlyLeavesOff();
    tree->TraverseSubTreeOff();
  }
  iter->SkipEmptyNodesOn();
  for (iter->InitTraversal(); !iter->IsDoneWithTraversal(); iter->GoToNextItem())
  {
    CollectBlocks(iter->GetCurrentDataObject(), blocks);
  }
}

std::string WriteProblem(const std::string& fileName, const std::string& heavyDataFileName)
{
  const std::string folder = vtksys::SystemTools::GetFilenamePath(fileName);
  const std::string where = folder.empty() ? std::string(".") : folder;
  if (!vtksys::SystemTools::FileIsDirectory(where) ||
    !vtksys::SystemTools::TestFileAccess(where, vtksys::TEST_FILE_WRITE))
  {
    return "Cannot write " + fileName + ": the folder " + where +
      " does not exist or is not writable";
  }
  // A file that does not exist yet is no problem, as the folder was found writable above.
  for (const std::string& file : { fileName, heavyDataFileName })
  {
    if (vtksys::SystemTools::FileExists(file) &&
      !vtksys::SystemTools::TestFileAccess(file, vtksys::TEST_FILE_WRITE))
    {
      return "Cannot write " + file + ": the file is not writable";
    }
  }
  return std::string();
}

bool CanWrite(
  vtkAlgorithm* writer, const std::string& fileName, const std::string& heavyDataFileName)
{
  const std::string problem = WriteProblem(fileName, heavyDataFileName);
  if (!problem.empty())
  {
    vtkErrorWithObjectMacro(writer, << problem);
    return false;
  }
  return true;
}

bool HasInputAndFileName(vtkAlgorithm* writer, const char* fileName)
{
  // The input is checked first, so when both are missing only that is reported.
  if (writer->GetNumberOfInputConnections(0) < 1)
  {
    vtkErrorWithObjectMacro(writer, "No input provided!");
    return false;
  }
  if (!fileName || !*fileName)
  {
    vtkErrorWithObjectMacro(writer, "No file name set");
    return false;
  }
  return true;
}
}
