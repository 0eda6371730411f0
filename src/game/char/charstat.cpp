// The character's statistics, their visibility, the four faction values,
// the title tracks and rank texts, and the effect counter. Increases are
// shown on the controlled character's view at once and announced together
// once the views' actions reach them.
#include "engine/text/text.h"
#include "game/char/character.h"
#include "game/char/charcontext.h"
#include "game/char/charworldmsg.h"
#include "game/char/charview.h"
#include "game/char/charworld.h"
#include "game/char/charworldcli.h"
#include "game/comm/commcli.h"

#include <algorithm>

using namespace CharWorldUi;

namespace {

// Title tracks and rank texts are indexed by the server's numbers; real
// ones number in the tens.
constexpr uint32_t TITLE_LIMIT = 0x400;
constexpr uint32_t TITLE_RANK_LIMIT = 0x1000;
constexpr uint32_t STAT_CHAT_CHANNEL = 10;
constexpr TextStringId STRING_STAT_9 = 84410;
constexpr TextStringId STRING_RANK_DECIMAL = 33145;
constexpr TextStringId STRING_RANK_NUMBER = 4;
constexpr TextStringId STRING_RANK_WITH_NUMBER = 33146;
constexpr TextStringId STRING_RANK_FIRST = 10;
constexpr TextStringId STRING_RANK_OTHER = 11;

// The number itself travels in the pointer argument, so a receiver casts it back to an integer and
// must not dereference it; a value of 0 arrives as a null pointer.
void BroadcastValue(uint32_t id, uint32_t value) {
    CharStateBroadcast(id, reinterpret_cast<void*>(uintptr_t(value)));
}

// Does nothing without a controlled agent or a command hook. Only statistics 0, 1, 3, 5 and 11
// have an effect; the others leave through the default case before any command is sent.
void ShowOnView(uint32_t stat, int32_t delta) {
    const uint32_t agent = CharCliAgentGetControlled();
    const CharViewCalls& calls = CharCliGetViewCalls();
    if (!agent || !calls.command)
        return;
    // This first form serves statistic 0 and carries the amount one place earlier than the Effect5
    // forms below, which use that place for a kind from 0 to 3.
    CharViewCommand c{CharViewCmd::Effect4, agent, 0, uint32_t(delta), 0, 0, 0};
    switch (stat) {
    case 0:
        break;
    case 1: c = {CharViewCmd::Effect5, agent, 0, 0, uint32_t(delta), 0, 0}; break;
    case 3: c = {CharViewCmd::Effect5, agent, 0, 1, uint32_t(delta), 0, 0}; break;
    case 5: c = {CharViewCmd::Effect5, agent, 0, 3, uint32_t(delta), 0, 0}; break;
    case 11: c = {CharViewCmd::Effect5, agent, 0, 2, uint32_t(delta), 0, 0}; break;
    default:
        return;
    }
    calls.command(c);
}

// The deferred flush: after a reset nothing is pending and it does nothing.
void Flush(void*) {
    CharWorldState* w = CharWorld();
    if (!w || !w->pendingStat)
        return;
    // Cleared before the broadcasts, so a listener that adds to a statistic meanwhile schedules a
    // flush of its own instead of relying on this one.
    w->pendingStat = false;
    uint32_t changed[CHAR_STATS];
    uint32_t n = 0;
    // The first pass brings every differing shown value up to date before anything is announced,
    // so a listener told of one statistic already reads the new values of the others. A rise and a
    // fall that cancel out leave the pair equal and are not announced.
    for (uint32_t k = 0; k < CHAR_STATS; ++k) {
        if (w->stat[k][0] != w->stat[k][1]) {
            w->stat[k][1] = w->stat[k][0];
            changed[n++] = k;
        }
    }
    for (uint32_t k = 0; k < n; ++k) {
        BroadcastValue(UI_MSG_CHAR_STAT_CHANGED, changed[k]);
        if (changed[k] == 9) {
            const uint32_t value = w->stat[9][1];
            // Values up to 10 give 5, 11 to 15 give 10, and 16 or more give 15; a value of 12 is
            // therefore sent with 10.
            const uint32_t tier = value < 11 ? 5 : value < 16 ? 10 : 15;
            CommCliDisplayText(STAT_CHAT_CHANNEL, TextEncode(STRING_STAT_9, 1, value, 2, tier, 0));
        }
    }
}

}  // namespace

// ---- Statistics

void CharCliSetStats(const uint32_t values[CHAR_STATS]) {
    CharWorldState* w = CharWorld();
    if (!w)
        return;
    for (uint32_t k = 0; k < CHAR_STATS; ++k) {
        const uint32_t old = w->stat[k][1];
        // Both the running total and the shown value are written, so a flush still pending finds
        // no difference left to announce for these values.
        w->stat[k][0] = w->stat[k][1] = values[k];
        // An old value of zero counts as not yet known: 0 to 5 is silent, 5 to 7 is announced, and
        // 7 to 7 is silent. The broadcast happens inside the loop, so its listener can still read
        // old values for higher statistics.
        if (old && old != values[k])
            BroadcastValue(UI_MSG_CHAR_STAT_CHANGED, k);
    }
}

// Changes only the running total in column 0. CharCliGetStat keeps returning column 1 until Flush
// copies the total across, so several calls can end in one announcement.
bool CharCliAddStat(uint32_t stat, int32_t delta) {
    CharWorldState* w = CharWorld();
    if (!w)
        return false;
    if (stat >= CHAR_STATS)
        return CharCliRefuse("statistic", stat);
    // The unsigned addition also subtracts: a total of 5 with a delta of -1 becomes 4.
    w->stat[stat][0] += uint32_t(delta);
    if (delta >= 0)
        ShowOnView(stat, delta);
    if (!w->pendingStat) {
        // Must be set before the flush is handed over, because Flush may run at once and returns
        // early when the flag is clear. While it stays set, further calls only add to the total.
        w->pendingStat = true;
        const CharViewCalls& calls = CharCliGetViewCalls();
        if (calls.runWhenActionsDone)
            calls.runWhenActionsDone(Flush, nullptr);
        else
            Flush(nullptr);
    }
    return true;
}

uint32_t CharCliGetStat(uint32_t stat) {
    const CharWorldState* w = CharWorld();
    return w && stat < CHAR_STATS ? w->stat[stat][1] : 0;
}

void CharCliSetStatsVisMask(uint32_t bits, uint32_t mask) {
    CharWorldState* w = CharWorld();
    if (!w)
        return;
    w->statsVis = (w->statsVis & ~mask) | bits;
    uint32_t msg[2] = {mask, w->statsVis};
    CharStateBroadcast(UI_MSG_CHAR_STATS_VIS_CHANGED, msg);
}

bool CharCliStatIsVisible(uint32_t vis) {
    const CharWorldState* w = CharWorld();
    return w && vis < CHAR_STATS_VIS && (w->statsVis >> vis & 1);
}

uint32_t CharCliGetStatsVisMask() {
    const CharWorldState* w = CharWorld();
    return w ? w->statsVis : 0;
}

// Compares the shown values of statistics 1 and 3: 4 for a tie, 1 when statistic 3 is larger, 0
// when statistic 1 is. So 6 and 6 give 4, and 6 and 2 give 0. Without a world both read as 0,
// which is a tie.
uint32_t CharCliGetStatPair() {
    const uint32_t s1 = CharCliGetStat(1), s3 = CharCliGetStat(3);
    return s1 == s3 ? 4 : s3 >= s1 ? 1 : 0;
}

// ---- Faction values

void CharCliSetFaction(uint32_t which, uint32_t value) {
    // Indexed by the same number as the faction array, so the two orders must agree.
    static constexpr uint32_t s_msg[4] = {UI_MSG_FACTION_A_CHANGED, UI_MSG_FACTION_B_CHANGED,
                                          UI_MSG_FACTION_C_CHANGED, UI_MSG_FACTION_D_CHANGED};
    CharWorldState* w = CharWorld();
    if (!w || which >= 4)
        return;
    w->faction[which] = value;
    CharStateBroadcast(s_msg[which], nullptr);
}

uint32_t CharCliGetFaction(uint32_t which) {
    const CharWorldState* w = CharWorld();
    return w && which < 4 ? w->faction[which] : 0;
}

// ---- Titles

bool CharCliTitleSet(uint32_t index, const uint32_t data[8], const char16_t* name, const char16_t* description) {
    CharWorldState* w = CharWorld();
    if (!w)
        return false;
    // Checked before the resize: a huge index would demand a huge table, and for 0xFFFFFFFF the
    // sum index + 1 would wrap to 0.
    if (index >= TITLE_LIMIT)
        return CharCliRefuse("title", index);
    // Growing also creates the entries below the index; the held flag tells titles that were set
    // from such fillers.
    if (w->titles.size() <= index)
        w->titles.resize(index + 1);
    CharTitle& t = w->titles[index];
    std::copy(data, data + 8, t.data);
    t.name = name ? name : u"";
    t.description = description ? description : u"";
    t.held = true;
    BroadcastValue(UI_MSG_TITLE_CHANGED, index);
    return true;
}

bool CharCliTitleSetValue(uint32_t index, uint32_t value) {
    CharWorldState* w = CharWorld();
    if (!w || index >= w->titles.size() || !w->titles[index].held)
        return false;
    w->titles[index].data[1] = value;
    BroadcastValue(UI_MSG_TITLE_CHANGED, index);
    return true;
}

// Returns the next index whose data word 1 is not zero and moves the cursor past it. At the end
// both the result and the cursor are -1; since a negative cursor is clamped to 0, another call
// would start over.
int32_t CharCliTitleEnum(int32_t* cursor) {
    const CharWorldState* w = CharWorld();
    for (uint32_t k = uint32_t(std::max(*cursor, 0)); w && k < w->titles.size(); ++k) {
        if (w->titles[k].data[1]) {
            *cursor = int32_t(k + 1);
            return int32_t(k);
        }
    }
    *cursor = -1;
    return -1;
}

bool CharCliTitleGet(uint32_t index, CharCliTitle* out) {
    const CharWorldState* w = CharWorld();
    if (!w || index >= w->titles.size())
        return false;
    const CharTitle& t = w->titles[index];
    std::copy(t.data, t.data + 8, out->data);
    out->name = t.name.c_str();
    out->description = t.description.c_str();
    return true;
}

uint32_t CharCliTitleGetValue(uint32_t index) {
    const CharWorldState* w = CharWorld();
    return w && index < w->titles.size() ? w->titles[index].data[1] : 0;
}

bool CharCliTitleRankSet(uint32_t index, uint32_t flags, uint32_t number, const char16_t* text) {
    CharWorldState* w = CharWorld();
    if (!w)
        return false;
    if (index >= TITLE_RANK_LIMIT)
        return CharCliRefuse("title rank", index);
    if (w->titleRanks.size() <= index)
        w->titleRanks.resize(index + 1);
    w->titleRanks[index] = CharTitleRank{flags, number, text ? text : u""};
    return true;
}

const char16_t* CharCliFormatRankNumber(uint32_t flags, uint32_t n) {
    if (flags & 1)
        return TextEncode(STRING_RANK_DECIMAL, 1, n / 10, 2, n % 10, 0);
    return TextEncode(STRING_RANK_NUMBER, 1, n, 0);
}

// Without the number, the result points into the stored rank text, so it must not be kept across a
// CharCliTitleRankSet, which may replace the text or move the table.
const char16_t* CharCliTitleRankGetText(uint32_t index, bool first, bool withNumber) {
    const CharWorldState* w = CharWorld();
    if (!w || index >= w->titleRanks.size())
        return nullptr;
    const CharTitleRank& r = w->titleRanks[index];
    if (!withNumber)
        return r.text.c_str();
    const char16_t* number = CharCliFormatRankNumber(r.flags, r.number);
    const char16_t* head = TextEncodeId(first ? STRING_RANK_FIRST : STRING_RANK_OTHER);
    return TextAppend(head, STRING_RANK_WITH_NUMBER, 10, r.text.c_str(), 11, number, 0);
}

// ---- The effect counter

void CharCliSetEffectCounter(uint32_t count, uint32_t mode) {
    CharWorldState* w = CharWorld();
    if (!w)
        return;
    w->effectCounter[0] = count;
    w->effectCounter[1] = mode;
    CharStateBroadcast(UI_MSG_EFFECT_COUNTER_CHANGED, w->effectCounter);
}

void CharCliGetEffectCounter(uint32_t* count, uint32_t* mode) {
    const CharWorldState* w = CharWorld();
    *count = w ? w->effectCounter[0] : 0;
    *mode = w ? w->effectCounter[1] : 0;
}

void CharStatResetGame(CharWorldState* w) {
    for (auto& pair : w->stat)
        pair[0] = pair[1] = 0;
    // Faction value 1 is left out on purpose of this list and keeps its value from one game to the
    // next.
    w->faction[0] = w->faction[2] = w->faction[3] = 0;
    w->statsVis = 0;
    // A flush already queued cannot be recalled, but with the flag clear it returns at once.
    w->pendingStat = false;
    w->titles.clear();
    w->effectCounter[0] = w->effectCounter[1] = 0;
}
