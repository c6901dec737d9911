#include "converter/tamvex.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/event.h>

#include "converter/fsname.h"
#include "converter/movebelowroot.h"
#include "converter/pathconversion.h"

namespace {

// A converted path of this many characters or more is refused.
constexpr size_t kTooLongPath = 256;

enum class EntryKind { Folder, FolderLink, File };

EntryKind KindOf(const wxString& path)
{
    const std::string name = FsName(path);
    struct stat info;
    if (lstat(name.c_str(), &info) != 0)
        return EntryKind::File;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Folder;
    if (S_ISLNK(info.st_mode) && stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return EntryKind::FolderLink;
    return EntryKind::File;
}

// Calls visit(full path) for every entry of `folder` but "." and "..", in the order the system
// lists them, until visit returns false. Exactly one "/" goes between folder and name. Returns
// false when the folder cannot be listed.
template <class Visit> bool ForEachEntry(const wxString& folder, Visit visit)
{
    DIR* listing = opendir(FsName(folder).c_str());
    if (listing == nullptr)
        return false;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!visit(folder + '/' + FromFsName(name.c_str())))
            break;
    }
    closedir(listing);
    return true;
}

} // namespace

Tamvex::Tamvex(wxEvtHandler* target, wxString rootFolder, int folderDeeps,
               std::shared_ptr<TamvexControl> control)
    : wxThread(wxTHREAD_DETACHED), m_target(target), m_rootFolder(std::move(rootFolder)),
      m_folderDeeps(folderDeeps), m_control(std::move(control))
{
}

wxThread::ExitCode Tamvex::Entry()
{
    // Destroyed when the thread ends: after OnExit, after wx has deleted this object and let go
    // of its own locks, so nothing of wx runs on this thread once the run is marked gone.
    struct ThreadEndMark
    {
        std::shared_ptr<TamvexControl> control;
        ~ThreadEndMark()
        {
            if (control)
                control->MarkWorkerGone();
        }
    };
    static thread_local ThreadEndMark endMark;
    endMark.control = m_control;

    m_foundList.Clear();
    m_convertedList.Clear();
    SearchPathW(m_rootFolder);
    if (!ConvertPathArray(m_folderDeeps, m_foundList, m_convertedList))
        return nullptr;
    PostEvent(ID_FOLDERS_TOTAL_COUNT, wxEmptyString, m_foundCount);
    RenamePathArray(m_foundList, m_convertedList);
    DeleteEmptyFolder(m_rootFolder);
    return nullptr;
}

void Tamvex::OnExit()
{
    PostEvent(ID_FOLDERS_CONVERTED, wxEmptyString, 0);
}

void Tamvex::SearchPathW(wxString folder)
{
    ForEachEntry(folder, [this](const wxString& path) {
        if (Stopping())
            return false;
        switch (KindOf(path)) {
        case EntryKind::Folder:
            SearchPathW(path);
            break;
        case EntryKind::FolderLink: // never entered and never moved
            break;
        case EntryKind::File:
            m_foundList.Add(path);
            ++m_foundCount;
            PostEvent(ID_FOLDERS_ENTRIES_COUNT, wxEmptyString, m_foundCount);
            break;
        }
        return true;
    });
}

bool Tamvex::ConvertPathArray(int depth, const wxArrayString& found, wxArrayString& converted)
{
    for (const wxString& path : found) {
        const wxString convertedPath = ConvertPath(depth, path);
        if (convertedPath.length() >= kTooLongPath) {
            AskToShowTooLong(path);
            return false;
        }
        converted.Add(convertedPath);
    }
    return true;
}

wxString Tamvex::ConvertPath(int depth, wxString path)
{
    return ConvertFolderPath(m_rootFolder, depth, path);
}

bool Tamvex::RenamePathArray(const wxArrayString& found, const wxArrayString& converted)
{
    if (found.size() != converted.size())
        return false;
    const size_t rootLength = m_rootFolder.length() + 1;
    for (size_t i = 0; i < found.size(); ++i) {
        if (Stopping())
            break;
        // A move that fails (a file or a link in the way, a name already taken) leaves the
        // file where it is, and the run goes on.
        if (found[i] != converted[i])
            MoveFileBelowRoot(m_rootFolder, found[i].Mid(rootLength), converted[i].Mid(rootLength));
        PostEvent(ID_FOLDERS_CONVERT_COUNT, wxEmptyString, static_cast<int>(i + 1));
    }
    return true;
}

int Tamvex::DeleteEmptyFolder(wxString folder)
{
    int remaining = 0;
    const bool listed = ForEachEntry(folder, [this, &remaining](const wxString& path) {
        if (Stopping())
            return false;
        ++remaining;
        // A link to a folder is an entry like a file: never entered, never removed.
        if (KindOf(path) == EntryKind::Folder && DeleteEmptyFolder(path) == 0 &&
            rmdir(FsName(path).c_str()) == 0)
            --remaining;
        return true;
    });
    return listed && !Stopping() ? remaining : -1;
}

void Tamvex::PostEvent(int id, wxString text, int number)
{
    if (m_target == nullptr || Stopping())
        return;
    wxCommandEvent event(wxEVT_COMMAND_MENU_SELECTED, id);
    event.SetString(wxString(text.wc_str())); // a copy of its own, never shared with this thread
    event.SetInt(number);
    event.SetExtraLong(m_control->RunId());
    m_target->AddPendingEvent(event);
}

void Tamvex::AskToShowTooLong(const wxString& foundPath)
{
    if (m_target == nullptr)
        return;
    m_control->BeginRequest();
    PostEvent(ID_FOLDERS_PATH_TOO_LONG, foundPath, 0);
    m_control->WaitForAnswer();
}
