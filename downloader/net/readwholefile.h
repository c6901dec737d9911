#pragma once

#include <string>

// Reads a regular file whole. False, with "PATH: cannot be read (reason)" in error, when it
// cannot be opened or read or is no regular file.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error);
