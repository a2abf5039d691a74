// Runs saved fuzz inputs (files, or every file of a folder) through the fuzz target's entry;
// a crash, a sanitizer report or a hang fails the test that runs it.
#include "KORVAFuzzInput.h"

#include "vtksys/Directory.hxx"
#include "vtksys/SystemTools.hxx"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// A path that is not a folder comes back unchecked, even if it does not exist; main then fails to
// open it and returns 1.
std::vector<std::string> InputFiles(const std::string& path)
{
  if (!vtksys::SystemTools::FileIsDirectory(path))
  {
    return { path };
  }
  std::vector<std::string> files;
  vtksys::Directory folder;
  folder.Load(path);
  for (unsigned long i = 0; i < folder.GetNumberOfFiles(); ++i)
  {
    const std::string name = folder.GetFile(i);
    const std::string full = path + "/" + name;
    // Drops "." and "..", hidden files and subfolders, so the listing does not recurse.
    if (name[0] != '.' && !vtksys::SystemTools::FileIsDirectory(full))
    {
      files.push_back(full);
    }
  }
  // Directory order depends on the file system; sorting keeps the replay order repeatable.
  std::sort(files.begin(), files.end());
  return files;
}
}

int main(int argc, char* argv[])
{
  if (argc < 2)
  {
    std::cerr << "usage: " << argv[0] << " FILE_OR_FOLDER...\n";
    return 2;
  }
  int count = 0;
  for (int a = 1; a < argc; ++a)
  {
    for (const std::string& file : InputFiles(argv[a]))
    {
      std::ifstream in(file, std::ios::binary);
      if (!in)
      {
        std::cerr << "cannot read " << file << "\n";
        return 1;
      }
      const std::string bytes(
        (std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // std::endl flushes before the run, so if the input crashes the process, the last line
      // printed names it.
      std::cout << "replaying " << file << std::endl;
      korvafuzz::ReadOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
      ++count;
    }
  }
  std::cout << "replayed " << count << " input(s)" << std::endl;
  // An empty folder leaves count at 0 and gives exit code 1, so a test that replayed nothing
  // cannot pass.
  return count > 0 ? 0 : 1;
}
