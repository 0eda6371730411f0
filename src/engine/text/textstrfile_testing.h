// Writes string files from tables, so that every test file is made from
// readable text rather than kept as bytes.
//
//   std::vector<uint8_t> file = TextStringFileWrite({
//       {u"plain text"},
//       {u"packed", TEXT_STRING_FORM_PACKED},
//       {u"secret", TEXT_STRING_FORM_PLAIN, 0x1122334455667788},   // enciphered
//   });
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum TextStringForm : uint32_t {
    TEXT_STRING_FORM_PLAIN,
    TEXT_STRING_FORM_PACKED,   // the narrowest codes that hold the text
    TEXT_STRING_FORM_RAW,      // header fields and payload as given
};

struct TextStringFileEntry {
    // For TEXT_STRING_FORM_RAW: the header as it stands and the payload bytes.
    TextStringFileEntry(std::u16string text = {}, TextStringForm form = TEXT_STRING_FORM_PLAIN, uint64_t key = 0,
                        uint16_t bytes = 0, uint16_t base = 0, uint8_t bits = 0, std::vector<uint8_t> payload = {})
        : text(std::move(text)), form(form), key(key), bytes(bytes), base(base), bits(bits), payload(std::move(payload)) {}

    std::u16string text;
    TextStringForm form;
    uint64_t key;   // enciphers the payload when not 0
    uint16_t bytes;
    uint16_t base;
    uint8_t bits;
    std::vector<uint8_t> payload;
};

// One record.
std::vector<uint8_t> TextStringRecordWrite(const TextStringFileEntry& entry);
// The records of entries in order.
std::vector<uint8_t> TextStringFileWrite(const std::vector<TextStringFileEntry>& entries);
