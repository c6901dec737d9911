#pragma once

#include <functional>
#include <string>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "downloader/engine/urlglob.h"

// The top-page URL as the pattern expander reads it: 7-bit text of the whole URL, in which every
// character above 127 is written as its UTF-8 bytes, each as "%" and two upper-case hex digits.
std::string EncodeTopPageURL(const wxString& topPageURL);

// Appends the start URLs that the top-page URL stands for (one URL when it holds no set or
// range), each byte of an expanded URL becoming the character of the same code. A malformed
// or too large pattern appends nothing and returns false. `stopAsked` (may be empty) is asked
// now and then while a large pattern is expanded: when it answers true, the expansion ends
// there, with the URLs so far.
bool ExpandTopPageURL(const wxString& topPageURL, wxArrayString* urls,
                      const std::function<bool()>& stopAsked = {});

// False when the top-page URL is a pattern the crawl would refuse (malformed or too large);
// then *error says why, its column counting the characters of topPageURL from 1. Expands
// nothing, so it is quick for any pattern.
bool CheckTopPageURL(const wxString& topPageURL, GlobError* error);
