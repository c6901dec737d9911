#include "downloader/engine/jobsettings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

using Job = downloadThreadParam;

std::string Text(const wxString& text)
{
    return std::string(text.utf8_str());
}

wxString Wide(const std::string& text)
{
    return wxString::FromUTF8(text.data(), text.size());
}

std::string Flag(bool on)
{
    return on ? "1" : "0";
}

int Number(const std::string& text)
{
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return errno == 0 && value >= -1 && value <= 0x7fffffff ? static_cast<int>(value) : 0;
}

// A bound that may be off: its number, or "" when off.
std::string Bound(bool on, int value)
{
    return on ? std::to_string(value) : std::string();
}

// A site list that may be off: its lines, or "" when off.
std::string List(bool on, const wxString& lines)
{
    return on ? Text(lines) : std::string();
}

std::string Seconds(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", seconds);
    return text;
}

// "Name" of each "Name: value" line, one a line.
std::string HeaderNames(const wxArrayString& headers)
{
    std::string names;
    for (const wxString& line : headers)
        names += Text(line.BeforeFirst(wxS(':')).Trim(true).Trim(false).Lower()) + "\n";
    return names;
}

struct Setting
{
    const char* name;
    std::string (*get)(const Job&);
    void (*set)(Job*, const std::string&); // null: not taken from the store
};

// Names as the command line's options call them.
const Setting kSettings[] = {
    {"url", [](const Job& j) { return Text(j.topPageURL); },
     [](Job* j, const std::string& v) { j->topPageURL = Wide(v); }},
    {"dir", [](const Job& j) { return Text(j.rootDir); },
     [](Job* j, const std::string& v) { j->rootDir = Wide(v); }},
    {"depth", [](const Job& j) { return std::to_string(j.stackDeeps); },
     [](Job* j, const std::string& v) { j->stackDeeps = Number(v); }},
    {"images", [](const Job& j) { return Flag(j.downThumbImage); },
     [](Job* j, const std::string& v) { j->downThumbImage = v == "1"; }},
    {"same-site", [](const Job& j) { return Flag(j.skipAnotherSite); },
     [](Job* j, const std::string& v) { j->skipAnotherSite = v == "1"; }},
    {"ext", [](const Job& j) { return Text(j.ext); },
     [](Job* j, const std::string& v) { j->ext = Wide(v); }},
    {"permit", [](const Job& j) { return List(j.sitePermit, j.sitePermitList); },
     [](Job* j, const std::string& v) {
         j->sitePermit = !v.empty();
         j->sitePermitList = Wide(v);
     }},
    {"prohibit", [](const Job& j) { return List(j.siteProhibit, j.siteProhibitList); },
     [](Job* j, const std::string& v) {
         j->siteProhibit = !v.empty();
         j->siteProhibitList = Wide(v);
     }},
    {"min-size", [](const Job& j) { return Bound(j.fileSizeLower, j.lowerSize); },
     [](Job* j, const std::string& v) {
         j->fileSizeLower = !v.empty();
         j->lowerSize = Number(v);
     }},
    {"max-size", [](const Job& j) { return Bound(j.fileSizeUpper, j.upperSize); },
     [](Job* j, const std::string& v) {
         j->fileSizeUpper = !v.empty();
         j->upperSize = Number(v);
     }},
    {"levels", [](const Job& j) { return std::to_string(j.hierarchicalNum); },
     [](Job* j, const std::string& v) { j->hierarchicalNum = Number(v); }},
    {"tries", [](const Job& j) { return std::to_string(j.tries); },
     [](Job* j, const std::string& v) { j->tries = Number(v) > 0 ? Number(v) : 1; }},
    {"wait", [](const Job& j) { return Seconds(j.waitSeconds); },
     [](Job* j, const std::string& v) { j->waitSeconds = std::strtod(v.c_str(), nullptr); }},
    {"robots", [](const Job& j) { return Flag(j.obeyRobots); },
     [](Job* j, const std::string& v) { j->obeyRobots = v == "1"; }},
    {"user-agent", [](const Job& j) { return Text(j.userAgent); },
     [](Job* j, const std::string& v) { j->userAgent = Wide(v); }},
    {"load-cookies", [](const Job& j) { return Text(j.cookiesFile); },
     [](Job* j, const std::string& v) { j->cookiesFile = Wide(v); }},
    {"ca-certificate", [](const Job& j) { return Text(j.caFile); },
     [](Job* j, const std::string& v) { j->caFile = Wide(v); }},
    {"check-certificate", [](const Job& j) { return Flag(j.checkCertificate); },
     [](Job* j, const std::string& v) { j->checkCertificate = v == "1"; }},
    {"header", [](const Job& j) { return HeaderNames(j.headers); }, nullptr},
};

const Setting* Find(const std::string& name)
{
    for (const Setting& setting : kSettings) {
        if (name == setting.name)
            return &setting;
    }
    return nullptr;
}

} // namespace

StoredSettings SettingsOf(const downloadThreadParam& job)
{
    StoredSettings settings;
    for (const Setting& setting : kSettings)
        settings.emplace_back(setting.name, setting.get(job));
    return settings;
}

// Names the store holds that this program does not know are left alone: they are not
// settings of the job.
std::vector<std::string> UseStoredSettings(const StoredSettings& stored, downloadThreadParam* job)
{
    std::vector<std::string> differing;
    for (const auto& entry : stored) {
        const Setting* setting = Find(entry.first);
        if (setting == nullptr)
            continue;
        if (setting->get(*job) != entry.second)
            differing.push_back(entry.first);
        if (setting->set != nullptr)
            setting->set(job, entry.second);
    }
    return differing;
}
