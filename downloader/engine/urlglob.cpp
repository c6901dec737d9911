#include "downloader/engine/urlglob.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

// Pattern syntax, read left to right as literal, set or range, literal, ...:
//   literal  "\{" "\[" "\}" "\]" stand for the bracket; any other backslash is kept;
//            an unescaped "}" or "]" is an error.
//   set      "{a,b,c}": "," separates elements (which may be empty); "\," "\[" "\]" "\{" "\}"
//            stand for the character; "[", "{", "]" or the end of the pattern is an error.
//   range    "[x-y]" letters, y 1 to 25 codes above x; "[m-n]" numbers, m <= n, zero-padded
//            to the width m is written with when it starts with 0; ":step]" after y or n sets
//            the step (a step of 0 counts as 1). Anything between the range and the next "]"
//            is skipped.
// An error in the first literal or the first set or range makes the pattern malformed. An error
// further on drops the rest of the pattern from the end of the last good set or range, so
// "[1-3]x]y" gives 1, 2, 3. More than 9 sets and ranges, or more than kGlobMaxUrls URLs, is
// malformed. A refused pattern keeps the reason and column of its first error.

namespace {

constexpr int kGlobOk = 0;
constexpr int kGlobMalformed = 3;
constexpr int kGlobOutOfMemory = 27;
constexpr std::size_t kMaxPatterns = 9;
// Bounds the numbers of a range so that no arithmetic on them overflows.
constexpr long long kMaxRangeNumber = 999999999999999999LL; // 18 digits

struct GlobPattern
{
    enum class Kind { Set, Letter, Number };
    Kind kind = Kind::Set;
    std::vector<std::string> elements; // a set's elements
    long long first = 0;               // a range's first and last value (letters: codes)
    long long last = 0;
    long long step = 1;
    std::size_t padding = 0; // a number range's zero-padded width, as long as it was written
    long long position = 0;  // current element index, or current value
    long long Count() const
    {
        return kind == Kind::Set ? static_cast<long long>(elements.size())
                                 : (last - first) / step + 1;
    }
    void Rewind() { position = kind == Kind::Set ? 0 : first; }
    // Moves to the next value; false when it wrapped round to the first.
    bool Advance()
    {
        position += kind == Kind::Set ? 1 : step;
        const long long end =
            kind == Kind::Set ? static_cast<long long>(elements.size()) - 1 : last;
        if (position <= end)
            return true;
        Rewind();
        return false;
    }
    void AppendCurrent(std::string& out) const
    {
        if (kind == Kind::Set) {
            out += elements[static_cast<std::size_t>(position)];
        } else if (kind == Kind::Letter) {
            out += static_cast<char>(position);
        } else {
            const std::string digits = std::to_string(position);
            if (digits.size() < padding)
                out.append(padding - digits.size(), '0');
            out += digits;
        }
    }
};

} // namespace

struct GlobState
{
    std::vector<std::string> literals; // literals[k] precedes patterns[k]; one more than patterns
    std::vector<GlobPattern> patterns;
    bool started = false;
    bool finished = false;
};

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Reads decimal digits at p; false when there are none or the number is too large.
bool ReadNumber(const char*& p, long long* value)
{
    if (!IsDigit(*p))
        return false;
    long long n = 0;
    for (; IsDigit(*p); ++p) {
        if (n > (kMaxRangeNumber - (*p - '0')) / 10)
            return false;
        n = n * 10 + (*p - '0');
    }
    *value = n;
    return true;
}

// ":<digits>]" at p gives the step (at least 1); anything else leaves it 1.
long long ReadStep(const char* p)
{
    long long step = 1;
    if (*p == ':') {
        ++p;
        if (ReadNumber(p, &step) && *p == ']')
            return step < 1 ? 1 : step;
    }
    return 1;
}

class GlobParser
{
public:
    GlobParser(const char* pattern, GlobState* state)
        : m_pattern(pattern), m_p(pattern), m_state(state)
    {
    }

    // The URL count, or -1 when the pattern is malformed or too large (then Error() says why).
    long long Parse()
    {
        long long total = 1;
        for (;;) {
            std::string literal;
            const bool literalOk = ReadLiteral(&literal);
            if (!literalOk)
                return GiveUpRest() ? total : -1;
            m_state->literals.push_back(literal);
            if (*m_p == '\0')
                return total;
            if (m_state->patterns.size() == kMaxPatterns)
                return Refuse("too many sets and ranges (at most 9)", m_p);
            const char* const opening = m_p;
            GlobPattern pattern;
            const bool patternOk = *m_p == '{' ? ReadSet(&pattern) : ReadRange(&pattern);
            if (!patternOk) {
                m_state->literals.pop_back();
                return GiveUpRest() ? total : -1;
            }
            const long long count = pattern.Count();
            if (count > kGlobMaxUrls || total > kGlobMaxUrls / count)
                return Refuse("the pattern stands for more than " + std::to_string(kGlobMaxUrls) +
                                  " URLs",
                              opening);
            total *= count;
            m_state->patterns.push_back(pattern);
        }
    }

    const GlobError& Error() const { return m_error; }

private:
    // Records why the pattern is refused, at `where`; always false, for `return Fail(...)`.
    bool Fail(std::string message, const char* where)
    {
        m_error.message = std::move(message);
        m_error.column = static_cast<std::size_t>(where - m_pattern) + 1;
        return false;
    }

    long long Refuse(std::string message, const char* where)
    {
        Fail(std::move(message), where);
        return -1;
    }

    // After an error past the first set or range, the rest of the pattern counts as one empty
    // literal. An error before that makes the whole pattern malformed (false).
    bool GiveUpRest()
    {
        if (m_state->patterns.empty())
            return false;
        m_error = GlobError();
        m_state->literals.resize(m_state->patterns.size());
        m_state->literals.emplace_back();
        return true;
    }

    // Up to the end, "{" or "[".
    bool ReadLiteral(std::string* out)
    {
        for (; *m_p != '\0' && *m_p != '{' && *m_p != '['; ++m_p) {
            if (*m_p == '}' || *m_p == ']')
                return Fail(*m_p == '}' ? "unmatched close brace" : "unmatched close bracket", m_p);
            if (*m_p == '\\' && m_p[1] != '\0' && std::strchr("{[}]", m_p[1]) != nullptr)
                ++m_p;
            *out += *m_p;
        }
        return true;
    }

    // From "{" to past the "}".
    bool ReadSet(GlobPattern* set)
    {
        set->kind = GlobPattern::Kind::Set;
        const char* const opening = m_p;
        std::string element;
        for (++m_p;; ++m_p) {
            switch (*m_p) {
            case '\0':
                return Fail("unmatched brace", opening);
            case '{':
                return Fail("nested brace", m_p);
            case '[':
            case ']':
                return Fail("bracket inside a set", m_p);
            case ',':
                set->elements.push_back(element);
                element.clear();
                break;
            case '}':
                set->elements.push_back(element);
                ++m_p;
                return true;
            case '\\':
                if (m_p[1] != '\0' && std::strchr(",[]{}", m_p[1]) != nullptr)
                    ++m_p;
                element += *m_p;
                break;
            default:
                element += *m_p;
            }
        }
    }

    // From "[" to past the first "]" after the range.
    bool ReadRange(GlobPattern* range)
    {
        const char* const opening = m_p;
        ++m_p;
        bool ok = false;
        if (IsLetter(*m_p))
            ok = ReadLetterRange(range);
        else if (IsDigit(*m_p))
            ok = ReadNumberRange(range);
        else
            ok = Fail("bad range: neither a letter nor a digit", m_p);
        if (!ok)
            return false;
        const char* close = std::strchr(m_p, ']');
        if (close == nullptr)
            return Fail("unmatched bracket", opening);
        m_p = close + 1;
        return true;
    }

    // "x-y" then "]" or ":"; reads no further than the pattern's end.
    bool ReadLetterRange(GlobPattern* range)
    {
        const unsigned char x = static_cast<unsigned char>(m_p[0]);
        if (m_p[1] != '-')
            return Fail("bad range: \"-\" expected", m_p + 1);
        const unsigned char y = static_cast<unsigned char>(m_p[2]);
        if (y <= x || y - x > 25)
            return Fail("bad range: the last letter must follow the first by 1 to 25", m_p + 2);
        if (m_p[3] != ']' && m_p[3] != ':')
            return Fail("bad range: \"]\" expected", m_p + 3);
        range->kind = GlobPattern::Kind::Letter;
        range->first = x;
        range->last = y;
        m_p += 3;
        range->step = ReadStep(m_p);
        return true;
    }

    bool ReadNumberRange(GlobPattern* range)
    {
        const char* start = m_p;
        long long m = 0;
        long long n = 0;
        if (!ReadNumber(m_p, &m))
            return Fail("bad range: number too large (at most 18 digits)", start);
        const std::size_t width = static_cast<std::size_t>(m_p - start);
        if (*m_p != '-')
            return Fail("bad range: \"-\" expected", m_p);
        ++m_p;
        const char* const last = m_p;
        if (!IsDigit(*m_p))
            return Fail("bad range: a number expected", m_p);
        if (!ReadNumber(m_p, &n))
            return Fail("bad range: number too large (at most 18 digits)", last);
        if (m > n)
            return Fail("bad range: the first number is larger than the last", start);
        range->kind = GlobPattern::Kind::Number;
        range->first = m;
        range->last = n;
        range->padding = *start == '0' ? width : 0;
        range->step = ReadStep(m_p);
        return true;
    }

    const char* const m_pattern;
    const char* m_p;
    GlobState* m_state;
    GlobError m_error;
};

std::string BuildUrl(const GlobState& state)
{
    std::string url = state.literals[0];
    for (std::size_t k = 0; k < state.patterns.size(); ++k) {
        state.patterns[k].AppendCurrent(url);
        url += state.literals[k + 1];
    }
    return url;
}

// Turns the odometer by one; false when every URL has been handed out.
bool AdvanceState(GlobState* state)
{
    for (std::size_t k = state->patterns.size(); k-- > 0;) {
        if (state->patterns[k].Advance())
            return true;
    }
    return false;
}

} // namespace

int glob_url(GlobState** glob, const char* pattern, int* count, GlobError* error)
{
    *glob = nullptr;
    GlobState* state = new (std::nothrow) GlobState;
    if (state == nullptr)
        return kGlobOutOfMemory;
    long long total = -1;
    try {
        GlobParser parser(pattern, state);
        total = parser.Parse();
        if (total < 0 && error != nullptr)
            *error = parser.Error();
    } catch (const std::bad_alloc&) {
        delete state;
        return kGlobOutOfMemory;
    }
    if (total < 0) {
        delete state;
        *count = 1;
        return kGlobMalformed;
    }
    for (GlobPattern& p : state->patterns)
        p.Rewind();
    *count = static_cast<int>(total);
    *glob = state;
    return kGlobOk;
}

char* glob_next_url(GlobState* glob)
{
    if (glob->finished)
        return nullptr;
    if (glob->started && !AdvanceState(glob)) {
        glob->finished = true;
        return nullptr;
    }
    glob->started = true;
    try {
        const std::string url = BuildUrl(*glob);
        char* copy = static_cast<char*>(std::malloc(url.size() + 1));
        if (copy != nullptr)
            std::memcpy(copy, url.c_str(), url.size() + 1);
        return copy;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void glob_cleanup(GlobState* glob)
{
    delete glob;
}
