#pragma once

#include <memory>

#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/thread.h>

#include "converter/tamvexcontrol.h"

class wxEvtHandler;

// Progress events of a conversion run: wxEVT_COMMAND_MENU_SELECTED command events with these
// ids, an empty text unless said otherwise, and the run's id as their extra long.
enum TamvexEventId {
    ID_FOLDERS_CONVERTED = 20001,     // the run has ended; 0
    ID_FOLDERS_ENTRIES_COUNT = 20002, // a file was found; the files found so far
    ID_FOLDERS_CONVERT_COUNT = 20003, // a file was handled; its 1-based place in walk order
    ID_FOLDERS_TOTAL_COUNT = 20004,   // all paths are converted; the number of files
    ID_FOLDERS_PATH_TOO_LONG = 20005, // show the too-long box for the path in the text, then
                                      // answer the run's control; 0
};

// The worker of one conversion run: rebuilds the tree below a root folder to a folder depth.
// It lists every file below the root, converts each path, moves the files one by one and then
// removes the folders left empty. A detached thread that deletes itself; it reaches the target
// only through posted events, and the control tells it to stop.
//
// The walk and the moves never pass through a symbolic link below the root (a link to a folder
// is neither entered nor moved), and a move never replaces an existing file.
class Tamvex : public wxThread
{
public:
    // `target` receives the progress events and may be null; it must stay alive until
    // control->WorkerGone(). That holds once the thread has ended, after wx has deleted this
    // object, so a program may clean wx up then.
    Tamvex(wxEvtHandler* target, wxString rootFolder, int folderDeeps,
           std::shared_ptr<TamvexControl> control);

    // Appends the files below `folder` to the found list, depth first, posting 20002 for each.
    void SearchPathW(wxString folder);
    // Converts every found path; false (after the too-long box) when one has 256 characters or
    // more, and then the converted list is incomplete.
    bool ConvertPathArray(int depth, const wxArrayString& found, wxArrayString& converted);
    wxString ConvertPath(int depth, wxString path);
    // Moves every found file to its converted path, posting 20003 for each; false when the
    // lists differ in length.
    bool RenamePathArray(const wxArrayString& found, const wxArrayString& converted);
    // Removes the folders below `folder` that hold no file at any depth; returns the number of
    // entries left in `folder`, or -1 when it cannot be listed or the run is stopped.
    int DeleteEmptyFolder(wxString folder);
    void PostEvent(int id, wxString text, int number);

protected:
    ExitCode Entry() override;
    void OnExit() override;

private:
    bool Stopping() const { return m_control->StopRequested(); }
    void AskToShowTooLong(const wxString& foundPath);

    wxEvtHandler* const m_target;
    const wxString m_rootFolder;
    const int m_folderDeeps;
    wxArrayString m_foundList;
    wxArrayString m_convertedList;
    int m_foundCount = 0;
    const std::shared_ptr<TamvexControl> m_control;
};
