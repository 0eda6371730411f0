/*
 * Keeps a catalogue of message layouts and, on each send, picks one, fills its fields from a
 * seeded generator and broadcasts it. SendOne drives the work: it calls Draw for each field, and
 * Draw takes its integers from Word and Id and appends the value to the description. All draws
 * share one generator, so a seed repeats a run only while the catalogue order, the known ids and
 * the number of draws per field stay the same.
 */
#include "ui/game/uirandom_testing.h"

#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "ui/uimsg.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

const uint32_t s_edgeWords[] = {0, 1, 2, 3, 7, 8, 0x7F, 0xFF, 0x100, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000,
                                0xFFFFFFFE, 0xFFFFFFFF};

// Must list each kind for which Draw returns an address; SendOne cuts the value of any other kind
// to 32 bits.
bool IsPointer(UiRandomNotices::Field field) {
    return field == UiRandomNotices::TEXT || field == UiRandomNotices::WORD_ARRAY ||
           field == UiRandomNotices::FLOATS_OUT;
}

}  // namespace

UiRandomNotices::UiRandomNotices(uint32_t seed) : m_random(seed) {
    // The records of ui/uimsg.h and of the senders' headers it includes.
    AddValue(UI_MSG_AGENT_VIEW_CREATED, AGENT);
    AddValue(UI_MSG_AGENT_VIEW_DESTROYED, AGENT);
    Add(UI_MSG_AGENT_CONDITION_CHANGED, {AGENT, WORD, WORD});
    Add(UI_MSG_AGENT_SELECTION_CHANGED, {AGENT, BOOL_WORD, AGENT, BOOL_WORD, AGENT, BOOL_WORD});
    AddValue(UI_MSG_CONTROLLED_AGENT_SET, AGENT);
    AddValue(UI_MSG_AGENT_INIT_REPORTING, WORD);
    Add(UI_MSG_CHAT_MESSAGE, {WORD, TEXT});
    Add(UI_MSG_GADGET_TEXT, {WORD, AGENT, TEXT});
    Add(UI_MSG_NOTICE_TEXT, {WORD, AGENT, TEXT});
    Add(UI_MSG_AGENT_ACTION, {WORD, AGENT});
    Add(UI_MSG_PLAYER_ACTION, {WORD, PLAYER});
    Add(UI_MSG_TRADE_OPENED, {BOOL_WORD, AGENT});
    AddValue(UI_MSG_TRADE_CANCELLED, WORD);
    AddValue(UI_MSG_TRADE_COMPLETED, WORD);
    // A record of one word still goes out by address, unlike the AddValue messages above, whose
    // word takes the place of the pointer.
    Add(UI_MSG_TRADE_ITEM_ADDED, {WORD});
    Add(UI_MSG_TRADE_ITEM_REMOVED, {WORD});
    Add(UI_MSG_TRADE_OFFER_COUNT, {WORD});
}

// Duplicates are kept: an id added twice has two entries and is drawn twice as often.
void UiRandomNotices::Add(uint32_t msgId, std::vector<Field> fields) {
    m_notices.push_back({msgId, false, std::move(fields)});
}

void UiRandomNotices::AddValue(uint32_t msgId, Field field) { m_notices.push_back({msgId, true, {field}}); }

uint32_t UiRandomNotices::Word() {
    if (m_random() % 2)
        return s_edgeWords[m_random() % std::size(s_edgeWords)];
    return uint32_t(m_random());
}

uint32_t UiRandomNotices::Id(const std::vector<uint32_t>& known) {
    switch (m_random() % 4) {
    case 0:
        return 0;
    case 1:
    case 2:
        // With no known ids this half of the draws falls through to Word, so three in four ids are
        // then arbitrary words.
        if (!known.empty())
            return known[m_random() % known.size()];
        [[fallthrough]];
    default:
        return Word();
    }
}

uint64_t UiRandomNotices::Draw(Field field, uint32_t previous, std::string* text) {
    switch (field) {
    case WORD: {
        const uint32_t w = Word();
        *text += std::to_string(w);
        return w;
    }
    case BOOL_WORD: {
        const uint32_t w = m_random() % 4 ? m_random() % 2 : Word();
        *text += std::to_string(w);
        return w;
    }
    case AGENT:
    case PLAYER: {
        const uint32_t id = Id(field == AGENT ? m_agents : m_players);
        *text += std::to_string(id);
        return id;
    }
    case TEXT: {
        if (!(m_random() % 4)) {
            *text += "null";
            return 0;
        }
        // A coded text as a sender would make it: a string id (known or not,
        // up to the last there can be), with a literal or a number.
        const uint32_t ids[] = {1, 8, 1000, TEXT_STRING_NONE - 1, TEXT_STRING_NONE};
        const TextStringId id = ids[m_random() % std::size(ids)];
        const char16_t* coded = m_random() % 2 ? TextEncode(id, TEXT_PARAM_LITERAL_FIRST, u"[a]\\b", 0)
                                               : TextEncode(id, TEXT_PARAM_NUMBER_FIRST, Word(), 0);
        // Copied because the record holds only the address, which must outlast this call.
        m_texts.emplace_back(coded);
        *text += "text#" + std::to_string(id);
        return reinterpret_cast<uintptr_t>(m_texts.back().c_str());
    }
    case WORD_ARRAY: {
        // At least as many words as the count before it says, when that
        // count is a sane one; a sender never passes fewer.
        const uint32_t count = previous <= 4096 ? previous : 0;
        // The extra word keeps data() non-null when the count is 0. Growing the outer vector moves
        // the inner ones but not their heap buffers, so addresses already handed out stay good.
        m_arrays.emplace_back(count + 1);
        for (uint32_t& w : m_arrays.back())
            w = Word();
        *text += "array[" + std::to_string(count) + "]";
        if (!count && m_random() % 2)
            return 0;
        return reinterpret_cast<uintptr_t>(m_arrays.back().data());
    }
    case FLOATS_OUT: {
        // Starts as NaN, so a receiver that reads the floats before filling them gets no plausible
        // number.
        m_floats.emplace_back(3, std::numeric_limits<float>::quiet_NaN());
        *text += "out[3]";
        return reinterpret_cast<uintptr_t>(m_floats.back().data());
    }
    case FLOAT: {
        const float edges[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1e30f, -1e30f, std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()};
        const float f = edges[m_random() % std::size(edges)];
        *text += std::to_string(f);
        uint32_t bits;
        // Copies the bit pattern, not the number: -0.0f becomes 0x80000000, where a cast would
        // give 0.
        std::memcpy(&bits, &f, sizeof(bits));
        return bits;
    }
    }
    return 0;
}

uint32_t UiRandomNotices::SendOne() {
    if (m_notices.empty())
        return 0;
    m_texts.clear();
    m_arrays.clear();
    m_floats.clear();
    const Notice& notice = m_notices[m_random() % m_notices.size()];
    char id[16];
    std::snprintf(id, sizeof(id), "0x%08X", notice.msgId);
    // The description is complete before the broadcast, so a failure inside a receiver can still
    // be reported with its record.
    m_last = std::string(id) + " {";
    if (notice.value) {
        const uint64_t value = Draw(notice.fields[0], 0, &m_last);
        m_last += "}";
        FrameBroadcastMsg(notice.msgId, reinterpret_cast<void*>(uintptr_t(value)), nullptr);
        return notice.msgId;
    }
    // Eight bytes per field cover the worst case, since a pointer's padding only uses up what an
    // earlier word left over. The spare element keeps the address non-null for a record without
    // fields, and zeroing makes padding read as 0.
    m_record.assign(notice.fields.size() + 1, 0);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(m_record.data());
    size_t offset = 0;
    uint32_t previous = 0;
    for (size_t i = 0; i < notice.fields.size(); ++i) {
        if (i)
            m_last += ", ";
        const Field field = notice.fields[i];
        const uint64_t value = Draw(field, previous, &m_last);
        if (IsPointer(field)) {
            // Rounds up to a multiple of 8: in {WORD, TEXT} the word ends at 4, so the pointer
            // goes to 8 and the record ends at 16.
            offset = (offset + 7) & ~size_t(7);
            std::memcpy(bytes + offset, &value, 8);
            offset += 8;
        } else {
            const uint32_t word = uint32_t(value);
            std::memcpy(bytes + offset, &word, 4);
            offset += 4;
            // Pointer fields leave this alone, so two arrays in a row are both sized by the same
            // count.
            previous = word;
        }
    }
    m_last += "}";
    // An out word for the messages that answer through one.
    uint32_t out = 0;
    FrameBroadcastMsg(notice.msgId, bytes, &out);
    return notice.msgId;
}
