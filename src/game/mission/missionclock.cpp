// The mission clock, feat boards, server settings and progress bars, and
// their messages.
#include "game/mission/missionclock.h"

#include "base/rtl/context/clienttime.h"
#include "engine/frame/frame.h"
#include "game/mission/missioncontext.h"
#include "game/mission/missionhandlers.h"
#include "game/mission/missionmsgs.h"
#include "game/mission/missionui.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t FEATS_FRESH_MS = 60000;
// One less than the 128 units the callers allow, so a name that fills its whole field is still cut
// to 127 characters.
constexpr uint32_t SETTING_NAME_CHARS = 127;

MissionServicesState& State() { return MissionCliGetContext()->services; }

// Copies up to the first zero or room units, whichever comes first, so a field without a
// terminator is not read past its end.
std::u16string Text(const char16_t* units, uint32_t room) {
    uint32_t n = 0;
    while (n < room && units[n])
        ++n;
    return std::u16string(units, n);
}

// The server's wide name as the narrow key the tables use; units beyond
// 7 bits become '?'.
std::string SettingName(const char16_t* name, uint32_t room) {
    std::string out;
    for (uint32_t k = 0; k < room && k < SETTING_NAME_CHARS && name[k]; ++k)
        out += name[k] < 0x80 ? char(name[k]) : '?';
    return out;
}

// The time field has two meanings: while the clock runs it is the tick at which the elapsed time
// was 0, and while it is stopped it is the elapsed time itself. The unsigned subtraction survives
// the tick's wrap: a start of 0xFFFFFC18 (1000 before the wrap) read at tick 5000 gives 6000.
uint32_t ClockElapsed(const MissionClock& clock) {
    return (clock.flags & MISSION_CLOCK_RUNNING) ? TimeGetMs() - clock.time : clock.time;
}

// Bits 0 and 1 of the flags go out as separate values of 0 or 1. The text pointer borrows the
// clock's string, so it holds only until the text is replaced or the clock is destroyed.
void BroadcastClock(const MissionClock& clock) {
    UiMsgMissionCountdownStart msg{clock.flags & 1, clock.flags >> 1 & 1, clock.text.c_str()};
    FrameBroadcastMsg(UI_MSG_MISSION_COUNTDOWN_START, &msg, nullptr);
}

int OnClockRemove(const void*, void*) {
    MissionServicesState& state = State();
    if (state.clock) {
        state.clock.reset();
        FrameBroadcastMsg(UI_MSG_MISSION_COUNTDOWN_CLEAR, nullptr, nullptr);
    }
    return 1;
}

int OnClockSync(const void* record, void*) {
    const MissionRecvClockSync msg = MissionRecvClockSyncDecode(record);
    MissionClock* clock = State().clock.get();
    if (!clock)
        return 1;
    if (clock->flags & MISSION_CLOCK_RUNNING) {
        // Only ever towards less elapsed time: a late message must not make
        // the clock jump ahead of the server.
        const uint32_t start = TimeGetMs() - msg.elapsed;
        // The signed difference orders two ticks even across the wrap. A later start means less
        // elapsed time: with a start of 0 at tick 10000, a message saying 9300 gives a start of
        // 700 and is taken, while 10500 gives -500 and is dropped.
        if (int32_t(start - clock->time) <= 0)
            return 1;
        clock->time = start;
    } else {
        // A stopped clock takes any different time, forwards or back; only an equal one is
        // dropped, which saves a needless broadcast.
        if (msg.elapsed == clock->time)
            return 1;
        clock->time = msg.elapsed;
    }
    BroadcastClock(*clock);
    return 1;
}

int OnClockStart(const void* record, void*) {
    const MissionRecvClockStart& msg = *static_cast<const MissionRecvClockStart*>(record);
    MissionServicesState& state = State();
    // Listeners get the clear of the old clock before the start of the new one.
    if (state.clock) {
        FrameBroadcastMsg(UI_MSG_MISSION_COUNTDOWN_CLEAR, nullptr, nullptr);
        state.clock.reset();
    }
    state.clock = std::make_unique<MissionClock>();
    state.clock->duration = msg.duration;
    // The running bit is set whatever the server's flags say, because the time stored next is a
    // start tick and would be misread as an elapsed time without it.
    state.clock->flags = msg.flags | MISSION_CLOCK_RUNNING;
    state.clock->time = TimeGetMs() - msg.elapsed;
    state.clock->text = Text(msg.text, 122);
    BroadcastClock(*state.clock);
    return 1;
}

int OnClockStop(const void* record, void*) {
    const MissionRecvClockStop msg = MissionRecvClockStopDecode(record);
    if (MissionClock* clock = State().clock.get()) {
        // The bit and the time must change together, since the bit decides how the time is read.
        // No broadcast follows: readers see the frozen value when they next ask.
        clock->flags &= ~MISSION_CLOCK_RUNNING;
        clock->time = msg.elapsed;
    }
    return 1;
}

int OnClockText(const void* record, void*) {
    const MissionRecvClockText& msg = *static_cast<const MissionRecvClockText*>(record);
    MissionClock* clock = State().clock.get();
    if (!clock)
        return 1;
    // Only bit 0 is replaced; the running bit and the time stay, so the clock carries on under its
    // new text.
    clock->flags = (clock->flags & ~1u) | (msg.flag & 1);
    clock->text = Text(msg.text, 122);
    BroadcastClock(*clock);
    return 1;
}

int OnSetting(const void* record, void*) {
    const MissionRecvSetting& msg = *static_cast<const MissionRecvSetting*>(record);
    State().settings.integers[SettingName(msg.name, 128)] = msg.value;
    return 1;
}

int OnSettingText(const void* record, void*) {
    const MissionRecvSettingText& msg = *static_cast<const MissionRecvSettingText*>(record);
    State().settings.texts[SettingName(msg.name, 128)] = Text(msg.value, 256);
    return 1;
}

int OnConfig(const void* record, void*) {
    const MissionRecvConfig& msg = *static_cast<const MissionRecvConfig*>(record);
    // Integers, texts and config values are three separate tables, and MissionCliGetConfig reads
    // only this one. A repeated name overwrites its earlier value.
    State().settings.config[SettingName(msg.name, 128)] = msg.value;
    return 1;
}

// The category takes the upper 16 bits and the board the lower: 0xFFFF and 0xFF give 0xFFFF00FF.
// Higher bits of either are lost, so numbers that agree in their low 16 bits share a board.
uint32_t FeatKey(uint32_t category, uint32_t board) { return category << 16 | (board & 0xFFFF); }

int OnFeat(const void* record, void*) {
    const MissionRecvFeat& msg = *static_cast<const MissionRecvFeat*>(record);
    MissionFeatBoard& board = State().feats[FeatKey(msg.category, msg.board)];
    board.category = msg.category;
    board.board = msg.board;
    // The first entry after a completion begins a new listing, so the old entries go and the two
    // never mix. Pointers got earlier from MissionCliGetFeat for this board die here.
    if (board.complete) {
        board.entries.clear();
        board.complete = false;
    }
    auto entry = std::make_unique<MissionFeatEntry>();
    MissionFeat& f = entry->feat;
    std::memset(&f, 0, sizeof f);
    f.category = msg.category;
    f.value = msg.value;
    f.board = msg.board;
    f.index = msg.index;
    f.value2 = msg.value2;
    const uint32_t count = std::min<uint32_t>(msg.argumentsCount, MISSION_FEAT_ARGUMENTS);
    // The text and all arguments share one buffer, each ended by a zero. Only offsets are noted
    // while it grows, because growth may move the characters: "Third" fills 0 to 4, its zero is at
    // 5, and the first argument starts at 6.
    std::u16string& buffer = entry->buffer;
    buffer = Text(msg.text, 64);
    buffer += u'\0';
    size_t starts[MISSION_FEAT_ARGUMENTS];
    for (uint32_t k = 0; k < count; ++k) {
        starts[k] = buffer.size();
        buffer += Text(msg.arguments[k].argument, 20);
        buffer += u'\0';
    }
    // The buffer is final now, so pointers into it hold. The entry lives on the heap, so handing
    // its unique_ptr to the board does not move the buffer either.
    f.text = buffer.c_str();
    for (uint32_t k = 0; k < count; ++k)
        f.arguments[k] = buffer.c_str() + starts[k];
    f.argumentCount = count;
    // Entries may come in any order: index 3 arriving first makes four slots, and 0 to 2 stay null
    // until their own messages come.
    if (board.entries.size() <= msg.index)
        board.entries.resize(msg.index + 1);
    board.entries[msg.index] = std::move(entry);
    return 1;
}

int OnFeatDone(const void* record, void*) {
    const MissionRecvFeatDone msg = MissionRecvFeatDoneDecode(record);
    auto& feats = State().feats;
    const auto it = feats.find(FeatKey(msg.category, msg.board));
    if (it == feats.end())
        return 1;
    MissionFeatBoard& board = it->second;
    // OnFeat clears the complete mark, so a board still marked here got no entries since its last
    // completion: the new listing is empty and the old entries must go.
    if (board.complete)
        board.entries.clear();
    board.complete = true;
    board.completeTime = TimeGetMs();
    UiMsgMissionFeatsReady ready{msg.category, msg.board};
    FrameBroadcastMsg(UI_MSG_MISSION_FEATS_READY, &ready, nullptr);
    return 1;
}

void SetBarTexts(MissionBar* bar, const char16_t* text, const char16_t* tooltip) {
    bar->text = Text(text, 122);
    bar->tooltip = Text(tooltip, 122);
    // These point into the bar's own strings, so they have to be set again after each assignment.
    // An empty text becomes null, and texts handed out before the change are no longer valid.
    bar->values.text = bar->text.empty() ? nullptr : bar->text.c_str();
    bar->values.tooltip = bar->tooltip.empty() ? nullptr : bar->tooltip.c_str();
}

void SetBarValues(MissionBar* bar, uint32_t orientation, uint32_t rate, uint32_t fill, uint32_t colour1,
                  uint32_t colour2) {
    // Only the low byte counts and it is taken as signed, so 0xFF becomes -1.
    bar->values.orientation = int32_t(int8_t(uint8_t(orientation)));
    bar->values.rate = std::bit_cast<float>(rate);
    bar->values.fill = std::bit_cast<float>(fill);
    bar->values.colour1 = colour1;
    bar->values.colour2 = colour2;
}

// A NaN would pass both clamps in MissionCliUpdateProgressBars and stay in the bar, so such values
// are refused on arrival.
bool FiniteBits(uint32_t bits) { return std::isfinite(std::bit_cast<float>(bits)); }

void BroadcastBar(uint32_t id, uint32_t barId) {
    UiMsgMissionProgress msg{barId};
    FrameBroadcastMsg(id, &msg, nullptr);
}

int OnBarAdd(const void* record, void*) {
    const MissionRecvBarAdd& msg = *static_cast<const MissionRecvBarAdd*>(record);
    MissionServicesState& state = State();
    // The range test has to come first, as the next one indexes the table with the id. An id
    // already in use is refused, not replaced.
    if (!MISSION_SERVER_CHECK(msg.barId < MISSION_PROGRESS_BARS, msg.id) ||
        !MISSION_SERVER_CHECK(!state.bars[msg.barId], msg.id) ||
        !MISSION_SERVER_CHECK(FiniteBits(msg.rate) && FiniteBits(msg.fill), msg.id))
        return 1;
    auto bar = std::make_unique<MissionBar>();
    bar->values.id = msg.barId;
    SetBarTexts(bar.get(), msg.text, msg.tooltip);
    SetBarValues(bar.get(), msg.orientation, msg.rate, msg.fill, msg.colour1, msg.colour2);
    // The table finds a bar by id but does not own it; barList does. Both must always be changed
    // together.
    state.bars[msg.barId] = bar.get();
    state.barList.push_back(std::move(bar));
    BroadcastBar(UI_MSG_MISSION_PROGRESS_ADDED, msg.barId);
    return 1;
}

int OnBarRemove(const void* record, void*) {
    const MissionRecvBarRemove msg = MissionRecvBarRemoveDecode(record);
    MissionServicesState& state = State();
    if (!MISSION_SERVER_CHECK(msg.barId < MISSION_PROGRESS_BARS && state.bars[msg.barId], msg.id))
        return 1;
    // Sent while the bar still exists, so its last state can still be looked up by id.
    BroadcastBar(UI_MSG_MISSION_PROGRESS_REMOVED, msg.barId);
    MissionBar* bar = state.bars[msg.barId];
    // The slot is emptied before the erase frees the bar, which leaves no dangling pointer in the
    // table.
    state.bars[msg.barId] = nullptr;
    std::erase_if(state.barList, [bar](const std::unique_ptr<MissionBar>& b) { return b.get() == bar; });
    return 1;
}

int OnBarValues(const void* record, void*) {
    const MissionRecvBarValues msg = MissionRecvBarValuesDecode(record);
    MissionServicesState& state = State();
    if (!MISSION_SERVER_CHECK(msg.barId < MISSION_PROGRESS_BARS && state.bars[msg.barId], msg.id) ||
        !MISSION_SERVER_CHECK(FiniteBits(msg.rate) && FiniteBits(msg.fill), msg.id))
        return 1;
    SetBarValues(state.bars[msg.barId], msg.orientation, msg.rate, msg.fill, msg.colour1, msg.colour2);
    BroadcastBar(UI_MSG_MISSION_PROGRESS_CHANGED, msg.barId);
    return 1;
}

int OnBarTexts(const void* record, void*) {
    const MissionRecvBarTexts& msg = *static_cast<const MissionRecvBarTexts*>(record);
    MissionServicesState& state = State();
    if (!MISSION_SERVER_CHECK(msg.barId < MISSION_PROGRESS_BARS && state.bars[msg.barId], msg.id))
        return 1;
    SetBarTexts(state.bars[msg.barId], msg.text, msg.tooltip);
    BroadcastBar(UI_MSG_MISSION_PROGRESS_CHANGED, msg.barId);
    return 1;
}

// A handler takes part only through its row here; MissionCliClockHandlers hands out this table.
const MissionHandlerRow s_handlers[] = {
    {MISSION_RECV_CLOCK_REMOVE, OnClockRemove}, {MISSION_RECV_CLOCK_SYNC, OnClockSync},
    {MISSION_RECV_CLOCK_START, OnClockStart},   {MISSION_RECV_CLOCK_STOP, OnClockStop},
    {MISSION_RECV_CLOCK_TEXT, OnClockText},     {MISSION_RECV_SETTING, OnSetting},
    {MISSION_RECV_SETTING_TEXT, OnSettingText}, {MISSION_RECV_CONFIG, OnConfig},
    {MISSION_RECV_FEAT, OnFeat},                {MISSION_RECV_FEAT_DONE, OnFeatDone},
    {MISSION_RECV_BAR_ADD, OnBarAdd},           {MISSION_RECV_BAR_REMOVE, OnBarRemove},
    {MISSION_RECV_BAR_VALUES, OnBarValues},     {MISSION_RECV_BAR_TEXTS, OnBarTexts},
};

}  // namespace

MissionHandlerList MissionCliClockHandlers() { return {s_handlers, uint32_t(std::size(s_handlers))}; }

bool MissionCliGetClockTime(uint32_t* value) {
    const MissionClock* clock = State().clock.get();
    if (!clock) {
        *value = 0;
        return false;
    }
    const uint32_t elapsed = ClockElapsed(*clock);
    // A duration of 0 marks a clock that counts up. Otherwise the time left is returned: 10000
    // with 4000 elapsed gives 6000. The comparison keeps an overrun countdown at 0 where the
    // unsigned subtraction would wrap to a huge value.
    if (!clock->duration)
        *value = elapsed;
    else
        *value = elapsed >= clock->duration ? 0 : clock->duration - elapsed;
    return true;
}

uint32_t MissionCliGetConfig(const char* name, uint32_t def) {
    const auto& config = State().settings.config;
    // A null name is looked up as the empty one. A stored 0 is returned as 0; def stands in only
    // for a name that was never sent.
    const auto it = config.find(name ? name : "");
    return it == config.end() ? def : it->second;
}

const MissionFeat* MissionCliGetFeat(uint32_t category, uint32_t board, uint32_t index) {
    const auto& feats = State().feats;
    const auto it = feats.find(FeatKey(category, board));
    if (it == feats.end() || index >= it->second.entries.size())
        return nullptr;
    // The slot itself can be null when a later index arrived before this one.
    const MissionFeatEntry* entry = it->second.entries[index].get();
    return entry ? &entry->feat : nullptr;
}

void MissionCliRequestFeats(uint32_t category, uint32_t board) {
    const auto& feats = State().feats;
    const auto it = feats.find(FeatKey(category, board));
    // The unsigned age is right across the tick's wrap. 59999 ms still counts as fresh, 60000 does
    // not.
    if (it != feats.end() && it->second.complete && TimeGetMs() - it->second.completeTime < FEATS_FRESH_MS) {
        UiMsgMissionFeatsReady ready{category, board};
        FrameBroadcastMsg(UI_MSG_MISSION_FEATS_READY, &ready, nullptr);
        return;
    }
    // Nothing notes that a request is under way, so repeated calls before the board completes each
    // send one.
    MissionSendFeats msg{};
    msg.category = category;
    msg.board = board;
    MissionCliSend(msg);
}

// Nothing is broadcast as bars move; readers ask for the current fill. With fill 0.9 and rate 0.5,
// 0.2 seconds give 1.0, and the clamp holds it there.
void MissionCliUpdateProgressBars(float seconds) {
    for (const std::unique_ptr<MissionBar>& bar : State().barList) {
        const float fill = bar->values.fill + seconds * bar->values.rate;
        bar->values.fill = fill < 0.0f ? 0.0f : fill > 1.0f ? 1.0f : fill;
    }
}

bool MissionCliGetProgressBar(uint32_t id, MissionCliProgressBar* out) {
    const MissionBar* bar = id < MISSION_PROGRESS_BARS ? State().bars[id] : nullptr;
    if (!bar) {
        *out = MissionCliProgressBar{};
        return false;
    }
    *out = bar->values;
    return true;
}

// The settings are left out on purpose of this list of resets: they outlast a game. The id table
// is nulled before the list frees the bars it points to.
void MissionCliResetClock(MissionServicesState* state) {
    state->clock.reset();
    state->feats.clear();
    for (MissionBar*& bar : state->bars)
        bar = nullptr;
    state->barList.clear();
    state->textBuffer.clear();
}
