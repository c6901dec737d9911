// Main of the console test programs: wx is initialised as a console application (no display,
// no event loop), so strings, threads and posted events work as in tarvine-crawl.
#include <gtest/gtest.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxInitializer wx;
    if (!wx.IsOk()) {
        fprintf(stderr, "wxWidgets could not be initialised\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
