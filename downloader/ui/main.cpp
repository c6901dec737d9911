// TarvineDownloader: the window program over the crawl engine.
#include "downloader/ui/morvexapp.h"
#include "downloader/util/mallocconf.h"

wxIMPLEMENT_APP(MorvexApp);
