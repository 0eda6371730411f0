// Helpers shared by this folder's tests.
#pragma once

#include <string>

// A Linux path in the program's form ("/" becomes "\").
inline std::u16string ProgramPath(const std::string& linuxPath) {
    std::u16string out;
    for (unsigned char c : linuxPath)
        out += c == '/' ? u'\\' : char16_t(c);   // test paths are ASCII
    return out;
}

inline std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}
