/*
 * Checks the worker that walks a folder tree, turns the "%2f", "%2F" and "%5c" marks in file names
 * into folder levels, keeps as many folder levels as the depth allows and joins the rest with
 * "%5c", moves each file and then removes the folders left empty. Each test builds a tree in a
 * temporary folder and calls RunWorker. RunWorker starts the worker on its own thread with an
 * EventRecorder as its event handler and a TamvexControl that both sides share. It then polls the
 * control until the worker reports itself gone. The tests compare the recorded events with
 * WholeRun's sequence and the final tree with ListTree. React callbacks run on the worker's thread
 * and may answer a too-long request or stop the run.
 */
#include "converter/tamvex.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/event.h>

#include "testtree.h"

namespace {

using Events = std::vector<std::pair<int, int>>; // id, integer

// Holds what one run sent. events keeps each event's id and integer in the order they arrived.
// texts keeps only the strings of path-too-long events. otherTextOrRun is set and never cleared,
// and RunWorker expects it false.
struct Recorded
{
    Events events;
    std::vector<std::string> texts; // of the too-long requests
    bool otherTextOrRun = false;    // an event with a text it should not carry, or another run
};

// The run id handed to TamvexControl. Every event must carry it as its extra long, or QueueEvent
// flags the run as foreign.
constexpr long kRunId = 7;

// Receives the worker's events as the dialog would, on the worker's thread (QueueEvent is what
// AddPendingEvent calls with a copy); `react` can answer or stop the run from there.
class EventRecorder : public wxEvtHandler
{
public:
    using React = std::function<void(int id, int number, TamvexControl& control)>;

    // The control is held by reference, so it must outlive the recorder. react may be empty, and
    // then events are only recorded.
    EventRecorder(TamvexControl& control, React react) : m_control(control), m_react(react) {}

    void QueueEvent(wxEvent* event) override
    {
        // QueueEvent hands ownership of the event to the handler, so the unique_ptr deletes it on
        // return. A non-command event fails the test and returns early without being recorded.
        const std::unique_ptr<wxCommandEvent> command(dynamic_cast<wxCommandEvent*>(event));
        ASSERT_TRUE(command);
        {
            // The lock keeps Get on the test's thread from reading while the worker appends. It is
            // released before react runs, so react calls into the control without holding it.
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_recorded.events.emplace_back(command->GetId(), command->GetInt());
            if (command->GetId() == ID_FOLDERS_PATH_TOO_LONG)
                m_recorded.texts.push_back(command->GetString().utf8_string());
            else if (!command->GetString().empty())
                m_recorded.otherTextOrRun = true;
            // This check covers every event, including too-long ones, whose text is expected.
            if (command->GetExtraLong() != kRunId)
                m_recorded.otherTextOrRun = true;
        }
        // react gets the same control the worker polls, so RequestStop or AnswerRequest made here
        // reaches the worker before it sends its next event.
        if (m_react)
            m_react(command->GetId(), command->GetInt(), m_control);
    }

    // Returns a copy taken under the lock, so the caller keeps the record after the recorder is
    // deleted.
    Recorded Get() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_recorded;
    }

private:
    TamvexControl& m_control;
    const React m_react;
    mutable std::mutex m_mutex;
    Recorded m_recorded;
};

// The default react answers each too-long request so that a waiting worker can go on, and it
// ignores every other event.
void AnswerTooLongBox(int id, int, TamvexControl& control)
{
    if (id == ID_FOLDERS_PATH_TOO_LONG)
        control.AnswerRequest();
}

// Polls every 10 ms at most 3000 times, about 30 s, and returns the last answer, so a worker that
// ends late still counts as gone.
bool WaitUntilGone(const TamvexControl& control)
{
    for (int i = 0; i < 3000 && !control.WorkerGone(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return control.WorkerGone();
}

// One whole run of the worker on its own thread; returns once the worker object is gone.
Recorded RunWorker(const std::string& root, int depth,
                   EventRecorder::React react = AnswerTooLongBox)
{
    // The test and the worker share this control, and it is still alive when the recorder is
    // deleted below.
    const auto control = std::make_shared<TamvexControl>(kRunId);
    // Kept alive past a worker that never ends, which would still point to it.
    auto* recorder = new EventRecorder(*control, react);
    // The root is converted from UTF-8 because the test's paths are byte strings.
    auto* worker = new Tamvex(recorder, wxString::FromUTF8(root), depth, control);
    // If no thread was made, the worker never ran, so both objects are freed here. The empty
    // Recorded returned then fails the caller's expectations as well.
    if (worker->Create() != wxTHREAD_NO_ERROR) {
        ADD_FAILURE() << "cannot create the worker's thread";
        delete worker;
        delete recorder;
        return {};
    }
    // After Run the test never deletes worker. It only waits for the control to report the worker
    // gone.
    worker->Run();
    // On timeout a stop is requested and a second 30 s wait follows. If the worker still lives,
    // the process aborts rather than reach the delete below while the worker points to the
    // recorder.
    if (!WaitUntilGone(*control)) {
        ADD_FAILURE() << "the worker did not end within 30 s; stopping it";
        control->RequestStop();
        if (!WaitUntilGone(*control))
            std::abort();
    }
    // The copy is taken before the recorder is deleted.
    const Recorded recorded = recorder->Get();
    delete recorder;
    // Every run, whatever the test, must carry kRunId and no stray text.
    EXPECT_FALSE(recorded.otherTextOrRun);
    return recorded;
}

// The events of a run that found, converted and moved `files` files.
Events WholeRun(int files)
{
    // Builds the events one count per file found, then the total, then one count per file
    // converted, then the end. For example, WholeRun(2) gives ENTRIES 1, ENTRIES 2, TOTAL 2,
    // CONVERT 1, CONVERT 2, CONVERTED 0.
    Events events;
    for (int i = 1; i <= files; ++i)
        events.emplace_back(ID_FOLDERS_ENTRIES_COUNT, i);
    events.emplace_back(ID_FOLDERS_TOTAL_COUNT, files);
    for (int i = 1; i <= files; ++i)
        events.emplace_back(ID_FOLDERS_CONVERT_COUNT, i);
    events.emplace_back(ID_FOLDERS_CONVERTED, 0);
    return events;
}

using Tree = std::vector<std::string>;

// One tree, run at full depth (-1), at depth 0 and at depth 2. For example, "host/a%2Fb%5cc.html"
// at depth 2 becomes "host/a/b%5cc.html": both marks split levels, "host" and "a" stay folders,
// and "b" and "c.html" join with "%5c". "host/empty/inner" holds no file, so only four files are
// counted.
TEST(TamvexRun, RebuildsTheTreeToTheDepth)
{
    const struct
    {
        int depth;
        Tree tree;
    } cases[] = {
        {-1, {".hidden/.h.txt", "host/a/b/c.html", "host/dir/sub/page.html", "top.txt"}},
        {0,
         {".hidden%5c.h.txt", "host%5ca%5cb%5cc.html", "host%5cdir%5csub%5cpage.html", "top.txt"}},
        {2, {".hidden/.h.txt", "host/a/b%5cc.html", "host/dir/sub%5cpage.html", "top.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth));
        TempFolder root;
        WriteFile(root.Path() + "/host/dir/sub/page.html", "page");
        WriteFile(root.Path() + "/host/a%2Fb%5cc.html", "escaped");
        WriteFile(root.Path() + "/top.txt");
        WriteFile(root.Path() + "/.hidden/.h.txt");
        MakeFolders(root.Path() + "/host/empty/inner");

        const Recorded run = RunWorker(root.Path(), c.depth);

        EXPECT_EQ(WholeRun(4), run.events);
        EXPECT_EQ(c.tree, ListTree(root.Path())); // empty folders gone, the root kept
        // Because ListTree sorts, index 1 of each expected list is where the escaped file ends up.
        const std::string moved = root.Path() + "/" + c.tree[1];
        EXPECT_EQ("escaped", ReadFile(moved));
    }
}

// A root holding only empty folders counts nothing, ends with a total of 0 and still sends the end
// event. A root that does not exist ends the same way.
TEST(TamvexRun, RootWithoutFilesEndsWithATotalOfZero)
{
    TempFolder tmp;
    MakeFolders(tmp.Path() + "/root/a/b");
    MakeFolders(tmp.Path() + "/root/c");
    const Events none = {{ID_FOLDERS_TOTAL_COUNT, 0}, {ID_FOLDERS_CONVERTED, 0}};

    EXPECT_EQ(none, RunWorker(tmp.Path() + "/root", -1).events);
    EXPECT_EQ(Tree{"root/"}, ListTree(tmp.Path())); // its empty folders removed, itself kept

    EXPECT_EQ(none, RunWorker(tmp.Path() + "/missing", -1).events);
}

// The trailing "/" must not change the converted paths.
TEST(TamvexRun, RootEndingInASeparatorConvertsTheSame)
{
    TempFolder root;
    WriteFile(root.Path() + "/host/a%2fb.txt");
    EXPECT_EQ(WholeRun(1), RunWorker(root.Path() + "/", -1).events);
    EXPECT_EQ(Tree{"host/a/b.txt"}, ListTree(root.Path()));
}

// The converted path is root plus "/d/" plus filler, which is exactly `length`. With a
// 20-character root and a length of 255, filler is 255 - 20 - 3 = 232.
TEST(TamvexRun, ConvertedPathOf255CharactersIsAcceptedAnd256Refused)
{
    for (const size_t length : {255, 256}) {
        SCOPED_TRACE(std::to_string(length) + " characters");
        TempFolder root;
        // root + "/" + "d/" + filler: "d%2f" becomes "d/", so the file would move into "d".
        const std::string filler(length - root.Path().size() - 3, 'n');
        const std::string name = "d%2f" + filler;
        WriteFile(root.Path() + "/" + name);
        WriteFile(root.Path() + "/z%2fz.txt");
        MakeFolders(root.Path() + "/keep/empty");

        // "z%2fz.txt" is short and stays in the run so the test can show the effect of a refusal
        // on other files.
        const Recorded run = RunWorker(root.Path(), -1);

        // At 255 both files move, and "keep/empty" is removed as an emptied folder.
        if (length == 255) {
            EXPECT_EQ(WholeRun(2), run.events);
            EXPECT_EQ((Tree{"d/" + filler, "z/z.txt"}), ListTree(root.Path()));
        } else {
            // The box first, then the end; nothing moved and no folder removed.
            const Events refused = {{ID_FOLDERS_ENTRIES_COUNT, 1},
                                    {ID_FOLDERS_ENTRIES_COUNT, 2},
                                    {ID_FOLDERS_PATH_TOO_LONG, 0},
                                    {ID_FOLDERS_CONVERTED, 0}};
            // Both files are counted, but the refusal comes before the total. No file is
            // converted, not even the short one, and the end follows the request.
            EXPECT_EQ(refused, run.events);
            // The request's text is the full path of the source file, before conversion.
            EXPECT_EQ(std::vector<std::string>{root.Path() + "/" + name}, run.texts);
            EXPECT_EQ((Tree{name, "keep/empty/", "z%2fz.txt"}), ListTree(root.Path()));
        }
    }
}

// One path of about 300 characters, split into a 200-character folder and a 100-character name.
// The react stops the run instead of answering, and the worker, which is waiting for the answer,
// must still end.
TEST(TamvexRun, StopReleasesAWorkerWaitingForTheTooLongBox)
{
    TempFolder root;
    const std::string name(300, 'n');
    MakeFolders(root.Path() + "/" + name.substr(0, 200));
    WriteFile(root.Path() + "/" + name.substr(0, 200) + "/" + name.substr(200));

    const Recorded run = RunWorker(root.Path(), -1, [](int id, int, TamvexControl& control) {
        if (id == ID_FOLDERS_PATH_TOO_LONG)
            control.RequestStop(); // never answered
    });

    const Events stopped = {{ID_FOLDERS_ENTRIES_COUNT, 1}, {ID_FOLDERS_PATH_TOO_LONG, 0}};
    EXPECT_EQ(stopped, run.events); // and no 20001 after the stop
}

// At depth 0 each "dN/f.txt" becomes "dN%5cf.txt". The stop is requested while the third convert
// count is being delivered.
TEST(TamvexRun, StopEndsTheRunBetweenTwoFiles)
{
    TempFolder root;
    for (int i = 0; i < 10; ++i)
        WriteFile(root.Path() + "/d" + std::to_string(i) + "/f.txt");

    const Recorded run = RunWorker(root.Path(), 0, [](int id, int number, TamvexControl& control) {
        if (id == ID_FOLDERS_CONVERT_COUNT && number == 3)
            control.RequestStop();
    });

    Events expected = WholeRun(10);
    // resize keeps the first 14 events of the whole run.
    expected.resize(10 + 1 + 3); // found 10, total, then 3 moves and nothing more
    EXPECT_EQ(expected, run.events);
    // Moved files carry "%5cf.txt", files left in place keep "/f.txt", and ListTree marks an empty
    // folder with a trailing "/".
    int moved = 0, unmoved = 0, emptied = 0;
    for (const std::string& entry : ListTree(root.Path())) {
        moved += entry.find("%5cf.txt") != std::string::npos;
        unmoved += entry.find("/f.txt") != std::string::npos;
        emptied += entry.back() == '/';
    }
    EXPECT_EQ(3, moved);
    EXPECT_EQ(7, unmoved);
    EXPECT_EQ(3, emptied); // no empty-folder pass after a stop
}

// Two collisions: one between two sources that convert to the same name, and one with a file that
// already exists.
TEST(TamvexRun, AMoveNeverReplacesAFileAndTheRunGoesOn)
{
    TempFolder root;
    // Both become "p%5cq.txt" at depth 0: the second in walk order finds the name taken.
    WriteFile(root.Path() + "/p/q.txt", "from the folder");
    WriteFile(root.Path() + "/p%2fq.txt", "from the name");
    // The name is taken before the run.
    WriteFile(root.Path() + "/t%5cx.txt", "already there");
    WriteFile(root.Path() + "/t/x.txt", "incoming");
    WriteFile(root.Path() + "/other/z.txt");

    // All five files still get their found and convert counts, including the two that could not
    // move.
    EXPECT_EQ(WholeRun(5), RunWorker(root.Path(), 0).events);

    // Which of "p/q.txt" and "p%2fq.txt" the walk meets first is not fixed, so either tree is
    // accepted. What is checked is that both contents survive.
    const Tree tree = ListTree(root.Path());
    const Tree folderFileMovedFirst = {"other%5cz.txt", "p%2fq.txt", "p%5cq.txt", "t%5cx.txt",
                                       "t/x.txt"};
    const Tree escapedNameMovedFirst = {"other%5cz.txt", "p%5cq.txt", "p/q.txt", "t%5cx.txt",
                                        "t/x.txt"};
    ASSERT_TRUE(tree == folderFileMovedFirst || tree == escapedNameMovedFirst)
        << testing::PrintToString(tree);
    const std::string stayed = tree == folderFileMovedFirst ? "p%2fq.txt" : "p/q.txt";
    EXPECT_EQ((std::set<std::string>{"from the folder", "from the name"}),
              (std::set<std::string>{ReadFile(root.Path() + "/p%5cq.txt"),
                                     ReadFile(root.Path() + "/" + stayed)}));
    EXPECT_EQ("already there", ReadFile(root.Path() + "/t%5cx.txt"));
    EXPECT_EQ("incoming", ReadFile(root.Path() + "/t/x.txt"));
}

// Empty, "." and ".." levels are dropped, so no file leaves the root. For example,
// "a%2f..%2f..%2fb.txt" has the levels a, .., .. and b.txt, and ends as "a/b.txt".
TEST(TamvexRun, NamesThatClimbWithDotDotStayBelowTheRoot)
{
    TempFolder tmp;
    const std::string root = tmp.Path() + "/root";
    WriteFile(root + "/sub/%2f..%2f..%2f..%2fescaped.txt");
    WriteFile(root + "/a%2f..%2f..%2fb.txt");
    WriteFile(root + "/..%2F.%2fc.txt");

    EXPECT_EQ(WholeRun(3), RunWorker(root, -1).events);
    EXPECT_EQ((Tree{"root/a/b.txt", "root/c.txt", "root/sub/escaped.txt"}), ListTree(tmp.Path()));
}

// A name whose last level is empty or ".." stays as it is. That is why the file "q%2f" and the
// folder "q" made for "q%2fa.jpg" can sit side by side.
TEST(TamvexRun, ANameEndingInALevelMarkStaysAsItIs)
{
    TempFolder root;
    for (const char* name : {"q%2f", "r%2F%5c", "s/t%5C", "x%2f..", "q%2fa.jpg", "r%2fb.jpg"})
        WriteFile(root.Path() + "/" + name, name);

    EXPECT_EQ(WholeRun(6), RunWorker(root.Path(), -1).events);

    // They name no file, so they keep their names and take no folder's place.
    const Tree expected = {"q%2f", "q/a.jpg", "r%2F%5c", "r/b.jpg", "s/t%5C", "x%2f.."};
    EXPECT_EQ(expected, ListTree(root.Path()));
    EXPECT_EQ("q%2f", ReadFile(root.Path() + "/q%2f"));
    EXPECT_EQ("q%2fa.jpg", ReadFile(root.Path() + "/q/a.jpg"));
}

// A second run at the same depth still counts and converts all four files, but leaves the tree
// exactly as the first run did.
TEST(TamvexRun, ASecondRunWithTheSameDepthChangesNothing)
{
    for (const int depth : {-1, 1, 2}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        TempFolder root;
        for (const char* name : {"a%2f.%2fb%2fc%2fd.txt", "%2fe%2f%2ff%2fg.txt",
                                 "h/..%2fi%2fj%5ck.txt", "l%2F.%2F..%2Fm.txt"})
            WriteFile(root.Path() + "/" + name);

        RunWorker(root.Path(), depth);
        const Tree once = ListTree(root.Path());
        EXPECT_EQ(WholeRun(4), RunWorker(root.Path(), depth).events);
        EXPECT_EQ(once, ListTree(root.Path()));
    }
}

// "out" links outside the root and "in/loop" links back to it. Neither is followed, so only two
// files are counted. "out%2fsneak.txt" keeps its name because its target folder is a link, and
// nothing under "outside" changes.
TEST(TamvexRun, LinksToFoldersAreNeitherEnteredNorMoved)
{
    TempFolder tmp;
    const std::string root = tmp.Path() + "/root";
    const std::string outside = tmp.Path() + "/outside";
    WriteFile(outside + "/f%2fg.txt");
    MakeFolders(outside + "/empty");
    WriteFile(root + "/in/x%2fy.txt");
    WriteFile(root + "/out%2fsneak.txt"); // its folder "out" is the link below
    ASSERT_EQ(0, symlink(outside.c_str(), (root + "/out").c_str()));
    ASSERT_EQ(0, symlink(root.c_str(), (root + "/in/loop").c_str()));

    EXPECT_EQ(WholeRun(2), RunWorker(root, -1).events);

    const Tree expected = {"outside/empty/",  "outside/f%2fg.txt",      "root/in/loop -> " + root,
                           "root/in/x/y.txt", "root/out -> " + outside, "root/out%2fsneak.txt"};
    EXPECT_EQ(expected, ListTree(tmp.Path()));
}

// Names that are not valid UTF-8 are moved with their bytes unchanged. Only the "%2f" and "%2F"
// marks turn into separators, both in files and in a folder whose name has the same bytes.
TEST(TamvexRun, NamesAreMovedByteForByte)
{
    TempFolder root;
    const std::string fe = "\xfe\xbf\xbf\xa0\xa0\xbf\x81";       // FE and continuation bytes
    WriteFile(root.Path() + "/\xe6\x97\xa5%2f\xe8\xaa\x9e.txt"); // UTF-8
    WriteFile(root.Path() + "/bad\xff%2Fname\xfe");              // not UTF-8 at all
    WriteFile(root.Path() + "/" + fe + "%2f" + fe + ".txt");
    WriteFile(root.Path() + "/" + fe + "/in%2f" + fe); // a whole folder so named
    EXPECT_EQ(WholeRun(4), RunWorker(root.Path(), -1).events);
    const Tree expected = {"bad\xff/name\xfe", "\xe6\x97\xa5/\xe8\xaa\x9e.txt", fe + "/in/" + fe,
                           fe + "/" + fe + ".txt"};
    EXPECT_EQ(expected, ListTree(root.Path()));
}

} // namespace
