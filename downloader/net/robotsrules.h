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

private:
    struct Rule
    {
        std::string pattern; // "*" stands for any characters; a final "$" anchors the end
        bool allow = false;
    };

    std::vector<Rule> m_rules;
    double m_crawlDelay = 0;
};

// The "field: value" lines of a robots.txt as every reader of it takes them: at most the first
// 500 KiB, a UTF-8 byte order mark dropped, each line cut at its first "#" (RFC 9309 reads a
// comment from there), the field lowered and both sides trimmed; lines with no field are left
// out. Pure: no I/O.
struct RobotsLine
{
    std::string field;
    std::string value;
};
std::vector<RobotsLine> RobotsLines(const std::string& bytes);

// True when `pattern` (with "*" and a final "$") matches the start of `path`, or all of it
// when anchored.
bool RobotsPatternMatches(const std::string& pattern, const std::string& path);
