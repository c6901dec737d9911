#pragma once

// Folder trees for the converter's tests: a fresh temporary folder per test, files written
// into it, and the tree listed whole so a test can compare it exactly.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <dirent.h>
#include <gtest/gtest.h>

#include "support/tempfolder.h"

using testsupport::TempFolder;

inline void MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0777);
    mkdir(path.c_str(), 0777);
}

// Writes `content` to `path`, making its folders first.
inline void WriteFile(const std::string& path, const std::string& content = "x")
{
    MakeFolders(path.substr(0, path.rfind('/')));
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void ListInto(const std::string& root, const std::string& relative,
                     std::vector<std::string>& entries)
{
    DIR* folder = opendir((root + "/" + relative).c_str());
    ASSERT_NE(folder, nullptr) << root + "/" + relative;
    bool empty = true;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        empty = false;
        const std::string path = relative + name;
        struct stat info;
        lstat((root + "/" + path).c_str(), &info);
        if (S_ISDIR(info.st_mode)) {
            ListInto(root, path + "/", entries);
        } else if (S_ISLNK(info.st_mode)) {
            char target[4096];
            const ssize_t length = readlink((root + "/" + path).c_str(), target, sizeof target);
            entries.push_back(path + " -> " + std::string(target, std::max<ssize_t>(length, 0)));
        } else {
            entries.push_back(path);
        }
    }
    closedir(folder);
    if (empty && !relative.empty())
        entries.push_back(relative);
}

// Every file and link below `root` by its relative path ("a/b.txt", "link -> target"), and
// every empty folder with a trailing "/"; sorted. Links are listed, never followed.
inline std::vector<std::string> ListTree(const std::string& root)
{
    std::vector<std::string> entries;
    ListInto(root, "", entries);
    std::sort(entries.begin(), entries.end());
    return entries;
}
