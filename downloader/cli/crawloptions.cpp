#include "downloader/cli/crawloptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "downloader/engine/connectionsettings.h"
#include "downloader/engine/jobsettings.h"
#include "downloader/engine/toppageurl.h"
#include "downloader/net/ratelimit.h"

namespace {

const char kDefaultExtensions[] = "jpg, mpg, wmv, flv, mp3, wma";
// Far servers pay a round trip per request: more workers than the window's 10 keep more of
// them in flight, while the per-host wait and Crawl-delay still bound the pace.
constexpr int kMostThreads = 64;

bool ParseInt(const std::string& text, long low, long high, int* value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high)
        return false;
    *value = static_cast<int>(parsed);
    return true;
}

// Command-line text is UTF-8; anything else is refused rather than guessed.
bool ToWide(const std::string& text, wxString* out)
{
    *out = wxString::FromUTF8(text.data(), text.size());
    return !(out->empty() && !text.empty());
}

void AppendLine(wxString* list, const wxString& line)
{
    *list += line;
    *list += wxS('\n');
}

// Walks the arguments, handing out option names and their values ("-d DIR", "-dDIR",
// "--dir DIR", "--dir=DIR").
class ArgReader
{
public:
    explicit ArgReader(const std::vector<std::string>& args) : m_args(args) {}

    bool Done() const { return m_index >= m_args.size(); }
    const std::string& Peek() const { return m_args[m_index]; }

    // Splits off the next argument's option name, keeping an attached value for Value().
    std::string TakeOption()
    {
        const std::string& arg = m_args[m_index++];
        m_attached.clear();
        m_hasAttached = false;
        if (arg.compare(0, 2, "--") == 0) {
            const std::string::size_type equals = arg.find('=');
            if (equals != std::string::npos) {
                m_attached = arg.substr(equals + 1);
                m_hasAttached = true;
                return arg.substr(0, equals);
            }
            return arg;
        }
        if (arg.size() > 2) {
            m_attached = arg.substr(2);
            m_hasAttached = true;
        }
        return arg.substr(0, 2);
    }

    bool HasAttached() const { return m_hasAttached; }

    bool Value(std::string* value)
    {
        if (m_hasAttached) {
            *value = m_attached;
            m_hasAttached = false;
            return true;
        }
        if (Done())
            return false;
        *value = m_args[m_index++];
        return true;
    }

    std::string TakePositional() { return m_args[m_index++]; }

private:
    const std::vector<std::string>& m_args;
    std::size_t m_index = 0;
    std::string m_attached;
    bool m_hasAttached = false;
};

bool ParseProxy(const std::string& text, downloadThreadParam* job)
{
    const std::string::size_type colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    int port = 0;
    if (!ParseInt(text.substr(colon + 1), 1, 65535, &port) ||
        !ToWide(text.substr(0, colon), &job->proxyServer))
        return false;
    job->useProxy = true;
    job->proxyPort = port;
    return true;
}

enum class OptionResult { Ok, Unknown, BadValue, Help, Version, Conflict };

// --continue and --retry-failed each name how the crawl begins: only one of them may be given.
OptionResult SetStart(downloadThreadParam::Start start, downloadThreadParam* job)
{
    if (job->start != downloadThreadParam::Start::Fresh && job->start != start)
        return OptionResult::Conflict;
    job->start = start;
    return OptionResult::Ok;
}

// Applies one of the options for meeting real servers that take a value. The values are
// checked as a whole once every option is read.
OptionResult ApplyConnectionOption(const std::string& name, const std::string& value,
                                   const wxString& wide, downloadThreadParam* job)
{
    if (name == "--tries")
        return ParseInt(value, 1, INT_MAX, &job->tries) ? OptionResult::Ok : OptionResult::BadValue;
    if (name == "--wait")
        return ConnectionSettings::ParseSeconds(value, &job->waitSeconds) ? OptionResult::Ok
                                                                          : OptionResult::BadValue;
    if (name == "--user-agent")
        job->userAgent = wide;
    else if (name == "--header")
        job->headers.Add(wide);
    else if (name == "--load-cookies")
        job->cookiesFile = wide;
    else if (name == "--ca-certificate")
        job->caFile = wide;
    else if (name == "--limit-rate")
        return RateLimit::Parse(value, &job->rateLimit) ? OptionResult::Ok : OptionResult::BadValue;
    else
        return OptionResult::Unknown;
    return OptionResult::Ok;
}

// Applies one option that takes a value.
OptionResult ApplyValueOption(const std::string& name, const std::string& value,
                              CrawlOptions* options)
{
    downloadThreadParam& job = options->job;
    if (name == "--report") { // a file name: bytes, whatever their encoding
        options->reportPath = value;
        return value.empty() ? OptionResult::BadValue : OptionResult::Ok;
    }
    wxString wide;
    if (!ToWide(value, &wide))
        return OptionResult::BadValue;
    if (name == "-d" || name == "--dir") {
        job.rootDir = wide;
        return job.rootDir.empty() ? OptionResult::BadValue : OptionResult::Ok;
    }
    if (name == "-l" || name == "--depth")
        return ParseInt(value, -1, INT_MAX, &job.stackDeeps) ? OptionResult::Ok
                                                             : OptionResult::BadValue;
    if (name == "-t" || name == "--threads")
        return ParseInt(value, 1, kMostThreads, &job.threadCounts) ? OptionResult::Ok
                                                         : OptionResult::BadValue;
    if (name == "-e" || name == "--ext") {
        job.ext = wide;
        return OptionResult::Ok;
    }
    if (name == "--proxy")
        return ParseProxy(value, &job) ? OptionResult::Ok : OptionResult::BadValue;
    if (name == "--permit") {
        job.sitePermit = true;
        AppendLine(&job.sitePermitList, wide);
        return OptionResult::Ok;
    }
    if (name == "--prohibit") {
        job.siteProhibit = true;
        AppendLine(&job.siteProhibitList, wide);
        return OptionResult::Ok;
    }
    if (name == "--min-size") {
        job.fileSizeLower = true;
        return ParseInt(value, 0, INT_MAX, &job.lowerSize) ? OptionResult::Ok
                                                           : OptionResult::BadValue;
    }
    if (name == "--max-size") {
        job.fileSizeUpper = true;
        return ParseInt(value, 0, INT_MAX, &job.upperSize) ? OptionResult::Ok
                                                           : OptionResult::BadValue;
    }
    if (name == "--levels")
        return ParseInt(value, -1, INT_MAX, &job.hierarchicalNum) ? OptionResult::Ok
                                                                  : OptionResult::BadValue;
    if (name == "--duplicates")
        return ParseDuplicates(value, &job.duplicates) ? OptionResult::Ok : OptionResult::BadValue;
    if (name == "--srcset")
        return ParseSrcset(value, &job.srcset) ? OptionResult::Ok : OptionResult::BadValue;
    if (name == "--min-image")
        return ParsePixelSize(value, &job.minImageWidth, &job.minImageHeight)
                   ? OptionResult::Ok
                   : OptionResult::BadValue;
    return ApplyConnectionOption(name, value, wide, &job);
}

// Applies one option without a value; Unknown when `name` takes one or is not an option.
OptionResult ApplyFlagOption(const std::string& name, CrawlOptions* options)
{
    downloadThreadParam& job = options->job;
    if (name == "--images")
        job.downThumbImage = true;
    else if (name == "--no-images")
        job.downThumbImage = false;
    else if (name == "--same-site")
        job.skipAnotherSite = true;
    else if (name == "--any-site")
        job.skipAnotherSite = false;
    else if (name == "--any-host-contents")
        job.anyHostContents = true;
    else if (name == "--sitemaps")
        job.readSitemaps = true;
    else if (name == "--get-first")
        job.headFirst = false;
    else if (name == "--robots")
        job.obeyRobots = true;
    else if (name == "--no-check-certificate")
        job.checkCertificate = false;
    else if (name == "--continue" || name == "--retry-failed")
        return SetStart(name == "--continue" ? downloadThreadParam::Start::Continue
                                             : downloadThreadParam::Start::RetryFailed,
                        &job);
    else if (name == "-q" || name == "--quiet")
        options->quiet = true;
    else if (name == "-v" || name == "--verbose")
        options->verbose = true;
    else if (name == "-h" || name == "--help")
        return OptionResult::Help;
    else if (name == "--version")
        return OptionResult::Version;
    else
        return OptionResult::Unknown;
    return OptionResult::Ok;
}

bool IsValueOption(const std::string& name)
{
    static const char* const names[] = {
        "-d",         "--dir",        "-l",           "--depth",        "-t",
        "--threads",  "-e",           "--ext",        "--proxy",        "--permit",
        "--prohibit", "--min-size",   "--max-size",   "--levels",       "--tries",
        "--wait",     "--user-agent", "--header",     "--load-cookies", "--ca-certificate",
        "--report",   "--limit-rate", "--duplicates", "--min-image",    "--srcset"};
    for (const char* known : names) {
        if (name == known)
            return true;
    }
    return false;
}

// "bad URL pattern at column C: why", then the pattern with a caret under the column.
std::string PatternErrorText(const wxString& url, const GlobError& error)
{
    const std::size_t caret = error.column > 0 ? error.column - 1 : 0;
    return "bad URL pattern at column " + std::to_string(error.column) + ": " + error.message +
           "\n  " + url.utf8_string() + "\n  " + std::string(caret, ' ') + "^";
}

} // namespace

ParseOutcome ParseCrawlOptions(const std::vector<std::string>& args, CrawlOptions* options,
                               std::string* error)
{
    *options = CrawlOptions();
    options->job.ext = wxString::FromUTF8(kDefaultExtensions);
    std::vector<std::string> positionals;
    ArgReader reader(args);
    bool optionsEnded = false;
    while (!reader.Done()) {
        const std::string& arg = reader.Peek();
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            positionals.push_back(reader.TakePositional());
            continue;
        }
        if (arg == "--") {
            reader.TakePositional();
            optionsEnded = true;
            continue;
        }
        const std::string name = reader.TakeOption();
        OptionResult result;
        if (IsValueOption(name)) {
            std::string value;
            if (!reader.Value(&value)) {
                *error = "option " + name + " needs a value";
                return ParseOutcome::Error;
            }
            result = ApplyValueOption(name, value, options);
            if (result == OptionResult::BadValue) {
                // A header's value may be a secret: only its option is named.
                *error = name == "--header" ? "invalid value for --header"
                                            : "invalid value for " + name + ": '" + value + "'";
                return ParseOutcome::Error;
            }
        } else {
            result = reader.HasAttached() ? OptionResult::Unknown : ApplyFlagOption(name, options);
        }
        if (result == OptionResult::Help)
            return ParseOutcome::Help;
        if (result == OptionResult::Version)
            return ParseOutcome::Version;
        if (result == OptionResult::Conflict) {
            *error = "--continue and --retry-failed exclude each other";
            return ParseOutcome::Error;
        }
        if (result == OptionResult::Unknown) {
            *error = "unknown option '" + arg + "'";
            return ParseOutcome::Error;
        }
    }
    if (options->job.rootDir.empty()) {
        *error = "the save directory is missing (-d DIR)";
        return ParseOutcome::Error;
    }
    if (positionals.size() != 1) {
        *error = positionals.empty() ? "the URL is missing" : "only one URL may be given";
        return ParseOutcome::Error;
    }
    wxString url;
    if (!ToWide(positionals[0], &url) || url.Trim(true).Trim(false).empty()) {
        *error = "invalid URL '" + positionals[0] + "'";
        return ParseOutcome::Error;
    }
    GlobError patternError;
    if (!CheckTopPageURL(url, &patternError)) {
        *error = PatternErrorText(url, patternError);
        return ParseOutcome::Error;
    }
    options->job.topPageURL = url;
    if (!ConnectionSettings::Check(options->job, error))
        return ParseOutcome::Error;
    return ParseOutcome::Run;
}

std::string CrawlUsage()
{
    return "Usage: tarvine-crawl [options] URL-or-pattern\n"
           "Crawls a site level by level from URL (or from every URL a pattern such as\n"
           "http://site.test/img[01-20].html stands for) and saves its contents under DIR.\n"
           "The URL store \"tarvine.tvn\" is kept in the working directory.\n"
           "\n"
           "  -d, --dir DIR            save directory (required)\n"
           "  -l, --depth N            crawl depth, -1 = no limit (default 3)\n"
           "  -t, --threads N          page workers, 1 to 64 (default 5)\n"
           "      --images | --no-images   follow image sources too (default on): <img>,\n"
           "                           srcset, <video> and the like, og:image and twitter:image,\n"
           "                           preloaded pictures, and data- attributes (data-src,\n"
           "                           data-srcset, ...) whose path ends in a listed extension\n"
           "      --same-site | --any-site skip other sites (default on)\n"
           "      --any-host-contents  with --same-site, also save the pictures and files the\n"
           "                           site's pages link from other hosts (a CDN): such a\n"
           "                           link is asked when its path ends in a listed extension,\n"
           "                           and a page there is never read\n"
           "      --sitemaps           read the start host's sitemaps (robots.txt's Sitemap\n"
           "                           lines, /sitemap.xml): their pages and pictures are\n"
           "                           entered at level 1\n"
           "  -e, --ext LIST           extension list (default \"jpg, mpg, wmv, flv, mp3, wma\")\n"
           "      --proxy HOST:PORT    fetch through an HTTP proxy\n"
           "      --permit HOST        permit list entry, repeatable\n"
           "      --prohibit HOST      prohibit list entry, repeatable\n"
           "      --min-size BYTES     lower size bound\n"
           "      --max-size BYTES     upper size bound\n"
           "      --levels N           URL levels that become folders, -1 = no limit "
           "(default -1)\n"
           "      --min-image WxH      leave pictures (PNG, JPEG, GIF, WebP) narrower than W\n"
           "                           or lower than H pixels, cut after their header\n"
           "      --duplicates keep|link|skip  a content whose bytes were saved already:\n"
           "                           kept (default), a hard link to the first, or left out\n"
           "      --srcset all|largest  of each srcset (img, source, data-srcset, a preload's\n"
           "                           imagesrcset) every picture (default) or only the largest\n"
           "      --tries N            attempts of one request in all, 1 = no retry "
           "(default 3)\n"
           "      --wait SECONDS       least pause between two requests to one host, decimal\n"
           "                           (default 0)\n"
           "      --robots             obey the hosts' robots.txt (default off)\n"
           "      --get-first          ask a URL whose body is likely kept (a listed extension,\n"
           "                           or a page: .html, .php, ..., no extension, a final /)\n"
           "                           with one GET, its headers deciding as a header request's\n"
           "                           would: one round trip a file on far servers (default:\n"
           "                           the header request first)\n"
           "      --limit-rate RATE    bytes a second all transfers share; k and m suffixes\n"
           "                           for KiB/s and MiB/s (default: no limit)\n"
           "      --user-agent TEXT    the User-Agent sent (default: the built-in agent)\n"
           "      --header \"Name: value\"  extra request header line, repeatable\n"
           "      --load-cookies FILE  preload cookies from a Netscape cookies.txt\n"
           "      --ca-certificate FILE  trust the PEM certificates in FILE too\n"
           "      --no-check-certificate  do not verify server certificates (insecure)\n"
           "      --continue           carry on the crawl that the URL store records (add it\n"
           "                           to that crawl's command line): URLs with an outcome\n"
           "                           are not requested again; the stored settings are used\n"
           "      --retry-failed       as --continue, and request again the URLs that failed\n"
           "      --report FILE        write each URL's outcome to FILE as JSON Lines\n"
           "  -q, --quiet              no progress output (the summary is still printed)\n"
           "  -v, --verbose            a line for each failed URL with its reason\n"
           "  -h, --help               show this help\n"
           "      --version            show the version\n"
           "\n"
           "Links of other schemes (mailto:, javascript:, tel:, about:) are not requested:\n"
           "they are skipped as not-http (data: URIs are left out of the report). A page\n"
           "with no link to follow and 3 or more <script> elements may be built by\n"
           "JavaScript, which the crawl does not run: its outcome says so, and the summary\n"
           "counts such pages.\n"
           "\n"
           "Exit status: 0 crawl completed, 1 crawl could not start (also: no URL store to\n"
           "carry on, or not one that can be) or failed on the way, 2 bad usage,\n"
           "3 crawl completed but no start URL could be fetched (each failed),\n"
           "130 stopped by SIGINT or SIGTERM.\n";
}

std::string CrawlVersion()
{
    return std::string("tarvine-crawl ") + TARVINE_VERSION;
}
