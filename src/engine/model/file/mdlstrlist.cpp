/*
 * Reads a u32 count and that many zero-terminated UTF-16 strings. The list is cleared first and
 * filled only after the last string is complete, so a bad chunk never leaves part of a list.
 */
#include "engine/model/file/mdlfile.h"

#include "base/rtl/shared/handle.h"
#include "base/services/riff.h"
#include "core/endian/endian.h"

void MdlStringListParse(CMdlStringList* list, const uint8_t* chunk, uint32_t bytes) {
    list->strings.clear();
    if (!chunk || bytes < 4)
        return;
    const uint32_t count = EndianLoad32(chunk);
    // Every string takes at least its terminator.
    if (count > (bytes - 4) / 2)
        return;
    std::vector<std::u16string> strings;
    strings.reserve(count);
    uint32_t at = 4;
    for (uint32_t i = 0; i < count; ++i) {
        std::u16string text;
        for (;;) {
            // This cannot wrap: at starts at 4 and grows by 2 only when 2 bytes remain.
            if (bytes - at < 2)
                return;   // runs past the chunk: an empty list
            const char16_t c = char16_t(EndianLoad16(chunk + at));
            at += 2;
            if (!c)
                break;
            text += c;
        }
        strings.push_back(std::move(text));
    }
    list->strings = std::move(strings);
}

void MdlStringListRead(CMdlStringList* list, HRiff riff, uint32_t chunkId) {
    unsigned bytes = 0;
    const uint8_t* data = RiffChunkLock(riff, chunkId, &bytes);
    // Runs for a null chunk too, which empties the list.
    MdlStringListParse(list, data, bytes);
    if (data)
        RiffChunkUnlock(riff, chunkId);
}
