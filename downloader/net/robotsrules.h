#pragma once

#include <string>
#include <vector>

// What one host's robots.txt lets a crawler with a given product token fetch (RFC 9309).
class RobotsRules
{
public:
    static RobotsRules AllowAll() { return RobotsRules(); }
    static RobotsRules DisallowAll();

    // Reads the bytes of a robots.txt: the groups naming `productToken` (compared without case)
    // together, else the groups for "*" together, else no rule at all. Pure: no I/O.
    static RobotsRules Parse(const std::string& bytes, const std::string& productToken);

    // `pathAndQuery` as sent ("/a/b.html?x=1"). The longest matching Allow or Disallow decides,
    // Allow on a tie; no match allows. "/robots.txt" is always allowed.
    bool Allows(const std::string& pathAndQuery) const;

    // The longest pause a Crawl-delay sets, as the longest wait a user may set: a day.
    static constexpr double kMostCrawlDelay = 86400;

    // The group's Crawl-delay in seconds, at most kMostCrawlDelay; 0 when it gave none that is
    // a finite positive number.
    double CrawlDelay() const { return m_crawlDelay; }

    // The values of the file's Sitemap lines, of any group or none, in the file's order
    // without repeats (at most kMostSitemaps); the URLs as written.
    const std::vector<std::string>& Sitemaps() const { return m_sitemaps; }
    static constexpr std::size_t kMostSitemaps = 100;

private:
    struct Rule
    {
        std::string pattern; // "*" stands for any characters; a final "$" anchors the end
        bool allow = false;
    };

    std::vector<Rule> m_rules;
    double m_crawlDelay = 0;
    std::vector<std::string> m_sitemaps;
};

// True when `pattern` (with "*" and a final "$") matches the start of `path`, or all of it
// when anchored.
bool RobotsPatternMatches(const std::string& pattern, const std::string& path);
