#pragma once

// Shared by the window tests: a fresh folder per test that holds the settings file, the home
// folder and the working folder, and helpers that drive the windows through their real events.

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "downloader/ui/frmmain.h"
#include "support/gui_testing.h"
#include "support/tempfolder.h"

// XDG_CONFIG_HOME=<folder>/config, HOME=<folder>/home and the working folder <folder>/work for
// the life of the object; all three are put back and the folder removed afterwards.
class UiTestFolder
{
public:
    UiTestFolder()
    {
        for (const char* sub : {"config", "home", "work"})
            wxFileName::Mkdir(Path(sub), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        Save("XDG_CONFIG_HOME", &m_oldConfig, &m_hadConfig);
        Save("HOME", &m_oldHome, &m_hadHome);
        wxSetEnv("XDG_CONFIG_HOME", Path("config"));
        wxSetEnv("HOME", Path("home"));
        m_oldCwd = wxGetCwd();
        wxSetWorkingDirectory(Path("work"));
    }

    ~UiTestFolder()
    {
        wxSetWorkingDirectory(m_oldCwd);
        Restore("XDG_CONFIG_HOME", m_oldConfig, m_hadConfig);
        Restore("HOME", m_oldHome, m_hadHome);
    }

    wxString Path(const wxString& relative) const
    {
        return wxString::FromUTF8(m_root.Path()) + "/" + relative;
    }
    wxString SettingsFile() const { return Path("config/Kestrow/TarvineDownloader.conf"); }

    // Puts the program's icon file into the working folder.
    void CopyIcon() const
    {
        wxCopyFile(TARVINE_SOURCE_DIR "/downloader/ui/res/tarvine32.ico",
                   Path("work/tarvine32.ico"));
    }

private:
    static void Save(const char* name, wxString* value, bool* had) { *had = wxGetEnv(name, value); }
    static void Restore(const char* name, const wxString& value, bool had)
    {
        if (had)
            wxSetEnv(name, value);
        else
            wxUnsetEnv(name);
    }

    testsupport::TempFolder m_root{"tarvine-ui"};
    wxString m_oldCwd;
    wxString m_oldConfig;
    wxString m_oldHome;
    bool m_hadConfig = false;
    bool m_hadHome = false;
};

// Programs that stand in for real ones in <folder>/bin: each writes the arguments it was given,
// one a line, to bin/<name>.args. PATH is put back when the object goes.
class FakePrograms
{
public:
    explicit FakePrograms(const UiTestFolder& folder) : m_bin(folder.Path("bin"))
    {
        wxFileName::Mkdir(m_bin, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxGetEnv("PATH", &m_oldPath);
    }
    ~FakePrograms() { wxSetEnv("PATH", m_oldPath); }

    // Makes bin/<name>; returns its path.
    wxString Add(const wxString& name) const
    {
        const wxString path = m_bin + "/" + name;
        const wxString out = path + ".args";
        wxFFile script(path, "w");
        script.Write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out +
                     ".part'\nmv '" + out + ".part' '" + out + "'\n");
        script.Close();
        chmod(path.fn_str(), 0755);
        return path;
    }

    // The programs of bin are found before the real ones.
    void PutFirstOnPath() const { wxSetEnv("PATH", m_bin + ":" + m_oldPath); }

    // What bin/<name> got, once it has run; the next run's arguments can be waited for then.
    wxString TakeArgumentsOf(const wxString& name) const
    {
        const wxString out = m_bin + "/" + name + ".args";
        EXPECT_TRUE(YieldUntil([&] { return wxFileExists(out); })) << name << " never ran";
        wxString text;
        wxFFile(out).ReadAll(&text);
        wxRemoveFile(out);
        return text;
    }

private:
    wxString m_bin;
    wxString m_oldPath;
};

// Expects a modal dialog of kind T; onShown looks at it (and may work its controls) and returns
// what ShowModal returns.
template <class T> class ExpectDialog : public wxExpectModalBase<T, ExpectDialog<T>>
{
public:
    explicit ExpectDialog(std::function<int(T*)> onShown) : m_onShown(std::move(onShown)) {}

protected:
    int OnInvoked(T* dialog) const override { return m_onShown(dialog); }

private:
    std::function<int(T*)> m_onShown;
};

// Handles events for a while.
inline void Pump(int milliseconds)
{
    YieldUntil([] { return false; }, std::chrono::milliseconds(milliseconds));
}

// A control of a window by its id, of the kind expected.
template <class T> T* Control(wxWindow* parent, int id)
{
    T* control = dynamic_cast<T*>(parent->FindWindow(id));
    EXPECT_NE(control, nullptr) << "no control with id " << id;
    return control;
}

inline wxString BoxText(wxWindow* parent, int id)
{
    return Control<wxTextCtrl>(parent, id)->GetValue();
}

inline void SetBoxText(wxWindow* parent, int id, const wxString& text)
{
    Control<wxTextCtrl>(parent, id)->SetValue(text);
}

// Ticks or clears a check box as a click does.
inline void SetCheck(wxWindow* parent, int id, bool checked)
{
    auto* box = Control<wxCheckBox>(parent, id);
    box->SetValue(checked);
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetInt(checked ? 1 : 0);
    event.SetEventObject(box);
    box->ProcessWindowEvent(event);
}

// Moves a spin button to position as the user's arrows do.
inline void MoveSpin(wxWindow* parent, int id, int position)
{
    auto* spin = Control<wxSpinButton>(parent, id);
    spin->SetValue(position);
    wxSpinEvent event(wxEVT_SPIN, id);
    event.SetPosition(position);
    event.SetEventObject(spin);
    spin->ProcessWindowEvent(event);
}

inline void ClickButton(wxWindow* parent, int id)
{
    Click(parent->FindWindow(id));
}

inline void ChooseMenu(wxFrame* frame, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
}

// The main window as the program makes it.
inline frmMain* NewMainWindow()
{
    auto* window = new frmMain(nullptr, ID_FRMMAIN, "frmMain");
    window->Show();
    return window;
}

// Closes the window as its close box does and waits until it is gone; false if it stayed.
inline bool CloseAndWait(frmMain* window)
{
    wxWeakRef<frmMain> ref(window);
    window->Close();
    return YieldUntil([&] { return ref.get() == nullptr; });
}
