// Our English wording (tools/strtool/data/english.txt, "ID text" lines in
// UTF-8, "\n" for a line break) as the string table of a golden picture,
// so that the pictures show the words a player reads.
#pragma once

#include "engine/text/text.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace uigolden {

inline std::vector<std::pair<TextStringId, std::u16string>> EnglishTexts(const char* path) {
    std::vector<std::pair<TextStringId, std::u16string>> texts;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] < '0' || line[0] > '9')
            continue;
        char* rest = nullptr;
        const unsigned long id = std::strtoul(line.c_str(), &rest, 10);
        std::string words = *rest == ' ' ? rest + 1 : rest;
        for (size_t at = words.find("\\n"); at != std::string::npos; at = words.find("\\n", at))
            words.replace(at, 2, "\n");
        std::u16string wide;
        for (size_t k = 0; k < words.size();) {
            const unsigned char c = uint8_t(words[k]);
            const size_t units = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            uint32_t point = units == 1 ? c : c & (0x7F >> units);
            for (size_t n = 1; n < units && k + n < words.size(); ++n)
                point = point << 6 | (uint8_t(words[k + n]) & 0x3F);
            k += units;
            if (point >= 0x10000) {
                point -= 0x10000;
                wide += char16_t(0xD800 + (point >> 10));
                wide += char16_t(0xDC00 + (point & 0x3FF));
            } else {
                wide += char16_t(point);
            }
        }
        texts.emplace_back(TextStringId(id), wide);
    }
    return texts;
}

}  // namespace uigolden
