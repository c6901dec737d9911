#pragma once

#include <string>

#include <wx/string.h>

#include "downloader/cli/crawloptions.h"

// tarvine-crawl's options, one row each, from which the parser reads them and --help lists
// them: adding an option is adding its row.

enum class OptionResult { Ok, Unknown, BadValue, Help, Version, Conflict };

// One option of the command line: how it is written, what it does, and its lines in --help.
// The values of the options for meeting real servers are checked as a whole once every
// option is read (ConnectionSettings::Check).
struct CrawlOption
{
    const char* shortName; // "-d"; nullptr: none
    const char* longName;  // "--dir"
    const char* value;     // the value's name in --help ("DIR"); nullptr: a flag, which takes none
    OptionResult (*apply)(const std::string& value, CrawlOptions* options); // a flag is given ""
    // The description in --help, one line for each '\n'; nullptr: the option is the opposite
    // of the one before and shares its line ("--images | --no-images").
    const char* help;
    bool secretValue = false; // left out of error messages: a header may carry a token
};

// The option written `name` ("-d" or "--dir"), or nullptr.
const CrawlOption* FindCrawlOption(const std::string& name);

// The lines of --help that list the options, in the table's order.
std::string CrawlOptionsHelp();

// Command-line text is UTF-8; anything else is refused (false) rather than guessed.
bool CommandLineText(const std::string& bytes, wxString* text);
