/*
 * Gives a writer a temporary folder and later renames the finished files to their final names. The
 * constructor makes the folder, the caller writes to the two staged names, MoveIntoPlace does the
 * renames, and the destructor deletes the folder with its contents. An empty Folder marks a failed
 * construction, so Ready has to be checked before the staged names are used.
 */
#include "korvastagingfolder.h"

#include "vtksys/SystemTools.hxx"

#include <filesystem>
#include <random>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
/// The file's folder, "." for a bare file name.
std::string FolderOf(const std::string& fileName)
{
  const std::string folder = vtksys::SystemTools::GetFilenamePath(fileName);
  return folder.empty() ? std::string(".") : folder;
}

// Keeps only the last part of the file name: "out/a.xmf" in folder "tmp" gives "tmp/a.xmf".
std::string InFolder(const std::string& folder, const std::string& fileName)
{
  return folder + "/" + vtksys::SystemTools::GetFilenameName(fileName);
}

std::string Reason(const std::error_code& error)
{
  return error ? ": " + error.message() : std::string();
}
}

namespace korva
{
StagingFolder::StagingFolder(const std::string& fileName, const std::string& heavyDataFileName)
  : FileName(fileName)
  , HeavyDataFileName(heavyDataFileName)
{
  // Beside the target, so that moving the files into place is a rename on the same file system.
  const std::string where = FolderOf(fileName);
  const std::string stem = vtksys::SystemTools::GetFilenameName(fileName);
  std::random_device random;
  std::error_code error;
  // An existing folder makes create_directory return false without an error, so another random
  // name is tried; an actual error, such as a missing parent folder, ends the loop at once.
  for (int attempt = 0; attempt < 100 && !error; ++attempt)
  {
    std::ostringstream name;
    name << where << "/." << stem << ".writing-" << std::hex << random();
    // Only a folder this object made itself is used (and removed again).
    if (fs::create_directory(name.str(), error))
    {
      this->Folder = name.str();
      return;
    }
  }
  // After 100 names that were all taken there is no error code, and the message ends without a
  // reason.
  this->Trouble =
    "Cannot write " + fileName + ": no temporary folder can be made in " + where + Reason(error);
}

StagingFolder::~StagingFolder()
{
  if (this->Ready())
  {
    // The overload with an error code does not throw on a failed removal, which matters in a
    // destructor.
    std::error_code ignored;
    fs::remove_all(this->Folder, ignored);
  }
}

std::string StagingFolder::StagedFileName() const
{
  return InFolder(this->Folder, this->FileName);
}

std::string StagingFolder::StagedHeavyDataFileName() const
{
  return InFolder(this->Folder, this->HeavyDataFileName);
}

bool StagingFolder::MoveIntoPlace(bool withHeavyData)
{
  // Only the main file is required; missing heavy data is not a failure.
  if (!this->Ready() || !fs::exists(this->StagedFileName()))
  {
    this->Trouble = "Cannot write " + this->FileName + ": the file was not written";
    return false;
  }
  // Shared by the three renames: once one fails, the later ones are skipped.
  std::error_code error;
  // The earlier heavy data is kept aside until the new file is in place, to be put back if not.
  const std::string earlier =
    this->Folder + "/earlier-" + vtksys::SystemTools::GetFilenameName(this->HeavyDataFileName);
  const bool setAside = withHeavyData && fs::exists(this->HeavyDataFileName);
  if (setAside)
  {
    fs::rename(this->HeavyDataFileName, earlier, error);
  }
  const bool newHeavyData = !error && withHeavyData && fs::exists(this->StagedHeavyDataFileName());
  if (newHeavyData)
  {
    fs::rename(this->StagedHeavyDataFileName(), this->HeavyDataFileName, error);
  }
  if (!error)
  {
    // Comes last, so that the new main file never appears before its heavy data. The rename
    // replaces an earlier file of that name.
    fs::rename(this->StagedFileName(), this->FileName, error);
  }
  if (!error)
  {
    // Heavy data set aside is still in the folder and goes with it in the destructor.
    return true;
  }
  // Composed before the undoing, whose own errors are ignored, so the message gives the original
  // cause.
  this->Trouble = "Cannot move the written files to " + this->FileName + Reason(error);
  std::error_code ignored;
  // The staged file being gone shows that its rename took place, so the file under the final name
  // is the new one.
  if (newHeavyData && !fs::exists(this->StagedHeavyDataFileName()))
  {
    fs::remove(this->HeavyDataFileName, ignored);
  }
  // If setting aside was what failed, nothing exists here and the earlier file never left its
  // place.
  if (setAside && fs::exists(earlier))
  {
    fs::rename(earlier, this->HeavyDataFileName, ignored);
  }
  return false;
}
}
