#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <string>
#include <string_view>

// Regular expressions over Oniguruma: UTF-8, Ruby syntax, a dot also matches a line break.
// "(?i)" at the start of a pattern ignores case. Results come back as wide strings.

// Guards every use of the engine, from compile to release of its global state.
extern wxMutex s_mutexOnigRegGetMatch_all;

// The text as the engine searches it: UTF-8 up to its first NUL, with U+FFFD for a surrogate
// or a value beyond Unicode.
std::string OnigRegUtf8(const wxString& text);

// One search of text from the byte offset *position (of its UTF-8 form). On a match: replaces
// *groups with the match's groups (a group that took no part gives ""), moves *position just
// after the match and returns 0. Returns -1 when the pattern does not compile or nothing more
// matches, leaving both untouched. Takes no lock: the caller holds s_mutexOnigRegGetMatch_all.
int OnigRegMatches(wxString pattern, wxString text, wxArrayString* groups, int* position);

// Empties *out, then appends group `index` of every match, left to right without overlap, and
// returns the number of matches. A group the pattern lacks gives "". An empty match ends the
// walk after it is counted. Any thread.
int OnigRegGetMatch_all(wxString pattern, wxString text, int index, wxArrayString* out);

// What OnigRegGetMatch_all(innerPattern, group, index, ...) appends for each group
// OnigRegGetMatch_all(outerPattern, text, outerIndex, ...) finds, in order, over a text already
// in UTF-8 (valid, without NUL; OnigRegUtf8 gives it for a wide text): empties *out, then
// appends them all and returns their number. Each outer group is searched where it lies in the
// text, which is what encoding its decoded copy again would give. Any thread.
int OnigRegGetNestedMatch_allUtf8(const wxString& outerPattern, int outerIndex,
                                  const wxString& innerPattern, int index, std::string_view text,
                                  wxArrayString* out);

// Group `index` of the first match, or "" when nothing matches or there is no such group.
wxString OnigRegGetMatch(wxString pattern, wxString text, int index);

// The text between the first `start` and the nearest `end` after it, or "". Both fragments are
// pattern syntax: the caller escapes any literal brackets.
wxString places_text(wxString text, wxString start, wxString end);
