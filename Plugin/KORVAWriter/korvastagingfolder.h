/**
 * A fresh folder beside a file about to be written, in which the file and its heavy-data file
 * are written under their final names (so that the file names its heavy data as it will be
 * found beside it) and from which both are moved into place once they are complete and on the
 * disk (a crash after the move cannot leave a file whose content was still cached). An earlier
 * pair is therefore only replaced by a complete new one: a write that fails leaves it as it was.
 * The folder and whatever is still in it are removed with the object.
 */

#ifndef korvastagingfolder_h
#define korvastagingfolder_h

#include <string>

namespace korva
{
class StagingFolder
{
public:
  /// Makes the folder beside `fileName`, whose heavy data goes to `heavyDataFileName` (beside
  /// it too). Ready() tells whether that worked.
  StagingFolder(const std::string& fileName, const std::string& heavyDataFileName);
  ~StagingFolder();
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  bool Ready() const { return !this->Folder.empty(); }
  /// Why the folder could not be made or the files not moved into place.
  const std::string& Problem() const { return this->Trouble; }

  const std::string& Path() const { return this->Folder; }
  /// Where the file and its heavy-data file are written before they are moved.
  std::string StagedFileName() const;
  std::string StagedHeavyDataFileName() const;

  /// Writes `text` as the staged file, down to the disk. False (with a Problem) when any
  /// part of it could not be written: a full disk, for one.
  bool WriteStagedFile(const std::string& text);

  /// Moves the written file into place, once it and its heavy data are on the disk. With
  /// `withHeavyData`, the heavy-data file belongs to the new pair: the one written replaces the
  /// earlier one, or the earlier one goes when none was written; without, an earlier heavy-data
  /// file is left alone. False (with a Problem) when the files could not be moved; the earlier pair
  /// is then put back.
  bool MoveIntoPlace(bool withHeavyData);

private:
  std::string FileName;
  std::string HeavyDataFileName;
  std::string Folder;
  std::string Trouble;
};
}

#endif
