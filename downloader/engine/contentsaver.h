#pragma once

#include <string>

#include <wx/string.h>
#include <wx/thread.h>

#include "downloader/engine/downloadthreadparam.h"
#include "downloader/engine/duplicatecontents.h"

class DbAccessor;

// A temporary file name reserved for one content's body until the worker is done with it. A
// file left under the name (a failed transfer) goes with it: the folder is private, and a
// leftover would only cost the next user of the name a wait while it is deleted.
class ReservedTempName
{
public:
    ReservedTempName();
    ~ReservedTempName();
    ReservedTempName(const ReservedTempName&) = delete;
    ReservedTempName& operator=(const ReservedTempName&) = delete;
    const wxString& Path() const { return m_path; }

private:
    wxString m_path;
};

// Puts a body read into memory in the file at `path`; false (errno says why) when it fails.
bool WriteBody(const wxString& path, const std::string& body);

// Puts fetched contents at their mirrored places, whole, as the job says identical contents
// are kept. Any worker thread.
namespace ContentSaver {

// Makes the folders of finalPath and puts the whole fetched `tempFile` there; with the job's
// Link or Skip, one copy of identical contents is kept (DuplicateContents). The folders are
// made under a lock that a copy or the deletion of a copied temporary file never holds.
DuplicateContents::Placement Place(DbAccessor* db, downloadThreadParam::Duplicates mode,
                                   const wxString& tempFile, const wxString& finalPath);

} // namespace ContentSaver
