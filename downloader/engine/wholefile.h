#pragma once

#include <cstddef>
#include <cstdint>

#include <wx/string.h>

// Puts a copy of `source` at `target` whole or not at all. The bytes go into a hidden side file
// in target's folder, created exclusively, which is then renamed over target (replacing a file
// that may be there). On any failure the side file is removed and target is left as it was, so
// an interrupted copy or a full disk never leaves a truncated file at target. Returns the number
// of bytes copied, or -1 on failure. The folder of target must exist.
std::int64_t CopyFileWhole(const wxString& source, const wxString& target);

// Puts `source` itself at `target` when both lie on one file system (an atomic rename, which
// replaces a file that may be there), else a whole copy as CopyFileWhole makes it, after which
// the source is deleted (tried `removeAttempts` times, 10 ms apart). Returns the bytes put in
// place, or -1 on failure; target is then left as it was and the source stays.
std::int64_t MoveFileWhole(const wxString& source, const wxString& target, int removeAttempts);

// Deletes `path`, retrying every 10 ms while the deletion fails, at most `attempts` times. True
// when the file is gone (also when it was not there).
bool RemoveFileRetrying(const wxString& path, int attempts);

// Removes below `root` the side files that copies of processes no longer running left (a
// killed crawl's); those of running processes stay.
void RemoveLeftSideFiles(const wxString& root);

// Now by the clock that stamps files' change times (nanoseconds since the epoch): a file
// renamed after this call has a change time of at least the value returned.
std::int64_t FileStampNow();
// The size of the regular file `path` when it was changed (written, renamed) at or after
// `stamp` (FileStampNow); -1 otherwise or when there is none.
std::int64_t SizeIfChangedSince(const wxString& path, std::int64_t stamp);

// Writes all `size` bytes to `fd`, going on after short writes and interruptions. False on an
// error (errno says which).
bool WriteAll(int fd, const char* data, std::size_t size);

// Creates `folder` and every missing folder above it (mode 0777 before the umask). True when
// the folder exists afterwards.
bool MakeFolders(const wxString& folder);
