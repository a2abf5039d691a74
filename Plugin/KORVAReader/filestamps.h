/**
 * What the files of a document looked like when it was read: their size,
 * modification time and identity on disk. A file pair rewritten while a reader
 * holds it open must not have its new heavy data read into the layout parsed
 * from the old one; comparing the stamps tells the reader to read the
 * document again first.
 */

#ifndef filestamps_h
#define filestamps_h

#include <cstdint>
#include <string>
#include <vector>

namespace korva
{
/// One file as found on disk; a file that is not there has Exists false.
struct FileStamp
{
  std::string Path;
  bool Exists = false;
  std::uint64_t Size = 0;
  std::int64_t ModifiedNanoseconds = 0;
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;

  bool SameAs(const FileStamp& other) const;
};

/// The stamp of the file at path now.
FileStamp StampOf(const std::string& path);

/// Stamps of the files a document was read from.
class FileStamps
{
public:
  /// Takes the stamp of the file at path now (a path already stamped is stamped again).
  void Add(const std::string& path);
  /// Whether a file's stamp differs now: rewritten, replaced, removed or created.
  bool AnyChanged() const;
  void Clear() { this->Stamps.clear(); }
  bool Empty() const { return this->Stamps.empty(); }

private:
  std::vector<FileStamp> Stamps;
};
}

#endif
