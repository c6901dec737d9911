#pragma once

// The header lists of the answers most tests serve: a picture and a page.

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

inline const HeaderList kJpeg = {{"Content-Type", "image/jpeg"}};
inline const HeaderList kHtml = {{"Content-Type", "text/html"}};

} // namespace testsupport
