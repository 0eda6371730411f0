// The handlers of the statistics, faction value, title and effect counter
// messages.
#include "game/char/charmsg_internal.h"
#include "game/char/charmsgs.h"
#include "game/char/charworldcli.h"
#include "net/msg/msgcheck.h"

#include <iterator>

namespace {

// The position in the array is the statistic's index: m.value lands at 0 and m.value15 at 14.
// Reordering the initialiser would shift every value after it.
int OnStats(const void* record, void*) {
    const auto m = CharRecvStatsDecode(record);
    const uint32_t values[15] = {m.value,   m.value2,  m.value3,  m.value4,  m.value5,
                                 m.value6,  m.value7,  m.value8,  m.value9,  m.value10,
                                 m.value11, m.value12, m.value13, m.value14, m.value15};
    CharCliSetStats(values);
    return 1;
}

// The handler signature has no room for saying which faction is meant, so the index is a template
// argument fixed in s_rows.
template <uint32_t Which>
int OnFaction(const void* record, void*) {
    uint32_t words[2];
    // Copies the first two words of the raw record; the value is the second one, after the word
    // that leads the record.
    std::memcpy(words, record, sizeof words);
    CharCliSetFaction(Which, words[1]);
    return 1;
}

// The index must be below 15, matching the fifteen values of OnStats. The amount is read as
// signed, so 0xFFFFFFFF takes one away.
int OnStatAdd(const void* record, void*) {
    const auto m = CharRecvStatAddDecode(record);
    SERVER_CHECK(m.id, m.value < 15);
    CharCliAddStat(m.value, int32_t(m.value2));
    return 1;
}

int OnStatsVis(const void* record, void*) {
    const auto m = CharRecvStatsVisDecode(record);
    CharCliSetStatsVisMask(m.value, m.value2);
    return 1;
}

int OnTitleRank(const void* record, void*) {
    const auto m = CharRecvTitleRankDecode(record);
    SERVER_CHECK(m.id, CharMsgTextOk(m.text));
    CharCliTitleRankSet(m.value, m.value2, m.value3, m.text);
    return 1;
}

int OnTitleValue(const void* record, void*) {
    const auto m = CharRecvTitleValueDecode(record);
    CharCliTitleSetValue(m.value, m.value2);
    return 1;
}

// m.value names the title and is kept out of data, which starts at value2 and ends with value9 at
// index 7. One bad text drops the whole title.
int OnTitle(const void* record, void*) {
    const auto m = CharRecvTitleDecode(record);
    SERVER_CHECK(m.id, CharMsgTextOk(m.text) && CharMsgTextOk(m.text2));
    const uint32_t data[8] = {m.value2, m.value3, m.value4, m.value5, m.value6, m.value7, m.value8, m.value9};
    CharCliTitleSet(m.value, data, m.text, m.text2);
    return 1;
}

int OnEffectCounter(const void* record, void*) {
    const auto m = CharRecvEffectCounterDecode(record);
    CharCliSetEffectCounter(m.value, m.value2);
    return 1;
}

// The four faction messages map to indices 0 to 3 in order.
const CharMsgHandlerRow s_rows[] = {
    {CHAR_SMSG_STATS, OnStats},
    {CHAR_SMSG_FACTION_A, OnFaction<0>},
    {CHAR_SMSG_FACTION_B, OnFaction<1>},
    {CHAR_SMSG_FACTION_C, OnFaction<2>},
    {CHAR_SMSG_FACTION_D, OnFaction<3>},
    {CHAR_SMSG_STAT_ADD, OnStatAdd},
    {CHAR_SMSG_STATS_VIS, OnStatsVis},
    {CHAR_SMSG_TITLE_RANK, OnTitleRank},
    {CHAR_SMSG_TITLE_VALUE, OnTitleValue},
    {CHAR_SMSG_TITLE, OnTitle},
    {CHAR_SMSG_EFFECT_COUNTER, OnEffectCounter},
};

}  // namespace

CharMsgHandlerRows CharMsgStatHandlers() { return {s_rows, uint32_t(std::size(s_rows))}; }
