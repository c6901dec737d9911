// Main of the console test programs: wx is initialised as a console application (no display,
// no event loop), so strings, threads and posted events work as in tarvine-crawl.
#include <gtest/gtest.h>
#include <wx/init.h>
#include <wx/log.h>

#include <thread>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxInitializer wx;
    if (!wx.IsOk()) {
        fprintf(stderr, "wxWidgets could not be initialised\n");
        return 1;
    }
#if defined(__SANITIZE_THREAD__)
    // libwx, built without ThreadSanitizer, makes the lock of its list of per-thread records on
    // first use, by the first thread other than this one that asks for its record (every
    // wxThread does as it starts): the sanitizer cannot see that the lock was made before a
    // later thread takes it. Made by a thread joined here, before any test, the lock is seen
    // as made before every use.
    std::thread([] { wxLog::IsEnabled(); }).join();
#endif
    return RUN_ALL_TESTS();
}
