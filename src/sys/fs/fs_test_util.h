// Helpers shared by the file stand-in's tests.
#pragma once

#include "sys/fs/fs.h"
#include "testing/zv_test.h"

#include <fstream>
#include <iterator>
#include <string>

// A Linux path in the program's form, as UTF-16.
inline std::u16string FsTestWide(const std::string& linuxPath) {
    std::u16string out;
    for (unsigned char c : linuxPath)
        out += c == '/' ? u'\\' : char16_t(c);   // test paths are ASCII
    return out;
}

inline std::string FsTestNarrow(const std::u16string& wide) {
    std::string out;
    for (char16_t c : wide)
        out += char(c);
    return out;
}

// A fresh folder for the test, in both forms.
struct FsTestDir {
    std::string linux_ = ZvTestTempDir();
    std::u16string wide = FsTestWide(linux_);

    std::u16string W(const char* name) const { return wide + u"\\" + FsTestWide(name); }
    std::string L(const char* name) const { return linux_ + "/" + name; }
};

inline void FsTestWriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string FsTestReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
