// Tamvexer's path conversion (ConvertFolderPath). Input: one byte for the depth (-1 to 4), then
// the path below the root as the folder walk finds it (bytes, not always UTF-8). Promises: the
// name's bytes come back through the name conversion unchanged; the result lies below the root
// with no "." or ".." component; no more folders than the depth; converting the result again
// at the same depth changes nothing (unless it ends in a separator, which leaves the file
// where it is); the same input, the same result.

#include "converter/fsname.h"
#include "converter/pathconversion.h"
#include "fuzz/fuzzsupport.h"

#include <algorithm>

namespace {

const std::string kRoot = "/fuzz/root";

// A tail the walk can find: names that are not empty, "." or "..", with "/" between them.
bool IsWalkedTail(std::string_view tail)
{
    if (tail.find('\0') != std::string_view::npos)
        return false;
    const std::vector<std::string> names = PathComponents(tail);
    return std::none_of(names.begin(), names.end(), [](const std::string& name) {
        return name.empty() || name == "." || name == "..";
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int depth = data[0] % 6 - 1;
    const std::string_view tail = BytesOf(data + 1, size - 1);
    if (!IsWalkedTail(tail))
        return 0;
    const std::string pathBytes = kRoot + "/" + std::string(tail);
    const wxString root = FromFsName(kRoot.c_str());
    const wxString path = FromFsName(pathBytes.c_str());
    FUZZ_CHECK(FsName(path) == pathBytes);

    const wxString converted = ConvertFolderPath(root, depth, path);
    FUZZ_CHECK(ConvertFolderPath(root, depth, path) == converted);
    const std::string convertedBytes = FsName(converted);
    FUZZ_CHECK(convertedBytes.compare(0, kRoot.size() + 1, kRoot + "/") == 0);
    const std::string_view convertedTail =
        std::string_view(convertedBytes).substr(kRoot.size() + 1);
    for (const std::string& name : PathComponents(convertedTail))
        FUZZ_CHECK(name != "." && name != "..");

    const bool endsInSeparator = !convertedTail.empty() && convertedTail.back() == '/';
    const auto folders = std::count(convertedTail.begin(), convertedTail.end(), '/') -
                         (endsInSeparator ? 1 : 0);
    if (depth >= 0)
        FUZZ_CHECK(folders <= depth);
    if (!endsInSeparator)
        FUZZ_CHECK(ConvertFolderPath(root, depth, converted) == converted);
    return 0;
}
