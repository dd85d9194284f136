// SharedReads.h: what the searches of one run read once between them when each runs on a thread
// of its own: each data folder's archives in the order the search tries them, and each archive's
// directory. Every call may be made from any thread at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "SearchedPlaces.h"
#include "ULastVerFileLocator.h"
#include "ZipArchive.h"

namespace tamblor {

/// An archive's directory as a search may use it: the archive with the entries of the searched
/// names; or none when it holds none of them; or why it could not be read.
struct TArchiveDirectory {
  std::shared_ptr<const TZipArchive> FArchive;  // empty when it holds none of the names or failed
  std::exception_ptr FFailure;                  // what opening it threw, as the search met it
};

/// How far a search reads ahead of its need.
enum class TReadAhead {
  WhenWaiting,  // while the directory it needs is read by another search, an archive it may need later
  Everything,   // each folder's every archive as soon as it is listed: a seam for the tests
};

/// The reads of `searches` searches run at once (LocateEach calls given this object, numbered
/// from 0), of `file_names` between them. A directory is read by the first search to need it;
/// a search that would wait for one that another search reads meanwhile reads an archive of the
/// folder that it may need later instead, the oldest first (the base archives, the largest). What
/// a read ahead gives is used only where a search then needs it; a read ahead that the system
/// could not give memory or a descriptor is forgotten, and read again when needed. At most
/// kHeldArchives archives are held open for a search that has yet to reach them.
class TSharedReads {
 public:
  static constexpr std::size_t kHeldArchives = 2;

  TSharedReads(std::vector<std::string> file_names, std::size_t searches,
               TReadAhead read_ahead = TReadAhead::WhenWaiting);
  ~TSharedReads();
  TSharedReads(const TSharedReads&) = delete;
  TSharedReads& operator=(const TSharedReads&) = delete;

  // --- For the searches (LocateEach) ---

  /// The archives of the data folder `dir`, the `folder`th that the searches read, as
  /// SortedArchives gives them from `listings`: the first search to ask lists and sorts them, and
  /// what that throws, it throws to each search that asks. Search `search` opens nothing of an
  /// earlier folder from now on.
  [[nodiscard]] const std::vector<TArchiveFile>& Archives(std::size_t search, std::size_t folder,
                                                          TFolderListings& listings, const std::string& dir);
  /// The directory of the `index`th of the folder's Archives (once Archives has given them),
  /// read once for every search that opens it, as the search reads it (ReadStep "cannot read
  /// <path>"); it waits only while another search reads it and nothing else is to be read ahead.
  [[nodiscard]] TArchiveDirectory Open(std::size_t folder, std::size_t index);
  /// Search `search` is done with the `index`th archive of the folder: it tried it, or passed it
  /// over. It opens none tried before it again, nor any of an earlier folder.
  void Passed(std::size_t search, std::size_t folder, std::size_t index);
  /// Search `search` opens nothing more.
  void Finished(std::size_t search) noexcept;

  /// The entries' names the directories keep: those of every search, with '/' separators.
  [[nodiscard]] const std::vector<std::string>& EntryNames() const noexcept { return FEntryNames; }

 private:
  struct TFolder;
  struct TSlot;
  // A search's place: the first folder and try position that it may still open.
  struct TCursor {
    std::size_t FFolder = 0;
    std::size_t FPosition = 0;
    bool FFinished = false;
  };

  TFolder& FolderLocked(std::size_t folder);
  [[nodiscard]] bool AnySearchMayOpen(std::size_t folder, std::size_t position) const noexcept;
  [[nodiscard]] std::size_t HeldLocked() const noexcept;
  void ReleasePassedLocked() noexcept;
  // Reads the slot at `position` of `folder` ahead of any need; called and returns locked.
  void ReadAheadLocked(std::unique_lock<std::mutex>& lock, std::size_t folder, std::size_t position);
  // A read-ahead candidate of `folder` past `after`: the last one in the try order unread.
  [[nodiscard]] std::size_t AheadCandidateLocked(std::size_t folder, std::size_t after) const noexcept;

  std::vector<std::string> FEntryNames;
  TReadAhead FReadAhead;
  std::mutex FMutex;
  std::condition_variable FChanged;  // a slot or a folder's list came to an end of its read
  std::vector<std::unique_ptr<TFolder>> FFolders;
  std::vector<TCursor> FCursors;
};

}  // namespace tamblor
