#pragma once

#include <wx/string.h>

struct downloadThreadParam;
class DbAccessor;
class SiteFilter;

// Reads the sitemaps of the start URL's host, those its robots.txt names and /sitemap.xml, and
// enters their pages and pictures at level 1 as a page's links are entered (a sitemap is their
// parent); a sitemap index leads to its sitemaps. Only sitemaps on the start URL's host are
// read. A sitemap that cannot be fetched or read adds nothing. False when the store can no
// longer be written. On the crawl's driver, before the workers start; the job's connection
// and monitor are set.
bool EnterSitemapUrls(const downloadThreadParam& job, DbAccessor* db, const SiteFilter& filter,
                      const wxString& startUrl);
