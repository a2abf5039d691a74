/*
 * Remembers how files looked on disk and tells later whether one of them looks different. Add
 * keeps one stamp per path, taken by StampOf. AnyChanged stamps each path afresh and compares
 * through SameAs, but leaves the stored stamps alone, so a difference is reported for as long as
 * it lasts or until the path is added again.
 */
#include "filestamps.h"

#include <algorithm>

#include <sys/stat.h>

namespace korva
{
bool FileStamp::SameAs(const FileStamp& other) const
{
  return this->Exists == other.Exists && this->Size == other.Size &&
    this->ModifiedNanoseconds == other.ModifiedNanoseconds && this->Device == other.Device &&
    this->Inode == other.Inode;
}

FileStamp StampOf(const std::string& path)
{
  FileStamp stamp;
  stamp.Path = path;
  struct stat status;
  if (::stat(path.c_str(), &status) != 0)
  {
    // A path stat cannot read keeps the defaults, so two failed lookups compare equal, while a
    // file that appears or disappears between them differs in Exists.
    return stamp;
  }
  stamp.Exists = true;
  stamp.Size = static_cast<std::uint64_t>(status.st_size);
  stamp.Device = static_cast<std::uint64_t>(status.st_dev);
  // A writer that replaces a file by renaming a new one over it changes its identity, even
  // when the size and the time (to the file system's resolution) stay the same.
  stamp.Inode = static_cast<std::uint64_t>(status.st_ino);
#if defined(__APPLE__)
  const auto& modified = status.st_mtimespec;
  stamp.ModifiedNanoseconds =
    static_cast<std::int64_t>(modified.tv_sec) * 1000000000 + modified.tv_nsec;
#elif defined(_WIN32)
  stamp.ModifiedNanoseconds = static_cast<std::int64_t>(status.st_mtime) * 1000000000;
#else
  const auto& modified = status.st_mtim;
  stamp.ModifiedNanoseconds =
    static_cast<std::int64_t>(modified.tv_sec) * 1000000000 + modified.tv_nsec;
#endif
  return stamp;
}

void FileStamps::Add(const std::string& path)
{
  auto known = std::find_if(this->Stamps.begin(), this->Stamps.end(),
    [&](const FileStamp& stamp) { return stamp.Path == path; });
  if (known != this->Stamps.end())
  {
    *known = StampOf(path);
    return;
  }
  this->Stamps.push_back(StampOf(path));
}

bool FileStamps::AnyChanged() const
{
  return std::any_of(this->Stamps.begin(), this->Stamps.end(),
    [](const FileStamp& stamp) { return !StampOf(stamp.Path).SameAs(stamp); });
}
}
