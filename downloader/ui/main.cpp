// TarvineDownloader: the window program over the crawl engine.
#include "downloader/ui/morvexapp.h"

wxIMPLEMENT_APP(MorvexApp);
