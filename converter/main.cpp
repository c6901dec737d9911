// The converter program Tamvexer: the application object does the rest.
#include "converter/tamvexerapp.h"

wxIMPLEMENT_APP(TamvexerApp);
