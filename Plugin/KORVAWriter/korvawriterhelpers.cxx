/*
 * Stateless helpers that settle what goes into a KORVA file and whether it can be written at all.
 * Coordinate titles are parsed from string arrays in the field data, and a possibly nested input
 * is flattened into the ordered list of objects that become grids. The remaining functions derive
 * the heavy-data path and run the checks made before writing: input and file name first, then the
 * process, then folder and file access. Failed checks are reported as errors on the writer passed
 * in.
 */
#include "korvawriterhelpers.h"

#include "vtkAlgorithm.h"
#include "vtkCompositeDataIterator.h"
#include "vtkCompositeDataSet.h"
#include "vtkDataObjectTreeIterator.h"
#include "vtkFieldData.h"
#include "vtkMultiProcessController.h"
#include "vtkSmartPointer.h"
#include "vtkStringArray.h"
#include "vtksys/SystemTools.hxx"

namespace
{
const char* const AxisLetters[3] = { "X", "Y", "Z" };

/// The first value of "AxisTitleFor<axis>" when it is a string array, else null.
const std::string* AxisTitle(vtkFieldData* fieldData, int axis)
{
  if (!fieldData)
  {
    return nullptr;
  }
  const std::string name = std::string("AxisTitleFor") + AxisLetters[axis];
  auto* titles = vtkStringArray::SafeDownCast(fieldData->GetAbstractArray(name.c_str()));
  if (!titles || titles->GetNumberOfValues() == 0)
  {
    return nullptr;
  }
  // Points into the array, so it stays valid only while the field data keeps that array unchanged.
  return &titles->GetValue(0);
}
}

namespace korva
{
std::vector<CoordinateTitle> CoordinateTitles(vtkFieldData* fieldData)
{
  int count = 0;
  // Searches from Z down, so gaps below the highest title still count: with only Z titled, count
  // is 3 and X and Y get entries too.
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
    const std::string* title = AxisTitle(fieldData, i);
    if (!title)
    {
      // An axis without a title array falls back to its letter and keeps an empty unit.
      titles[i].Name = AxisLetters[i];
      continue;
    }
    // The reader's titles are "name unit": the unit is what follows the last blank.
    const std::size_t blank = title->rfind(' ');
    // "Mass flow kg" gives name "Mass flow" and unit "kg"; a title without a blank is all name.
    titles[i].Name = blank == std::string::npos ? *title : title->substr(0, blank);
    titles[i].Unit = blank == std::string::npos ? std::string() : title->substr(blank + 1);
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
  const std::string stem = vtksys::SystemTools::GetFilenameWithoutLastExtension(fileName);
  // "out/run.1/case.xmf" becomes "out/run.1/case.h5", while a bare "case" becomes "case.h5"
  // without a leading slash.
  return (folder.empty() ? std::string() : folder + "/") + stem + ".h5";
}

bool IsWritingProcess()
{
  vtkMultiProcessController* controller = vtkMultiProcessController::GetGlobalController();
  // Without a controller there is just one process, so it writes.
  return !controller || controller->GetLocalProcessId() == 0;
}

void CollectBlocks(vtkDataObject* object, std::vector<vtkDataObject*>& blocks)
{
  auto* composite = vtkCompositeDataSet::SafeDownCast(object);
  if (!composite)
  {
    if (object)
    {
      // The pointers are borrowed: the input must outlive the list. A null object adds nothing.
      blocks.push_back(object);
    }
    return;
  }
  vtkSmartPointer<vtkCompositeDataIterator> iter;
  iter.TakeReference(composite->NewIterator());
  if (auto* tree = vtkDataObjectTreeIterator::SafeDownCast(iter))
  {
    // Stops the iterator at direct children, nested composites included; the recursive call below
    // then expands those in place.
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
  // A bare file name has no folder part, so the current directory is tested.
  const std::string where = folder.empty() ? std::string(".") : folder;
  if (!vtksys::SystemTools::FileIsDirectory(where) ||
    !vtksys::SystemTools::TestFileAccess(where, vtksys::TEST_FILE_WRITE))
  {
    return "Cannot write " + fileName + ": the folder " + where +
      " does not exist or is not writable";
  }
  for (const std::string& file : { fileName, heavyDataFileName })
  {
    // A file that does not exist yet is no problem, since the folder was already found writable.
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
  if (writer->GetNumberOfInputConnections(0) < 1)
  {
    vtkErrorWithObjectMacro(writer, "No input provided!");
    return false;
  }
  // Must pass before the name is turned into a std::string, which cannot be built from null.
  if (!fileName || !*fileName)
  {
    vtkErrorWithObjectMacro(writer, "No file name set");
    return false;
  }
  return true;
}
}
