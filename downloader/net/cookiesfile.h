#pragma once

#include <string>
#include <vector>

// The cookie lines of a Netscape cookies.txt (what browsers' export add-ons write), checked one
// by one: seven tab-separated fields "domain  subdomains  path  secure  expiry  name  value",
// "TRUE" or "FALSE" flags, a path from "/", a whole-number expiry (0: for the session only). A
// domain may carry the "#HttpOnly_" prefix; other lines starting with "#", and blank lines, are
// comments. The lines come back as written, ready for libcurl's CURLOPT_COOKIELIST. On a bad
// line: false, and `error` says "line N: what is wrong" without the cookie's value.
bool ParseCookiesText(const std::string& text, std::vector<std::string>* lines, std::string* error);

// Reads and checks the file at `path` (UTF-8); an error starts with the path:
// "cookies.txt line 3: ...", "cookies.txt: cannot be read (No such file or directory)".
bool LoadCookiesFile(const std::string& path, std::vector<std::string>* lines, std::string* error);
