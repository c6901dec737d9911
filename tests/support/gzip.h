#pragma once

#include <string>

namespace testsupport {

// `data` compressed into the gzip format (RFC 1952), as a server sends "Content-Encoding: gzip".
std::string Gzip(const std::string& data);

} // namespace testsupport
