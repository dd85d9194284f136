/*
 * Lets several searches on separate threads share each data folder's sorted archive list and the
 * directories read from its archives. For a folder, Archives must come first, since Open and
 * Passed look up what it stored. One mutex guards folders, slots and cursors, but it is released
 * during listing and reading; the states Sorting and Reading claim that work meanwhile, and a
 * notification sends waiters back to check the state again. Passed and Finished move a search's
 * cursor on, and a directory that no cursor can still reach is dropped, which makes room under
 * kHeldArchives.
 */
#include "SharedReads.h"

#include <algorithm>
#include <utility>

#include "SearchSteps.h"

namespace tamblor {

// One archive's directory, going from Unread to Reading to Read. It returns to Unread when it is
// released, when there was no room to keep it, or when a read ahead ran short of means. Only the
// thread that set Reading may write the slot until it sets another state.
struct TSharedReads::TSlot {
  enum class TState { Unread, Reading, Read };
  TState FState = TState::Unread;
  bool FAhead = false;  // read ahead of any search's need
  TArchiveDirectory FDirectory;
};

struct TSharedReads::TFolder {
  enum class TState { Unsorted, Sorting, Sorted };
  TState FState = TState::Unsorted;
  std::vector<TArchiveFile> FArchives;
  std::exception_ptr FFailure;           // what listing and sorting them threw
  std::vector<std::size_t> FPositionOf;  // an archive's index in FArchives -> its try position
  std::vector<std::size_t> FIndexAt;     // try position -> index in FArchives
  std::vector<TSlot> FSlots;             // by try position
};

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The archive as a search keeps it: none when it keeps no entry, so that its file is closed at once.
std::shared_ptr<const TZipArchive> Kept(TZipArchive archive) {
  if (archive.EntryCount() == 0) return nullptr;
  return std::make_shared<const TZipArchive>(std::move(archive));
}

// What a directory read gives a search: what `open` gives, or its failure.
template <typename TOpen>
TArchiveDirectory ReadDirectory(TOpen open) noexcept {
  TArchiveDirectory directory;
  try {
    directory.FArchive = open();
  } catch (...) {
    directory.FFailure = std::current_exception();
  }
  return directory;
}

// Whether a read ahead failed for want of the system's means: then it is forgotten, and the
// search's own read meets the system as the one search would.
bool ShortOfMeans(const std::exception_ptr& failure) noexcept {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return IsSystemFailure(error);
  } catch (...) {
    return true;
  }
}

}  // namespace

TSharedReads::TSharedReads(std::vector<std::string> file_names, std::size_t searches, TReadAhead read_ahead)
    : FEntryNames(std::move(file_names)), FReadAhead(read_ahead), FCursors(searches) {
  for (std::string& name : FEntryNames) std::replace(name.begin(), name.end(), '\\', '/');
}

// Defined here because TFolder is incomplete in the header, and destroying the folders needs the
// whole type.
TSharedReads::~TSharedReads() = default;

// Folders are held by pointer, so a reference given out here stays good when another thread makes
// the vector grow.
TSharedReads::TFolder& TSharedReads::FolderLocked(std::size_t folder) {
  while (FFolders.size() <= folder) FFolders.push_back(std::make_unique<TFolder>());
  return *FFolders[folder];
}

const std::vector<TArchiveFile>& TSharedReads::Archives(std::size_t search, std::size_t folder,
                                                        TFolderListings& listings, const std::string& dir) {
  std::unique_lock<std::mutex> lock(FMutex);
  TFolder& list = FolderLocked(folder);
  TCursor& cursor = FCursors.at(search);
  if (cursor.FFolder < folder) cursor = {.FFolder = folder, .FPosition = 0, .FFinished = false};
  while (list.FState == TFolder::TState::Sorting) FChanged.wait(lock);
  if (list.FState == TFolder::TState::Unsorted) {
    list.FState = TFolder::TState::Sorting;
    lock.unlock();
    std::vector<TArchiveFile> archives;
    std::vector<std::size_t> position_of, index_at;
    std::vector<TSlot> slots;
    std::exception_ptr failure;
    try {
      archives = SortedArchives(listings, dir);
      // A dry run of the search's own walk: answering false to each archive ends no run early, so
      // every archive is visited and its index noted in try order.
      TryRunsBackwards(
          archives, [] {},
          [&](const TArchiveFile& archive) {
            index_at.push_back(static_cast<std::size_t>(&archive - archives.data()));
            return false;
          },
          [](const TArchiveFile&) {});
      position_of.resize(archives.size());
      // Inverts the order: with index_at {2, 0, 1}, archive 2 is tried first, and position_of
      // becomes {1, 2, 0}.
      for (std::size_t p = 0; p < index_at.size(); ++p) position_of[index_at[p]] = p;
      slots.resize(archives.size());
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    list.FArchives = std::move(archives);
    list.FPositionOf = std::move(position_of);
    list.FIndexAt = std::move(index_at);
    list.FSlots = std::move(slots);
    list.FFailure = failure;
    list.FState = TFolder::TState::Sorted;
    FChanged.notify_all();
    if (FReadAhead == TReadAhead::Everything && !failure) {
      for (std::size_t p = list.FSlots.size(); p-- > 0;) {
        // Checked afresh for each slot, because ReadAheadLocked releases the lock and other
        // searches may have claimed or filled slots since.
        if (list.FSlots[p].FState == TSlot::TState::Unread && HeldLocked() < kHeldArchives)
          ReadAheadLocked(lock, folder, p);
      }
    }
  }
  // A failed folder is Sorted too, so it is not listed again: later callers come straight here and
  // get the same failure.
  if (list.FFailure) std::rethrow_exception(list.FFailure);
  return list.FArchives;
}

TArchiveDirectory TSharedReads::Open(std::size_t folder, std::size_t index) {
  std::unique_lock<std::mutex> lock(FMutex);
  // This reference, and those to the slot and the path, outlive the unlocking below: a folder's
  // vectors are not resized or replaced once it is Sorted.
  TFolder& list = *FFolders.at(folder);
  const std::size_t position = list.FPositionOf.at(index);
  TSlot& slot = list.FSlots[position];
  // After a wait or a read ahead the slot may be Read, still Reading, or Unread again because its
  // reader could not keep it; in the last case this search reads it itself.
  for (;;) {
    if (slot.FState == TSlot::TState::Read) return slot.FDirectory;
    if (slot.FState == TSlot::TState::Unread) break;
    // Another search reads it: rather than wait, read one this search may need later.
    const std::size_t ahead = AheadCandidateLocked(folder, position);
    if (FReadAhead == TReadAhead::WhenWaiting && ahead != kNone && HeldLocked() < kHeldArchives) {
      ReadAheadLocked(lock, folder, ahead);
    } else {
      FChanged.wait(lock);
    }
  }
  slot.FState = TSlot::TState::Reading;
  slot.FAhead = false;
  const std::string& path = list.FArchives[index].FPath;
  const std::vector<std::string>& names = FEntryNames;
  lock.unlock();
  // The message is put together inside the lambda, so running out of memory there is also caught
  // as a failure.
  TArchiveDirectory directory = ReadDirectory(
      [&] { return ReadStep("cannot read " + path, [&] { return Kept(TZipArchive::Open(path, names)); }); });
  lock.lock();
  // A failure or an empty result holds no file open and is stored regardless. An archive is stored
  // only if there is room: with two already held, a third goes to this caller alone. This slot,
  // Reading with FAhead false, does not count itself.
  const bool keep = !directory.FArchive || HeldLocked() < kHeldArchives;
  if (keep) {
    slot.FDirectory = directory;
    slot.FState = TSlot::TState::Read;
  } else {
    slot.FState = TSlot::TState::Unread;  // read again by a search that needs it after this one
  }
  FChanged.notify_all();
  return directory;
}

void TSharedReads::ReadAheadLocked(std::unique_lock<std::mutex>& lock, std::size_t folder,
                                   std::size_t position) {
  TFolder& list = *FFolders[folder];
  TSlot& slot = list.FSlots[position];
  slot.FState = TSlot::TState::Reading;
  // Reserves a held place before the lock is released: with one archive held and one being read
  // ahead, HeldLocked gives 2 and no other thread starts a further read ahead.
  slot.FAhead = true;
  const std::string& path = list.FArchives[list.FIndexAt[position]].FPath;
  lock.unlock();
  TArchiveDirectory directory = ReadDirectory([&] { return Kept(TZipArchive::Open(path, FEntryNames)); });
  lock.lock();
  slot.FAhead = false;
  if (directory.FFailure && ShortOfMeans(directory.FFailure)) {
    slot.FState = TSlot::TState::Unread;
  } else {
    slot.FDirectory = std::move(directory);
    slot.FState = TSlot::TState::Read;
  }
  FChanged.notify_all();
}

void TSharedReads::Passed(std::size_t search, std::size_t folder, std::size_t index) {
  const std::lock_guard<std::mutex> lock(FMutex);
  TCursor& cursor = FCursors.at(search);
  // The cursor names the first position still open to the search, hence one past: after position 3
  // is passed it stands at 4.
  const std::size_t position = FFolders.at(folder)->FPositionOf.at(index) + 1;
  // The cursor only moves forward, by folder and then by position, so a repeated or late call
  // changes nothing.
  if (cursor.FFolder < folder || (cursor.FFolder == folder && cursor.FPosition < position)) {
    cursor.FFolder = folder;
    cursor.FPosition = position;
  }
  ReleasePassedLocked();
}

// Called from a destructor in LocateEach, so nothing may be thrown from here.
void TSharedReads::Finished(std::size_t search) noexcept {
  try {
    const std::lock_guard<std::mutex> lock(FMutex);
    FCursors.at(search).FFinished = true;
    ReleasePassedLocked();
  } catch (...) {
    // No lock to be had: what is held goes with this object.
  }
}

// A cursor at folder 1, position 3 may still open folder 1 from position 3 on and all of folder 2,
// but nothing of folder 0. The caller holds the lock.
bool TSharedReads::AnySearchMayOpen(std::size_t folder, std::size_t position) const noexcept {
  return std::any_of(FCursors.begin(), FCursors.end(), [&](const TCursor& cursor) {
    return !cursor.FFinished &&
           (cursor.FFolder < folder || (cursor.FFolder == folder && cursor.FPosition <= position));
  });
}

std::size_t TSharedReads::HeldLocked() const noexcept {
  std::size_t held = 0;
  for (const std::unique_ptr<TFolder>& list : FFolders) {
    for (const TSlot& slot : list->FSlots) {
      // A directory that a search reads for its own immediate need is not counted while it is
      // being read.
      held += (slot.FState == TSlot::TState::Read && slot.FDirectory.FArchive) ||
              (slot.FState == TSlot::TState::Reading && slot.FAhead);
    }
  }
  return held;
}

void TSharedReads::ReleasePassedLocked() noexcept {
  for (std::size_t f = 0; f < FFolders.size(); ++f) {
    for (std::size_t p = 0; p < FFolders[f]->FSlots.size(); ++p) {
      TSlot& slot = FFolders[f]->FSlots[p];
      // A slot in Reading is left alone, as its reader will still write to it. Clearing drops only
      // the shared pointer kept here; a search that got a copy from Open keeps its archive alive.
      if (slot.FState == TSlot::TState::Read && !AnySearchMayOpen(f, p)) {
        slot.FDirectory = {};
        slot.FState = TSlot::TState::Unread;
      }
    }
  }
}

std::size_t TSharedReads::AheadCandidateLocked(std::size_t folder, std::size_t after) const noexcept {
  const TFolder& list = *FFolders[folder];
  // Runs from the last position down to after + 1: with 5 slots and after = 2 it looks at 4, then
  // 3.
  for (std::size_t p = list.FSlots.size(); p-- > after + 1;) {
    if (list.FSlots[p].FState == TSlot::TState::Unread && AnySearchMayOpen(folder, p)) return p;
  }
  return kNone;
}

}  // namespace tamblor
