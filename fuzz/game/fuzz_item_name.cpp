// Item codes and base names from the server on any bytes: the code is
// measured as a message's words, composed into every text the item records
// and the windows ask for, and each text decodes, every string at hand,
// without a fault.
//
// Input: a 20-byte head (base-name kind, item type, quantity, item flags,
// request flags, scale level, base-name length, value, extra gold), the
// base name's units when the kind asks for raw units, then the code words.
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "game/item/itemcode.h"
#include "game/item/itemname.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

int s_calls;
void OnText(void*, const char16_t* string) {
    Check(string != nullptr);
    ++s_calls;
}

void Decode(const char16_t* coded) {
    if (!coded)
        return;
    Check(TextValidateCoded(coded));
    s_calls = 0;
    TextDecode(coded, OnText, nullptr);
    Check(s_calls == 1);
}

CItemName* Composer() {
    static CItemName* s_composer = new CItemName;
    return s_composer;
}

void Run(const uint8_t* data, size_t size) {
    constexpr size_t HEAD = 20;
    if (size < HEAD)
        return;
    uint32_t baseKind = data[0];
    uint32_t itemType = data[1];
    uint32_t quantity = uint32_t(data[2]) | uint32_t(data[3]) << 8;
    uint32_t itemFlags = U32(data + 4);
    uint32_t request = uint32_t(data[8]) | uint32_t(data[9]) << 8;
    uint32_t scaleLevel = data[10];
    uint32_t baseUnits = data[11];
    uint32_t value = U32(data + 12);
    uint32_t extraGold = U32(data + 16);
    data += HEAD;
    size -= HEAD;

    std::vector<char16_t> base;
    if (baseKind & 1) {
        size_t bytes = baseUnits * 2u < size ? baseUnits * 2u : size & ~size_t(1);
        for (size_t i = 0; i < bytes; i += 2)
            base.push_back(char16_t(data[i] | data[i + 1] << 8));
        data += bytes;
        size -= bytes;
    }
    base.push_back(0);

    std::vector<uint32_t> code;
    for (size_t i = 0; i + 4 <= size; i += 4)
        code.push_back(U32(data + i));

    uint32_t measured = 0;
    if (ItemCodeMeasure(code.data(), uint32_t(code.size()), &measured))
        Check(measured < code.size() && code[measured] == ITEM_CODE_TERMINATOR);
    else
        Check(measured == 0);

    CTextSourceFake strings;
    strings.SetFallback(u"%num1%-%str1%-%str2%-%str3%");
    const char16_t* name = nullptr;
    const char16_t* singular = nullptr;
    const char16_t* description = nullptr;
    // As a record composes its texts, and as a window asks with its own
    // request.
    for (uint32_t flags : {uint32_t(ITEM_NAME_REQ_RECORD), request}) {
        const char16_t* baseName = (baseKind & 1) ? base.data() : TextEncodeId(5000);
        Composer()->Compose(baseName, quantity, itemType, scaleLevel, flags, itemFlags, value, extraGold,
                            uint32_t(code.size()), code.data(), &name, &singular, &description);
        Check(name && singular);
        Decode(name);
        Decode(singular);
        Decode(description);
        TextReleaseBuffers();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Run(data, size);
    return 0;
}
