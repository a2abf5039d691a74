#include "korvastagingfolder.h"

#include "vtksys/SystemTools.hxx"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

/// Writes all of `size` bytes; false (errno telling why) at the first write that fails.
bool WriteAll(int descriptor, const char* data, std::size_t size)
{
  while (size > 0)
  {
    const ssize_t written = ::write(descriptor, data, size);
    if (written < 0 && errno == EINTR)
    {
      continue;
    }
    if (written <= 0)
    {
      errno = written == 0 ? ENOSPC : errno;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

/// Closes the descriptor; false (errno telling why) when that or an earlier step failed.
bool Close(int descriptor, bool fine)
{
  const int problem = errno;
  const bool closed = ::close(descriptor) == 0;
  if (!fine)
  {
    errno = problem;
  }
  return fine && closed;
}

/// Writes `text` to `path` and waits until it is on the disk; false (errno telling why) when
/// any step fails.
bool WriteDurably(const std::string& path, const std::string& text)
{
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return descriptor >= 0 &&
    Close(descriptor, WriteAll(descriptor, text.data(), text.size()) && ::fsync(descriptor) == 0);
}

/// Waits until the file written by a library is on the disk; false (errno telling why) when
/// that fails.
bool Sync(const std::string& path)
{
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return descriptor >= 0 && Close(descriptor, ::fsync(descriptor) == 0);
}

std::string SystemReason()
{
  return std::string(": ") + std::strerror(errno);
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
  std::random_device random;
  std::error_code error;
  for (int attempt = 0; attempt < 100 && !error; ++attempt)
  {
    // A short name of its own: the target's name may already be as long as a name can be.
    std::ostringstream name;
    name << where << "/.korva-writing-" << std::hex << random();
    // Only a folder this object made itself is used (and removed again).
    if (fs::create_directory(name.str(), error))
    {
      this->Folder = name.str();
      return;
    }
  }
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

bool StagingFolder::WriteStagedFile(const std::string& text)
{
  if (!this->Ready() || !WriteDurably(this->StagedFileName(), text))
  {
    this->Trouble = "Cannot write " + this->FileName + SystemReason();
    return false;
  }
  return true;
}

bool StagingFolder::MoveIntoPlace(bool withHeavyData)
{
  if (!this->Ready() || !fs::exists(this->StagedFileName()))
  {
    this->Trouble = "Cannot write " + this->FileName + ": the file was not written";
    return false;
  }
  const bool heavyDataStaged = withHeavyData && fs::exists(this->StagedHeavyDataFileName());
  if (!Sync(this->StagedFileName()) || (heavyDataStaged && !Sync(this->StagedHeavyDataFileName())))
  {
    this->Trouble = "Cannot write " + this->FileName + SystemReason();
    return false;
  }
  std::error_code error;
  // The earlier heavy data is kept aside until the new file is in place, to be put back if not.
  const std::string earlier = this->Folder + "/earlier-heavy-data";
  const bool setAside = withHeavyData && fs::exists(this->HeavyDataFileName);
  if (setAside)
  {
    fs::rename(this->HeavyDataFileName, earlier, error);
  }
  const bool newHeavyData = !error && heavyDataStaged;
  if (newHeavyData)
  {
    fs::rename(this->StagedHeavyDataFileName(), this->HeavyDataFileName, error);
  }
  if (!error)
  {
    fs::rename(this->StagedFileName(), this->FileName, error);
  }
  if (!error)
  {
    return true;
  }
  this->Trouble = "Cannot move the written files to " + this->FileName + Reason(error);
  std::error_code ignored;
  if (newHeavyData && !fs::exists(this->StagedHeavyDataFileName()))
  {
    fs::remove(this->HeavyDataFileName, ignored);
  }
  if (setAside && fs::exists(earlier))
  {
    fs::rename(earlier, this->HeavyDataFileName, ignored);
  }
  return false;
}
}
