#include "downloader/net/robotsrules.h"

#include "downloader/util/textcase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

// Crawlers need read no more of a robots.txt than this (RFC 9309, 2.5).
constexpr std::size_t kMaxParsedBytes = 500 * 1024;

std::string Trim(const std::string& text)
{
    const char* const space = " \t\r\n\v\f";
    const std::string::size_type first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// One "key: value" line without its comment; false for a line that is none.
bool SplitLine(std::string line, std::string* key, std::string* value)
{
    const std::string::size_type hash = line.find('#');
    if (hash != std::string::npos)
        line.erase(hash);
    const std::string::size_type colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    *key = AsciiLowerCase(Trim(line.substr(0, colon)));
    *value = Trim(line.substr(colon + 1));
    return !key->empty();
}

// Whole-string wildcard match of `pattern` ("*" only) against `text`, backtracking to the
// last star: linear in practice, quadratic at worst.
bool GlobMatches(const std::string& pattern, const std::string& text)
{
    std::size_t p = 0, t = 0;
    std::size_t star = std::string::npos, starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            starText = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// The rules and delay of the groups of one kind, gathered while reading.
struct Gathered
{
    std::vector<std::pair<std::string, bool>> rules;
    double crawlDelay = 0;
    bool seen = false;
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

std::vector<RobotsLine> RobotsLines(const std::string& bytes)
{
    std::string text = bytes.substr(0, kMaxParsedBytes);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    std::vector<RobotsLine> found;
    std::istringstream lines(text);
    std::string line, field, value;
    while (std::getline(lines, line)) {
        if (SplitLine(line, &field, &value))
            found.push_back({field, value});
    }
    return found;
}

} // namespace

bool RobotsPatternMatches(const std::string& pattern, const std::string& path)
{
    if (!pattern.empty() && pattern.back() == '$')
        return GlobMatches(pattern.substr(0, pattern.size() - 1), path);
    return GlobMatches(pattern + "*", path);
}

RobotsRules RobotsRules::DisallowAll()
{
    RobotsRules rules;
    rules.m_rules.push_back({"/", false});
    return rules;
}

RobotsRules RobotsRules::Parse(const std::string& bytes, const std::string& productToken)
{
    const std::string token = AsciiLowerCase(productToken);
    Gathered named, any;
    std::vector<std::string> sitemaps;
    // The groups the current user-agent lines open; a rule after a rule stays in them, a
    // user-agent line after a rule opens new ones.
    bool forNamed = false, forAny = false, inRules = false;
    for (const RobotsLine& line : RobotsLines(bytes)) {
        const std::string& key = line.field;
        const std::string& value = line.value;
        if (key == "user-agent") {
            if (inRules)
                forNamed = forAny = inRules = false;
            const std::string agent = AsciiLowerCase(value);
            forNamed = forNamed || agent == token;
            forAny = forAny || agent == "*";
            named.seen = named.seen || agent == token;
            any.seen = any.seen || agent == "*";
            continue;
        }
        if (key == "sitemap") { // of no group
            if (!value.empty() && sitemaps.size() < kMostSitemaps &&
                std::find(sitemaps.begin(), sitemaps.end(), value) == sitemaps.end())
                sitemaps.push_back(value);
            continue;
        }
        const bool isRule = key == "allow" || key == "disallow";
        if (!isRule && key != "crawl-delay")
            continue; // unknown lines
        inRules = true;
        for (Gathered* group : {forNamed ? &named : nullptr, forAny ? &any : nullptr}) {
            if (group == nullptr)
                continue;
            if (isRule && !value.empty())
                group->rules.emplace_back(value, key == "allow");
            if (key == "crawl-delay") {
                char* end = nullptr;
                const double delay = std::strtod(value.c_str(), &end);
                if (end != value.c_str() && *end == '\0' && std::isfinite(delay) && delay > 0)
                    group->crawlDelay = std::min(delay, kMostCrawlDelay);
            }
        }
    }
    const Gathered& chosen = named.seen ? named : any;
    RobotsRules rules;
    for (const auto& rule : chosen.rules)
        rules.m_rules.push_back({rule.first, rule.second});
    rules.m_crawlDelay = chosen.crawlDelay;
    rules.m_sitemaps = std::move(sitemaps);
    return rules;
}

bool RobotsRules::Allows(const std::string& pathAndQuery) const
{
    if (pathAndQuery == "/robots.txt")
        return true;
    std::size_t longest = 0;
    bool allowed = true;
    bool matched = false;
    for (const Rule& rule : m_rules) {
        if (!RobotsPatternMatches(rule.pattern, pathAndQuery))
            continue;
        const std::size_t length = rule.pattern.size();
        if (!matched || length > longest || (length == longest && rule.allow)) {
            allowed = rule.allow;
            longest = length;
            matched = true;
        }
    }
    return allowed;
}
