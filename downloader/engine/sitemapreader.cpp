#include "downloader/engine/sitemapreader.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace {

constexpr std::string_view kSitemapNamespace = "http://www.sitemaps.org/schemas/sitemap/0.9";
constexpr std::string_view kImageNamespace = "http://www.google.com/schemas/sitemap-image/1.1";
// The parser takes the XML in pieces this size, so it never holds a whole sitemap.
constexpr std::size_t kPieceBytes = 64 * 1024;

std::string_view TextOf(const xmlChar* text)
{
    return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

std::string Trimmed(std::string_view text)
{
    const char* const space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return std::string();
    return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

// libxml2 sets up its process-wide state once; after that, parsers run on any thread.
void InitLibxml2Once()
{
    static const bool initialised = (xmlInitParser(), true);
    (void)initialised;
}

void IgnoreMessage(void*, const char*, ...) {}

// A parser tells its faults to its own handler, but libxml2 tells some (an encoder's) to the
// calling thread's handlers, which print to stderr: while a sitemap is read they go to its
// handler too, and the thread's handlers are its own again afterwards.
class Libxml2ErrorsOfThisThread
{
public:
    Libxml2ErrorsOfThisThread(xmlStructuredErrorFunc handler, void* context)
        : m_generic(xmlGenericError), m_genericContext(xmlGenericErrorContext),
          m_structured(xmlStructuredError), m_structuredContext(xmlStructuredErrorContext)
    {
        xmlSetGenericErrorFunc(nullptr, IgnoreMessage);
        xmlSetStructuredErrorFunc(context, handler);
    }
    ~Libxml2ErrorsOfThisThread()
    {
        xmlSetGenericErrorFunc(m_genericContext, m_generic);
        xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
    }
    Libxml2ErrorsOfThisThread(const Libxml2ErrorsOfThisThread&) = delete;
    Libxml2ErrorsOfThisThread& operator=(const Libxml2ErrorsOfThisThread&) = delete;

private:
    xmlGenericErrorFunc m_generic;
    void* m_genericContext;
    xmlStructuredErrorFunc m_structured;
    void* m_structuredContext;
};

// What an element is to the sitemap, from its parent's role and its own name.
enum class Role {
    Document,
    UrlSet,
    Url,
    PageLoc,
    Image,
    PictureLoc,
    Index,
    Entry,
    SitemapLoc,
    Other
};

bool IsLocation(Role role)
{
    return role == Role::PageLoc || role == Role::PictureLoc || role == Role::SitemapLoc;
}

struct ElementName
{
    std::string_view local;
    std::string_view prefix;
    std::string_view uri;

    // Sites often leave the namespace out; an unbound prefix is no namespace either.
    bool IsSitemap(std::string_view name) const
    {
        return local == name && (uri.empty() ? prefix.empty() : uri == kSitemapNamespace);
    }
    bool IsImage(std::string_view name) const { return local == name && uri == kImageNamespace; }
};

Role RoleOf(Role parent, const ElementName& name)
{
    switch (parent) {
    case Role::Document:
        return name.IsSitemap("urlset")         ? Role::UrlSet
               : name.IsSitemap("sitemapindex") ? Role::Index
                                                : Role::Other;
    case Role::UrlSet:
        return name.IsSitemap("url") ? Role::Url : Role::Other;
    case Role::Url:
        return name.IsSitemap("loc")   ? Role::PageLoc
               : name.IsImage("image") ? Role::Image
                                       : Role::Other;
    case Role::Image:
        return name.IsImage("loc") ? Role::PictureLoc : Role::Other;
    case Role::Index:
        return name.IsSitemap("sitemap") ? Role::Entry : Role::Other;
    case Role::Entry:
        return name.IsSitemap("loc") ? Role::SitemapLoc : Role::Other;
    default:
        return Role::Other;
    }
}

// For expat's sake libxml2 keeps the entity declarations a SAX parser meets in a document of
// its own, which the parser does not free.
struct ParserFree
{
    void operator()(xmlParserCtxtPtr parser) const
    {
        xmlFreeDoc(parser->myDoc);
        xmlFreeParserCtxt(parser);
    }
};

// One sitemap read by libxml2's push parser with SAX callbacks of its own. The callbacks
// build no tree and look no entity up, so no entity can expand and no external subset is
// loaded: a reference to a declared entity is read as an undeclared one, which ends reading.
class Reader
{
public:
    explicit Reader(const SitemapBounds& bounds) : m_bounds(bounds), m_errors(OnError, this)
    {
        xmlSAXHandler handler{};
        handler.initialized = XML_SAX2_MAGIC;
        handler.startElementNs = OnStart;
        handler.endElementNs = OnEnd;
        handler.characters = OnText;
        handler.cdataBlock = OnText;
        handler.serror = OnError;
        m_parser.reset(xmlCreatePushParserCtxt(&handler, this, nullptr, 0, nullptr));
        if (m_parser == nullptr) {
            Fault("the XML parser could not start");
            return;
        }
        xmlCtxtUseOptions(m_parser.get(),
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    }

    // Whether the parser still reads what comes.
    bool Reading() const { return m_parser != nullptr && m_parser->disableSAX == 0; }

    // Passes XML to the parser, up to the bound; false once it reads no more.
    bool Push(const char* bytes, std::size_t size)
    {
        const std::size_t room = m_bounds.xmlBytes - m_pushed;
        const bool beyondBound = size > room;
        size = std::min(size, room);
        for (std::size_t done = 0; done < size && Reading(); done += kPieceBytes) {
            const std::size_t piece = std::min(kPieceBytes, size - done);
            xmlParseChunk(m_parser.get(), bytes + done, static_cast<int>(piece), 0);
        }
        m_pushed += size;
        if (beyondBound && Reading())
            Cut();
        // libxml2 halts on a fault of its input without always naming it.
        if (!Reading() && !m_result.cut)
            Fault("malformed XML");
        return Reading();
    }

    // Tells the parser that the document has ended, so that it says what is missing.
    void Finish()
    {
        if (Reading())
            xmlParseChunk(m_parser.get(), nullptr, 0, 1);
    }

    // Keeps the first fault only: what follows it is its consequence.
    void Fault(std::string message)
    {
        if (m_result.error.empty())
            m_result.error = std::move(message);
    }

    Sitemap Result() &&
    {
        if (m_result.kind == Sitemap::Kind::NotASitemap)
            Fault("no root element in the first " + std::to_string(m_pushed) + " bytes");
        return std::move(m_result);
    }

private:
    static Reader& Of(void* context) { return *static_cast<Reader*>(context); }

    static void OnStart(void* context, const xmlChar* local, const xmlChar* prefix,
                        const xmlChar* uri, int, const xmlChar**, int, int, const xmlChar**)
    {
        Reader& reader = Of(context);
        const Role parent = reader.m_open.empty() ? Role::Document : reader.m_open.back();
        const Role role = RoleOf(parent, {TextOf(local), TextOf(prefix), TextOf(uri)});
        reader.m_open.push_back(role);
        if (IsLocation(role))
            reader.m_text.clear();
        if (parent == Role::Document)
            reader.OnRoot(role, TextOf(local));
    }

    static void OnEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
    {
        Reader& reader = Of(context);
        if (reader.m_open.empty())
            return;
        const Role role = reader.m_open.back();
        reader.m_open.pop_back();
        if (IsLocation(role))
            reader.Keep(role, Trimmed(reader.m_text));
    }

    static void OnText(void* context, const xmlChar* text, int length)
    {
        Reader& reader = Of(context);
        if (reader.m_open.empty())
            return;
        if (IsLocation(reader.m_open.back()))
            reader.m_text.append(reinterpret_cast<const char*>(text),
                                 static_cast<std::size_t>(length));
    }

    // Only a fatal error ends reading; the others (a namespace fault) leave the rest readable.
    static void OnError(void* context, xmlErrorPtr error)
    {
        if (error == nullptr || error->level != XML_ERR_FATAL)
            return;
        const std::string where =
            error->line > 0 ? " at line " + std::to_string(error->line) : std::string();
        Of(context).Fault("malformed XML" + where + ": " +
                          Trimmed(TextOf(reinterpret_cast<const xmlChar*>(error->message))));
    }

    void OnRoot(Role role, std::string_view local)
    {
        if (role == Role::UrlSet || role == Role::Index) {
            m_result.kind = role == Role::UrlSet ? Sitemap::Kind::UrlSet : Sitemap::Kind::Index;
            return;
        }
        Fault("the root element <" + std::string(local) +
              "> is neither a sitemap's <urlset> nor <sitemapindex>");
        xmlStopParser(m_parser.get());
    }

    void Keep(Role role, std::string location)
    {
        if (location.empty())
            return;
        if (role == Role::PictureLoc) {
            m_result.pictures.push_back(std::move(location));
            return;
        }
        std::vector<std::string>& kept = role == Role::PageLoc ? m_result.pages : m_result.sitemaps;
        if (kept.size() == m_bounds.locations) {
            Cut();
            return;
        }
        kept.push_back(std::move(location));
    }

    void Cut()
    {
        m_result.cut = true;
        xmlStopParser(m_parser.get());
    }

    SitemapBounds m_bounds;
    const Libxml2ErrorsOfThisThread m_errors;
    std::unique_ptr<xmlParserCtxt, ParserFree> m_parser;
    Sitemap m_result;
    std::vector<Role> m_open; // the roles of the open elements, the root first
    std::string m_text;       // the text of the last location opened
    std::size_t m_pushed = 0;
};

bool IsGzip(std::string_view bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
           static_cast<unsigned char>(bytes[1]) == 0x8b;
}

// Inflates the gzip members one after another into the reader, a piece at a time, for as long
// as it reads; true when every member was inflated whole.
bool InflateInto(std::string_view gzip, Reader& reader)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        reader.Fault("zlib could not start");
        return false;
    }
    std::vector<char> piece(kPieceBytes);
    int status = Z_OK;
    while (reader.Reading()) {
        if (stream.avail_in == 0) {
            const std::size_t take = std::min<std::size_t>(gzip.size(), UINT_MAX);
            // zlib's API takes no const input but never writes it.
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
            stream.avail_in = static_cast<uInt>(take);
            gzip.remove_prefix(take);
        }
        stream.next_out = reinterpret_cast<Bytef*>(piece.data());
        stream.avail_out = static_cast<uInt>(piece.size());
        status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = piece.size() - stream.avail_out;
        if (!reader.Push(piece.data(), produced))
            break;
        if (status == Z_STREAM_END) {
            if (stream.avail_in == 0 && gzip.empty())
                break;
            inflateReset(&stream); // another member follows
            status = Z_OK;
        } else if (status == Z_BUF_ERROR) {
            reader.Fault("the gzip data ends early");
            break;
        } else if (status != Z_OK) {
            reader.Fault(
                std::string("damaged gzip data: ") +
                (stream.msg != nullptr ? stream.msg : "zlib error " + std::to_string(status)));
            break;
        }
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END && reader.Reading();
}

} // namespace

Sitemap ReadSitemap(std::string_view bytes, const SitemapBounds& bounds)
{
    InitLibxml2Once();
    Reader reader(bounds);
    const bool whole =
        IsGzip(bytes) ? InflateInto(bytes, reader) : reader.Push(bytes.data(), bytes.size());
    if (whole)
        reader.Finish();
    return std::move(reader).Result();
}
