#pragma once

#include <string>

namespace testsupport {

// A folder of its own for a test, made fresh in the system's temporary folder ($TMPDIR when it
// is set) and removed with everything in it at the end; links in it are removed, never
// followed. A folder that cannot be made fails the test.
class TempFolder
{
public:
    // `prefix` starts the folder's name: "tarvine-store" makes ".../tarvine-store-Ab12Cd".
    explicit TempFolder(const std::string& prefix = "tarvine-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

} // namespace testsupport
