// Writes a synthetic site for the crawl benchmark: a tree of pages, each with one small
// content, and links of every kind a crawler meets.
//
//   gensite OUTDIR BASEURL [PAGES]
//
// Page i lives at <folder i>/index.html, its content at <folder i>/img<i>.jpg; the folders
// form a tree with three children per page below /site. Each page links (about ten links):
// its children (a few through <frame>), its content through <img src="./..."> and again as a
// duplicate and with a #fragment, its parent page through "../", the top page root-relative,
// another page's content root-relative, another page by an absolute URL, a page on another
// host, and now and then two broken links. OUTDIR/expected.txt tells what a complete crawl
// saves: "pages P", "contents C", "bytes B".
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kChildren = 3;

bool MakeFolders(const std::string& path)
{
    for (std::string::size_type slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        if (mkdir(path.substr(0, slash).c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

std::uint32_t Mix(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

// 400 to 3999 bytes of data that differs from content to content.
std::string ContentBytes(int i)
{
    std::string data(400 + Mix(static_cast<std::uint32_t>(i)) % 3600, '\0');
    std::uint32_t state = Mix(static_cast<std::uint32_t>(i) + 1);
    for (char& byte : data) {
        state = state * 1664525U + 1013904223U;
        byte = static_cast<char>(state >> 24);
    }
    return data;
}

std::string Page(int i, const std::vector<std::string>& folder, const std::string& base)
{
    const int count = static_cast<int>(folder.size());
    const std::string own = "img" + std::to_string(i) + ".jpg";
    std::string html = "<html><head><title>Page " + std::to_string(i) + "</title></head><body>\n";
    for (int c = kChildren * i + 1; c <= kChildren * i + kChildren && c < count; ++c) {
        const std::string child = "n" + std::to_string(c) + "/index.html";
        if (i % 50 == 0 && c == kChildren * i + 1)
            html += "<frame src=\"" + child + "\">\n";
        else
            html += "<a href=\"" + child + "\">child " + std::to_string(c) + "</a>\n";
    }
    html += "<img src=\"./" + own + "\" alt=\"content\">\n";
    html += "<a href=\"" + own + "\">the same content</a>\n";
    html += "<a href=\"" + own + "#large\">the same content, large</a>\n";
    if (i > 0)
        html += "<a href=\"../index.html\">up</a>\n";
    html += "<a href=\"/site/index.html\">top</a>\n";
    const int j = static_cast<int>(Mix(static_cast<std::uint32_t>(i) * 7919U + 13U) % count);
    html += "<a href=\"" + folder[j] + "/img" + std::to_string(j) + ".jpg\">elsewhere</a>\n";
    const int k = static_cast<int>(Mix(static_cast<std::uint32_t>(i) * 104729U + 7U) % count);
    html += "<a href=\"" + base + folder[k] + "/index.html\">another page</a>\n";
    html += "<a href=\"http://other.invalid/pictures/img.jpg\">another site</a>\n";
    if (i % 100 == 7) {
        html += "<a href=\"missing" + std::to_string(i) + ".jpg\">broken</a>\n";
        html += "<a href=\"gone" + std::to_string(i) + ".html\">broken page</a>\n";
    }
    html += "</body></html>\n";
    return html;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: gensite OUTDIR BASEURL [PAGES]\n");
        return 2;
    }
    const std::string out = argv[1];
    const std::string base = argv[2];
    const int count = argc > 3 ? std::atoi(argv[3]) : 20000;
    if (count < 1) {
        std::fprintf(stderr, "gensite: PAGES must be at least 1\n");
        return 2;
    }

    std::vector<std::string> folder(count);
    folder[0] = "/site";
    for (int i = 1; i < count; ++i)
        folder[i] = folder[(i - 1) / kChildren] + "/n" + std::to_string(i);

    long long bytes = 0;
    for (int i = 0; i < count; ++i) {
        const std::string dir = out + folder[i];
        if (!MakeFolders(dir)) {
            std::fprintf(stderr, "gensite: cannot create %s\n", dir.c_str());
            return 1;
        }
        std::ofstream(dir + "/index.html", std::ios::binary) << Page(i, folder, base);
        const std::string data = ContentBytes(i);
        std::ofstream(dir + "/img" + std::to_string(i) + ".jpg", std::ios::binary) << data;
        bytes += static_cast<long long>(data.size());
    }
    std::ofstream(out + "/expected.txt")
        << "pages " << count << "\ncontents " << count << "\nbytes " << bytes << "\n";
    return 0;
}
