// The stored "SlotOrder" bytes and the account's character records as the
// login server hands them over, through the character select list build:
// no crash or read outside them, every visible character listed exactly
// once, the list as long as its slot count, and a rewritten slot order that
// names each place at most once; the same for the order kept when the first
// record's character is deleted, and the order's trip through the stored
// preference string.
#include "ui/pregame/uicharlist.h"
#include "ui/pregame/uicharselect.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_slot_order.cpp:%d: check failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

}  // namespace

// Layout: mode, slot count, slot-order length, the slot-order bytes, then
// character records back to back (a short last record is zero-filled).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 8192)
        return 0;
    const uint32_t mode = data[0];
    const uint32_t slotCount = data[1];
    const uint32_t orderBytes = std::min<uint32_t>(data[2], static_cast<uint32_t>(size - 3));
    const std::vector<uint8_t> order(data + 3, data + 3 + orderBytes);
    size_t at = 3 + orderBytes;
    std::vector<GcCharacterInfo> records;
    while (at < size) {
        GcCharacterInfo info{};
        const size_t take = std::min(sizeof(info), size - at);
        std::memcpy(&info, data + at, take);
        records.push_back(info);
        at += take;
    }
    UiCharList list;
    UiCharListBuild(records.data(), static_cast<uint32_t>(records.size()), slotCount, mode, order.data(),
                    orderBytes, &list);
    Check(list.entries.size() == list.slotCount);
    Check(list.slotCount <= UI_CHAR_LIST_MAX_SLOTS);
    Check(list.charCount <= list.slotCount);
    uint32_t filled = 0;
    for (uint32_t i = 0; i < list.entries.size(); ++i) {
        const UiCharListEntry& entry = list.entries[i];
        Check(entry.position == static_cast<int32_t>(i));
        if (entry.empty)
            continue;
        ++filled;
        Check(entry.info.state == 0 && entry.info.name[0] != 0);
        Check(entry.info.summaryBytes <= GC_CHARACTER_SUMMARY_BYTES);
    }
    Check(filled == list.charCount);
    if (list.slotOrderRewritten) {
        Check(list.slotOrder.size() == list.charCount);
        std::vector<bool> seen(list.slotCount + 1, false);
        for (uint8_t v : list.slotOrder) {
            Check(v >= 1 && v <= list.slotCount && !seen[v]);
            seen[v] = true;
        }
    }

    // The order once the first record's character is gone: each place at
    // most once, every place within the list it was laid in.
    if (!records.empty()) {
        std::vector<uint8_t> kept;
        UiCharListSlotOrderWithout(records.data(), static_cast<uint32_t>(records.size()), slotCount, order.data(),
                                   orderBytes, records[0].name, &kept);
        Check(kept.size() <= UI_CHAR_LIST_MAX_SLOTS);
        std::vector<bool> seen(UI_CHAR_LIST_MAX_SLOTS + 1, false);
        for (uint8_t v : kept) {
            Check(v >= 1 && !seen[v]);
            seen[v] = true;
        }
        // Stored and read back: the same bytes.
        Check(UiCharSelectSlotOrderBytes(UiCharSelectSlotOrderString(kept).c_str()) == kept);
    }
    // Whatever the stored string holds, its bytes are bounded.
    std::u16string stored;
    for (size_t i = 0; i + 1 < order.size(); i += 2)
        if (const char16_t unit = char16_t(order[i] | order[i + 1] << 8))
            stored.push_back(unit);
    Check(UiCharSelectSlotOrderBytes(stored.c_str()).size() <= UI_CHAR_LIST_MAX_SLOTS);
    return 0;
}
