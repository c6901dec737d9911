#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <wx/string.h>

#include "downloader/engine/pictureheader.h"
#include "downloader/engine/sitefilter.h"
#include "downloader/engine/skipreason.h"

struct downloadThreadParam;

// The job's rules on what a crawl asks and keeps, given the facts a worker learnt: a URL, a
// redirect's target, an answer's host, type and length, a picture's size. Each answers "go"
// (no reason) or the reason the URL is skipped. Pure: built once per worker from the job,
// whose values it copies; any thread.
class UrlJudge
{
public:
    explicit UrlJudge(const downloadThreadParam& job);

    const SiteFilter& Filter() const { return m_filter; }

    static bool IsHttpUrl(const wxString& url);
    // A text answer other than a style sheet is a page.
    static bool IsPageAnswer(bool isText, const wxString& contentType);

    // A redirect's target: its scheme and the site rule (another host's content may pass).
    std::optional<SkipReason> Hop(const wxString& target) const;
    // A target of robots.txt's own redirects: the site rules alone decide.
    bool RobotsHopAllowed(const wxString& target) const;
    // The site rule on where an answer came from; another host's answer passes only as a
    // content.
    bool AnswerHostAllowed(const wxString& url, bool page) const;
    std::optional<SkipReason> Extension(const wxString& url) const;
    // A declared or arrived length (-1: none) against the size bounds.
    std::optional<SkipReason> Size(double length) const;
    std::int64_t UpperSizeBound() const; // -1: none
    // Whether pictures are judged by their size; then PictureSize decides on a header read.
    bool JudgesPictures() const { return m_minWidth > 0 || m_minHeight > 0; }
    // ImageSize, with *detail saying why, for a picture smaller than the least size.
    std::optional<SkipReason> PictureSize(const PictureHeader& picture, std::string* detail) const;
    // Without the header request first, a URL whose body will likely be kept (its path ends in
    // a listed extension, or reads as a page's) is asked with one GET.
    bool AskedWithGetFirst(const wxString& url) const;

private:
    SiteFilter m_filter;
    bool m_fileSizeLower;
    int m_lowerSize;
    bool m_fileSizeUpper;
    int m_upperSize;
    int m_minWidth;
    int m_minHeight;
    bool m_headFirst;
};

// The charset parameter of a Content-Type, if any.
std::string CharsetOf(const wxString& contentType);
