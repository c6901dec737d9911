// The built program as a user runs it on an X display: its windows found, measured and closed
// through the X server, as a window manager would.
#include "support/gui_testing.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../testtree.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

const std::string kProgram = TARVINE_BINARY_DIR "/converter/Tamvexer";

// Polls `done` until it holds or `timeout` runs out: the program is another process, with no
// event of ours to wait for.
template <class Done> bool PollUntil(Done done, std::chrono::seconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Tamvexer started on a root folder, with a home and a settings folder of its own.
class TamvexerProgram
{
public:
    // `lang`: the user's language (LANG, with the other language variables cleared).
    TamvexerProgram(const std::string& home, const std::string& root, const std::string& lang = "C")
    {
        std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                        "NO_AT_BRIDGE=1", "GDK_GL=disable", "LANG=" + lang};
        const std::string replaced[] = {
            "HOME=", "XDG_CONFIG_HOME=", "LANG=", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE="};
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text = *variable;
            const std::string name = text.substr(0, text.find('=') + 1);
            if (std::find(std::begin(replaced), std::end(replaced), name) == std::end(replaced))
                env.push_back(text);
        }
        std::vector<char*> envp;
        for (std::string& text : env)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        std::string program = kProgram;
        std::string argument = root;
        char* argv[] = {program.data(), argument.data(), nullptr};
        EXPECT_EQ(0, posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv, envp.data()));
    }
    TamvexerProgram(const TamvexerProgram&) = delete;
    TamvexerProgram& operator=(const TamvexerProgram&) = delete;
    ~TamvexerProgram()
    {
        if (m_status == kRunning) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // The exit status once it has ended within `timeout`, or kRunning.
    int WaitForExit(std::chrono::seconds timeout)
    {
        PollUntil(
            [this] {
                int status = 0;
                if (waitpid(m_pid, &status, WNOHANG) != m_pid)
                    return false;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            },
            timeout);
        return m_status;
    }

    static constexpr int kRunning = -1;

private:
    pid_t m_pid = -1;
    int m_status = kRunning;
};

// The X display the test runs on, seen as a window manager sees it.
class Screen
{
public:
    // A window can go between two requests about it; the error that brings is no failure
    // (Xlib's default handler would end the test program).
    Screen()
        : m_display(XOpenDisplay(nullptr)),
          m_previousHandler(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }))
    {
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    ~Screen()
    {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
        XSetErrorHandler(m_previousHandler);
    }

    bool IsOpen() const { return m_display != nullptr; }
    int Width() const { return DisplayWidth(m_display, DefaultScreen(m_display)); }

    // The first shown top-level window that `matches`, or None.
    template <class Matches> Window FindShown(Matches matches) const
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children,
                       &count) == 0)
            return None;
        Window found = None;
        for (unsigned int i = 0; i < count && found == None; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(m_display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable && matches(children[i]))
                found = children[i];
        }
        if (children != nullptr)
            XFree(children);
        return found;
    }

    std::string Title(Window window) const
    {
        char* name = nullptr;
        std::string title;
        if (XFetchName(m_display, window, &name) != 0 && name != nullptr)
            title = name;
        if (name != nullptr)
            XFree(name);
        return title;
    }

    Window WaitFor(const std::string& title) const
    {
        return WaitForShown([&](Window window) { return Title(window) == title; });
    }

    // A message box that `owner` shows, other than `shownBefore` (a box without a title too).
    Window WaitForBoxOf(Window owner, Window shownBefore = None) const
    {
        return WaitForShown([&](Window window) {
            Window transientFor = None;
            return window != shownBefore &&
                   XGetTransientForHint(m_display, window, &transientFor) != 0 &&
                   transientFor == owner;
        });
    }

    // Left edge and width.
    std::pair<int, int> Span(Window window) const
    {
        XWindowAttributes attributes = {};
        XGetWindowAttributes(m_display, window, &attributes);
        return {attributes.x, attributes.width};
    }

    // What a window manager sends when the user clicks the window's close box.
    void Close(Window window) const
    {
        XEvent event = {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XFlush(m_display);
    }

private:
    template <class Matches> Window WaitForShown(Matches matches) const
    {
        Window window = None;
        PollUntil([&] { return (window = FindShown(matches)) != None; }, 60s);
        return window;
    }

    Display* const m_display;
    const XErrorHandler m_previousHandler;
};

// Keys typed into a window, through xdotool as a user's keyboard would.
bool TypeKeys(Window window, const std::vector<std::string>& keys)
{
    std::vector<std::string> args = {"xdotool", "windowfocus", "--sync", std::to_string(window),
                                     "key",     "--delay",     "100"};
    args.insert(args.end(), keys.begin(), keys.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class TamvexerProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_screen.IsOpen()) << "no X display";
        MakeFolders(Home() + "/config/Kestrow");
    }

    std::string Home() const { return m_tmp.Path() + "/home"; }
    void StoreDepth(int depth) const
    {
        WriteFile(Home() + "/config/Kestrow/Tamvexer.conf",
                  "[General]\nFolderDeeps=" + std::to_string(depth) + "\n");
    }

    TempFolder m_tmp;
    Screen m_screen;
};

TEST_F(TamvexerProgramTest, ClosingTheWindowEndsTheProgramWithStatusZero)
{
    const std::string root = m_tmp.Path() + "/root";
    MakeFolders(root);
    TamvexerProgram program(Home(), root);
    const Window dialog = m_screen.WaitFor("Tamvexer");
    ASSERT_NE(None, dialog) << "the window never showed";

    m_screen.Close(dialog);

    EXPECT_EQ(0, program.WaitForExit(60s));
    // Closed the normal way: the settings were saved on the way out.
    EXPECT_NE(std::string::npos,
              ReadFile(Home() + "/config/Kestrow/Tamvexer.conf").find("RootFolder=" + root));
}

TEST_F(TamvexerProgramTest, TheTitleIsEnglishWhateverTheLanguage)
{
    const std::string root = m_tmp.Path() + "/root";
    MakeFolders(root);
    for (const char* lang : {"C", "ja_JP.UTF-8"}) {
        SCOPED_TRACE(lang);
        TamvexerProgram program(Home(), root, lang);
        const Window dialog = m_screen.WaitFor("Tamvexer");
        ASSERT_NE(None, dialog) << "no window titled Tamvexer";
        m_screen.Close(dialog);
        EXPECT_EQ(0, program.WaitForExit(60s));
    }
}

TEST_F(TamvexerProgramTest, TheTooLongBoxFitsTheScreenForALongName)
{
    const std::string root = m_tmp.Path() + "/root";
    const std::string file = root + "/" + std::string(250, 'n'); // as long as a name may be
    WriteFile(file);
    StoreDepth(-1);
    TamvexerProgram program(Home(), root);
    const Window dialog = m_screen.WaitFor("Tamvexer");
    ASSERT_NE(None, dialog) << "the window never showed";

    // From the root folder field to Start: "...", "Open", the depth field, its spin button.
    ASSERT_TRUE(TypeKeys(dialog, {"Tab", "Tab", "Tab", "Tab", "Tab", "space"}));
    const Window box = m_screen.WaitForBoxOf(dialog);
    ASSERT_NE(None, box) << "no too-long box";
    EXPECT_EQ("Error", m_screen.Title(box));
    const auto [left, width] = m_screen.Span(box);
    EXPECT_GE(left, 0);
    EXPECT_LE(left + width, m_screen.Width());

    m_screen.Close(box);
    const Window complete = m_screen.WaitForBoxOf(dialog, box);
    ASSERT_NE(None, complete) << "no completion box";
    m_screen.Close(complete);
    EXPECT_TRUE(PollUntil(
        [&] { return m_screen.FindShown([&](Window w) { return w == complete; }) == None; }, 30s));
    m_screen.Close(dialog);
    EXPECT_EQ(0, program.WaitForExit(60s));
    EXPECT_EQ("x", ReadFile(file)); // not moved
}

} // namespace
