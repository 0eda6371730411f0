/*
 * Keeps the mission record of the current context and answers questions about it. A static
 * initialiser registers the callbacks that create and destroy the record, and hands the character
 * client a table of functions leading back to the getters. Queries about the map look up the
 * current mission's row in the constant table and fall back to 0 or false without one. The access
 * masks are computed from the account's two access words on first request and then kept until
 * MissionCliResetAccessMasks.
 */
#include "game/mission/missioncli.h"

#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/const/mission.h"
#include "game/mission/missioncontext.h"
#include "game/mission/missionservices.h"

#include <cstring>
#include <initializer_list>

namespace {

// Computed masks use bits 0 to 5, so they are at most 0x3F and cannot equal this value. Zero would
// not do as the mark, because it is the proper result for an account with no chapter.
constexpr uint32_t MASK_NOT_COMPUTED = ~0u;
constexpr uint32_t CHAPTER5 = 5;
constexpr uint32_t MAP_TYPE_RULE = 4;
constexpr uint32_t MAP_TYPE_RULE_GAME = 6;
constexpr uint32_t MAP_FLAG_RULE = 0x40000;
constexpr int32_t REGION_INTERNATIONAL = -2;

// What the character client asks of the mission client; a context made
// without module state answers none.
const CharCliServices s_charServices = {
    .getPlayerId = [] { return PropContextGetSlot(PROP_SLOT_MISSION) ? MissionCliGetPlayerId() : 0u; },
    .getMap = [] { return PropContextGetSlot(PROP_SLOT_MISSION) ? MissionCliGetMap() : 0u; },
    .getAccessMask = [] { return PropContextGetSlot(PROP_SLOT_MISSION) ? MissionCliGetAccessMask() : 0u; },
    .getAccessMaskAlt = [] { return PropContextGetSlot(PROP_SLOT_MISSION) ? MissionCliGetAccessMaskAlt() : 0u; },
    .getMission = [] { return PropContextGetSlot(PROP_SLOT_MISSION) ? MissionCliGetMission() : MISSIONS; },
};

struct SlotRegistration {
    SlotRegistration() {
        PropRegisterSlotCreate(PROP_SLOT_MISSION, MissionCliContextCreate);
        PropRegisterSlotDestroy(PROP_SLOT_MISSION, MissionCliContextDestroy);
        CharCliSetServices(&s_charServices);
    }
};
// MissionCliRegisterSlot: the slot's callbacks exist before any context.
const SlotRegistration s_registerSlot;

// The mission is MISSIONS while no map is known, so the range check must come before the table
// lookup. Callers have to handle the null row.
const ConstMissionClientData* CurrentRow() {
    const uint32_t mission = MissionCliGetContext()->mission;
    return mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
}

bool Bit(uint64_t word, uint32_t bit) { return (word >> bit & 1) != 0; }

// Fills all four masks together. The getters rely on this: finding one mask computed means the
// others are too.
void ComputeMasks(MissionContext* context) {
    const MissionCliServices& services = MissionCliGetServices();
    const MissionAccessMasks masks = MissionCliComputeAccessMasks(services.getAccessWordA(), services.getAccessWordB());
    context->accessMaskA = masks.a;
    context->accessMaskB = masks.b;
    context->accessMaskC = masks.c;
    context->accessMaskD = masks.d;
}

}  // namespace

// Asserts that the slot is filled. The functions in s_charServices therefore look at the slot
// themselves before they call a getter.
MissionContext* MissionCliGetContext() {
    auto* context = static_cast<MissionContext*>(PropContextGetSlot(PROP_SLOT_MISSION));
    ASSERT(context);
    return context;
}

// The braces zero whatever has no initialiser of its own; the fields set below are those whose
// "none" is not zero.
void* MissionCliContextCreate() {
    auto* context = new MissionContext{};
    context->accessMaskA = context->accessMaskB = context->accessMaskC = context->accessMaskD = MASK_NOT_COMPUTED;
    context->region = -1;
    context->language = MISSION_LANGUAGE_NONE;
    context->mission = MISSIONS;
    context->ownMission = MISSIONS;
    context->mapKind = MISSION_MAPS;
    context->ownMapKind = MISSION_MAPS;
    return context;
}

void MissionCliContextDestroy(void* context) { delete static_cast<MissionContext*>(context); }

// Forgets the current game but does not touch the own mission, the character key, the account name
// or the access masks, so these outlive it. With the time offset at 0, the server time equals the
// local time again.
void MissionCliResetContext(MissionContext* context) {
    context->characterName[0] = 0;
    context->stateFlags = 0;
    context->region = -1;
    context->language = MISSION_LANGUAGE_NONE;
    context->mission = MISSIONS;
    context->mapKind = MISSION_MAPS;
    context->playerFlags = 0;
    context->serverTimeOffset = 0;
    context->summaryLocation = 0;
    MissionCliResetClock(&context->services);
    MissionCliResetTourn(&context->services);
    MissionCliResetTeams(&context->services);
    MissionCliResetManifest(&context->services);
}

// Replaces each unit below STRING_CHAR_FIRST by U+FFFD, one for one, so the length stays the same.
// Null gives an empty string.
std::u16string MissionCliLiteral(const char16_t* text) {
    std::u16string out;
    for (; text && *text; ++text)
        out += *text < STRING_CHAR_FIRST ? u'\uFFFD' : *text;
    return out;
}

// Hands ok back unchanged so that it can stand inside a condition. It does nothing but log;
// leaving the message unprocessed is up to the caller.
bool MissionCliServerCheck(bool ok, uint32_t msgId, const char* what) {
    if (!ok)
        LogMsg(LOG_SEVERITY_ERROR, "Mission message %u dropped: %s", msgId, what);
    return ok;
}

uint32_t MissionCliGetMap() { return MissionCliGetContext()->mapKind; }
uint32_t MissionCliGetMission() { return MissionCliGetContext()->mission; }
uint32_t MissionCliGetOwnMission() { return MissionCliGetContext()->ownMission; }
int32_t MissionCliGetRegion() { return MissionCliGetContext()->region; }
uint32_t MissionCliGetLanguage() { return MissionCliGetContext()->language; }
uint32_t MissionCliGetPlayerId() { return MissionCliGetContext()->playerId; }
bool MissionCliIsConnected() { return MissionCliGetContext()->playerFlags & PLAYER_FLAG_CONNECTED; }
bool MissionCliTestFlag2() { return MissionCliGetContext()->playerFlags & PLAYER_FLAG_SERVER2; }
bool MissionCliIsGameMaster() { return MissionCliGetContext()->playerFlags & PLAYER_FLAG_GAME_MASTER; }
bool MissionCliIsObserver() { return MissionCliGetContext()->playerFlags & PLAYER_FLAG_OBSERVER; }
bool MissionCliTestStateBit0() { return MissionCliGetContext()->stateFlags & MISSION_STATE_CREATION; }
bool MissionCliIsMapChangePending() { return MissionCliGetContext()->stateFlags & MISSION_STATE_MAP_CHANGE; }

uint64_t MissionCliGetServerTime() {
    return TimeGetFileTime() + uint64_t(MissionCliGetContext()->serverTimeOffset);
}

uint32_t MissionCliGetSummaryLocation() { return MissionCliGetContext()->summaryLocation; }
const uint8_t* MissionCliGetCharacterKey() { return MissionCliGetContext()->characterKey; }
const char16_t* MissionCliGetCharacterName() { return MissionCliGetContext()->characterName; }
const char16_t* MissionCliGetAccountName() { return MissionCliGetContext()->accountName; }

void MissionCliSetCharacter(const void* key) {
    ASSERT(key);
    // The size comes from the destination field, so key must point to at least that many readable
    // bytes.
    std::memcpy(MissionCliGetContext()->characterKey, key, sizeof MissionContext::characterKey);
}

void MissionCliSetCharacterName(const char16_t* name) {
    // A null name clears the stored one.
    StrCopy(MissionCliGetContext()->characterName, name ? name : u"", MISSION_CHARACTER_NAME_CHARS);
}

void MissionCliSetAccountName(const char16_t* name) {
    StrCopy(MissionCliGetContext()->accountName, name ? name : u"", MISSION_ACCOUNT_NAME_CHARS);
}

uint32_t MissionCliGetMissionWorld() {
    const ConstMissionClientData* row = CurrentRow();
    return row ? row->category : 0;   // the word at byte 4: the world
}

uint32_t MissionCliGetMissionType() {
    // Any testMapType other than ~0 wins over the table, even when there is no current mission.
    if (MissionCliGetContext()->testMapType != ~0u)
        return MissionCliGetContext()->testMapType;
    const ConstMissionClientData* row = CurrentRow();
    return row ? row->mapType : 0;
}

uint32_t MissionCliGetMissionFlags() {
    const ConstMissionClientData* row = CurrentRow();
    return row ? row->flags : 0;
}

bool MissionCliIsChapter5Map() {
    const ConstMissionClientData* row = CurrentRow();
    return row && row->chapter == CHAPTER5;
}

bool MissionCliIsRegion5Or6() {
    const int32_t home = MissionCliGetServices().getHomeRegion();
    return home == 5 || home == 6;
}

// Map type 4 or the international region is enough on any kind of map. Otherwise it takes a game
// map whose row has the flag or whose type is 6. The type comes through MissionCliGetMissionType,
// so testMapType counts here as well.
bool MissionCliTestMapRule() {
    const uint32_t mapType = MissionCliGetMissionType();
    if (mapType == MAP_TYPE_RULE || MissionCliGetServices().getCurrentRegion() == REGION_INTERNATIONAL)
        return true;
    return MissionCliGetMap() == MISSION_MAP_GAME &&
           ((MissionCliGetMissionFlags() & MAP_FLAG_RULE) || mapType == MAP_TYPE_RULE_GAME);
}

// Example: bits 0 and 21 of word A. Bit 0 sets chapter 1 in a and b (0x02), bit 21 sets chapter 2
// in c (0x04), and the last loop adds bit 0, giving 0x03, 0x03, 0x05 and 0.
MissionAccessMasks MissionCliComputeAccessMasks(uint64_t a, uint64_t b) {
    MissionAccessMasks m{0, 0, 0, 0};
    auto any = [&](std::initializer_list<int> bitsA, std::initializer_list<int> bitsB) {
        for (int bit : bitsA)
            if (Bit(a, uint32_t(bit)))
                return true;
        for (int bit : bitsB)
            if (Bit(b, uint32_t(bit)))
                return true;
        return false;
    };
    // Chapters 1 to 3 come from word A, 4 and 5 from word B.
    for (uint32_t chapter = 1; chapter <= 3; ++chapter) {
        const int k = int(chapter) - 1;
        const uint32_t bit = 1u << chapter;
        if (any({k}, {}))
            m.a |= bit;
        // Mask b also accepts bits 3 to 5, so it holds every chapter that a holds and may hold
        // more.
        if (any({k, k + 3}, {}))
            m.b |= bit;
        if (any({20 + k}, {}))
            m.c |= bit;
        if (any({40 + k}, {}))
            m.d |= bit;
    }
    // Bit 17 opens chapter 4 in both a and b, bit 32 in b alone.
    if (any({}, {17}))
        m.a |= 1u << 4;
    if (any({}, {17, 32}))
        m.b |= 1u << 4;
    if (any({}, {18})) {
        m.c |= 1u << 4;
        m.d |= 1u << 4;
    }
    // Chapter 5 has no bit for c and d, so those two end at 0x1F at most.
    if (any({}, {33})) {
        m.a |= 1u << 5;
        m.b |= 1u << 5;
    }
    // Has to come after all chapters are set; a mask without a chapter stays 0.
    for (uint32_t* mask : {&m.a, &m.b, &m.c, &m.d})
        if (*mask)
            *mask |= 1;
    return m;
}

uint32_t MissionCliGetAccessMask() {
    MissionContext* context = MissionCliGetContext();
    // Testing A covers C as well, since ComputeMasks writes both.
    if (context->accessMaskA == MASK_NOT_COMPUTED)
        ComputeMasks(context);
    return context->accessMaskA | context->accessMaskC;
}

uint32_t MissionCliGetAccessMaskBase() {
    MissionContext* context = MissionCliGetContext();
    if (context->accessMaskA == MASK_NOT_COMPUTED)
        ComputeMasks(context);
    return context->accessMaskA;
}

uint32_t MissionCliGetAccessMaskAlt() {
    MissionContext* context = MissionCliGetContext();
    if (context->accessMaskB == MASK_NOT_COMPUTED)
        ComputeMasks(context);
    return context->accessMaskB;
}

// Needed whenever the account's access words change, as the getters do not notice that themselves.
// The next getter computes all four again.
void MissionCliResetAccessMasks() {
    MissionContext* context = MissionCliGetContext();
    context->accessMaskA = context->accessMaskB = context->accessMaskC = context->accessMaskD = MASK_NOT_COMPUTED;
}
