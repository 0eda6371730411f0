// netclient's text in and out: the command line's bytes as UTF-16 units,
// and UTF-16 text as the inside of a JSON string (printable ASCII as it
// stands, quotes and backslashes escaped, everything else as \uXXXX).
#pragma once

#include "net/msg/msgtext_testing.h"

#include <string>
#include <string_view>

inline std::u16string NetWide(const std::string& text) {
    std::u16string out;
    for (unsigned char c : text)
        out += char16_t(c);
    return out;
}

inline std::string NetJson(std::u16string_view text) { return MsgTestingJsonText(text); }
