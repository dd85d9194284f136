// OutputFile.h: the file the tool writes, saved whole or not at all. One thread uses a
// TOutputFile; separate ones may be used by separate threads.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Files.h"

namespace tamblor {

/// What the opening asks before it writes anywhere: `place` is a name the path leads through (the
/// path itself, then each link's target), `file` the identity of the file already there, none
/// when the file is still to be made. It throws to refuse the output.
using TOutputPlaceCheck =
    std::function<void(const std::string& place, const std::optional<TFileIdentity>& file)>;

/// The output file. Opening it checks that the path can be written (a missing file is created
/// empty, an existing one is never cut) and that a new file can be made beside it. The save
/// writes the whole content: a regular file is replaced in one step by a new file written in
/// its folder, flushed to disk and renamed over it, with the old file's permission bits, so
/// that the path holds the old content or the new and never a part; a symbolic link is kept
/// and its target replaced. Anything else (a device, a pipe) gets the bytes written straight.
class TOutputFile {
 public:
  /// Throws EInOutError, naming the path as given and the system's reason, when the path
  /// cannot be opened for writing or its folder takes no new file; throws what `check` throws.
  /// `check` is asked about every name before a file is created there, and about an existing
  /// file once it is open, before anything is made beside it. A refused opening leaves no file
  /// it created, and removes none it did not.
  explicit TOutputFile(const std::string& path, const TOutputPlaceCheck& check = {});
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  /// The file that was opened; none for a device that has no identity (NUL on Windows).
  [[nodiscard]] const std::optional<TFileIdentity>& Identity() const noexcept { return FIdentity; }

  /// Writes `bytes` as the file's whole content, once. Throws EInOutError (the path and the
  /// system's reason); a regular file then holds what it held before and no new file is left.
  void ReplaceContent(std::string_view bytes);

 private:
  std::string FPath;    // as given, for messages
  std::string FTarget;  // the regular file replaced: the path with the links of its last name followed
  intptr_t FHandle = -1;
  bool FRegular = false;
  std::optional<TFileIdentity> FIdentity;
};

}  // namespace tamblor
