#pragma once

#include <optional>
#include <string_view>

#include <wx/string.h>

#include "downloader/engine/pagelinks.h"
#include "downloader/engine/skipreason.h"

class DbAccessor;
class SiteFilter;

// Whether a link found in a page, a style sheet or a sitemap is entered into the crawl, and
// else the reason of its outcome; none for a link that names nothing or is a data: URI.
struct LinkVerdict
{
    bool follow;
    std::optional<SkipReason> leftOut;
};

// A link of another scheme (mailto:, javascript:) is never entered; nor is a link with a
// fragment, not even without its fragment, nor one the site rule leaves out. *url holds a
// link that is followed.
LinkVerdict JudgeLink(const SiteFilter& filter, std::string_view link, wxString* url);

bool HasLinkToFollow(const SiteFilter& filter, const PageLinks& links);

struct EnteredLinks
{
    bool any;    // a link was entered
    bool stored; // the store took them (else it can no longer be written)
};

// Enters the links that are followed at `level`, `parent` being where they were found, and
// with `leftOutRecorded` an outcome for each of the others, once, last link first.
EnteredLinks EnterLinks(DbAccessor* db, const SiteFilter& filter, bool leftOutRecorded,
                        const wxString& parent, int level, const PageLinks& links);
