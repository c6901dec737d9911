/*
 * Creates a uniquely named temporary folder with mkdtemp and removes it recursively on
 * destruction.
 */
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace testsupport {

TempFolder::TempFolder(const std::string& prefix)
{
    std::error_code error;
    std::string pattern =
        (std::filesystem::temp_directory_path(error) / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the trailing XXXXXX in place, so `pattern` holds the made path; on failure
    // m_path stays empty and the destructor removes nothing.
    if (!error && mkdtemp(pattern.data()) != nullptr)
        m_path = pattern;
    else
        ADD_FAILURE() << "cannot make a temporary folder from " << pattern;
}

TempFolder::~TempFolder()
{
    if (m_path.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

} // namespace testsupport
