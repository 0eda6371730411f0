// The heads-up children the view makes when it is created, as data: which
// window, under which code and name, with which styles and priority, and in
// which start modes.
#include "client/pref/pref.h"
#include "game/mission/missioncli.h"
#include "net/cli/gcaccount.h"
#include "ui/controls/uictldlg.h"
#include "ui/game/gmview_internal.h"
#include "ui/game/gmviewnotice_internal.h"
#include "ui/uimsg.h"

#include <cstring>

namespace {

enum HudWhen : uint8_t {
    WHEN_OBSERVER,
    WHEN_PLAYER,
    WHEN_PLAYER_NO_CHAPTER5,   // the weapon bar: not on a game map of a chapter-5 mission
    WHEN_ALWAYS,
    WHEN_OUTPOST_REGION,       // an outpost whose region is not 0
    WHEN_PERF,                 // command-line switch 22
};

struct HudRow {
    int32_t code;
    const char16_t* name;
    const char* proc;
    uint32_t styles;
    uint32_t styles2;   // in an outpost, where it differs (the skill bar)
    uint32_t title;
    int32_t priority;
    bool hasPriority;
    HudWhen when;
    bool startsHidden;
};

constexpr HudRow s_hud[] = {
    {86, u"ObserveAuto", "ObObserveAutoProc", 0, 0, 743, 0, false, WHEN_OBSERVER, false},
    {88, u"ObservedPartiesHud", "PtObservedPartiesHudProc", 0, 0, 744, -3, true, WHEN_OBSERVER, false},
    {92, u"NpcDialogue1", "UiFrameQueueProc", 0, 0, 731, 0, false, WHEN_PLAYER, false},
    {93, u"NpcDialogue2", "UiFrameQueueProc", 0, 0, 732, 0, false, WHEN_PLAYER, false},
    {11, u"Bundle", "GmBundleProc", 0, 0, 734, 2, true, WHEN_PLAYER, false},
    {13, u"Compass", "CompassProc", 0, 0, 735, -1, true, WHEN_PLAYER, false},
    {75, u"Effects", "GmEffectProc", 4096, 4096, 737, -2, true, WHEN_PLAYER, false},
    {95, u"Hint", "UiFrameQueueProc", 0, 0, 741, 0, false, WHEN_PLAYER, false},
    {79, u"LevelProgress", "GmLevelProgressProc", 0, 0, 739, 0, false, WHEN_PLAYER, false},
    {84, u"MissionProgress", "GmMissionProgressProc", 0, 0, 742, 0, false, WHEN_PLAYER, false},
    {101, u"SkillBar", "GmSkillBarProc", 0xC000, 0xE000, 745, 0, false, WHEN_PLAYER, false},
    {104, u"SkillWarmup", "GmSkillWarmupProc", 0, 0, 747, 1, true, WHEN_PLAYER, false},
    {103, u"SkillUpkeep", "GmEffectProc", 0x3000, 0x3000, 748, 0, false, WHEN_PLAYER, false},
    {108, u"StatEnergy", "AgentStatusBarProc", 0x92000, 0x92000, 738, 1, true, WHEN_PLAYER, false},
    {109, u"StatHealth", "AgentStatusBarProc", 0xA2000, 0xA2000, 740, 1, true, WHEN_PLAYER, false},
    {112, u"BtnTrade", "UiCtlTooltipButtonProc", 0x20000, 0x20000, 39368, 0, false, WHEN_PLAYER, true},
    {113, u"WeaponBar", "GmWeaponBarProc", 0, 0, 752, 0, false, WHEN_PLAYER_NO_CHAPTER5, false},
    {94, u"Blurb", "UiFrameQueueProc", 0, 0, 733, 0, false, WHEN_ALWAYS, false},
    {12, u"Chat", "GmChatProc", 0, 0, 845, 0, false, WHEN_ALWAYS, false},
    {14, u"DamageMonitor", "GmDamageMonitorProc", 0, 0, 51742, 1, true, WHEN_ALWAYS, false},
    {76, u"District", "UiDistrictProc", 8192, 8192, 736, 0, false, WHEN_OUTPOST_REGION, false},
    {77, u"DnStat", "UiDnStatProc", 0, 0, 57883, 0, false, WHEN_ALWAYS, false},
    {15, u"StClock", "UiStClockProc", 2048, 2048, 78872, 9, true, WHEN_ALWAYS, false},
    {85, u"MissionStatus", "UiPlacementContainerProc", 0, 0, 59866, 4, true, WHEN_ALWAYS, false},
    {96, u"NotifyText", "UiFrameQueueProc", 0, 0, 51771, 0, false, WHEN_ALWAYS, false},
    {7, u"Perf", "GmPerfProc", 0, 0, 0, 8, true, WHEN_PERF, false},
    {102, u"SkillMonitor", "GmSkillMonitorProc", 0, 0, 746, 1, true, WHEN_ALWAYS, false},
    {110, u"StartMenuBar", "GmStartMenuProc", 32, 32, 749, 7, true, WHEN_ALWAYS, false},
    {111, u"Target", "TargetWindowProc", 0, 0, 750, 0, false, WHEN_ALWAYS, false},
};

// The heads-up windows the layout customisation places: code, always
// visible (1) and the window preference that keeps the placement.
struct Customisable {
    uint32_t codes[26];
    uint32_t alwaysVisible[26];
    uint32_t prefs[26];
    uint32_t count;
};

constexpr Customisable s_observerLayout = {
    {12, 14, 85, 86, 88, 102, 104, 110, 111},
    {0, 0, 0, 0, 0, 0, 0, 1, 0},
    {5, 9, 16, 18, 19, 22, 25, 27, 32},
    9,
};
constexpr Customisable s_playerLayout = {
    {11, 12, 13, 14, 15, 76, 77, 75, 79, 84, 85, 92, 93, 94, 95, 96, 101, 102, 103, 104, 110, 108, 109, 111, 112, 113},
    {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0},
    {3, 4, 7, 8, 6, 10, 11, 12, 29, 14, 15, 0, 1, 2, 13, 17, 20, 21, 23, 24, 26, 28, 30, 31, 33, 34},
    26,
};
// The first code the layout page may place beyond the listed ones.
constexpr uint32_t CUSTOMIZE_FIRST_PLACEMENT_CODE = 135;

bool Wanted(HudWhen when, const GmViewPlace& place) {
    switch (when) {
    case WHEN_OBSERVER:
        return place.observer;
    case WHEN_PLAYER:
        return !place.observer;
    case WHEN_PLAYER_NO_CHAPTER5:
        return !place.observer && !(place.gameMap && place.chapter5Mission);
    case WHEN_ALWAYS:
        return true;
    case WHEN_OUTPOST_REGION:
        return place.outpost && place.region != 0;
    case WHEN_PERF:
        return place.perfOverlay;
    }
    return false;
}

}  // namespace

namespace {

constexpr int32_t HUD_BLURB = 94;
constexpr int32_t HUD_MISSION_STATUS = 85;

// The frame queues' priorities (their create parameter): the dialogue
// queues first, then the hints, then the blurbs and notices.
int32_t QueuePriority(int32_t code) {
    switch (code) {
    case 92:
    case 93:
        return 3;
    case 95:
        return 2;
    default:
        return 0;
    }
}

}  // namespace

void GmViewCreateHud(FrameId view, const GmViewPlace& place) {
    for (const HudRow& row : s_hud) {
        if (!Wanted(row.when, place))
            continue;
        uint32_t styles = place.outpost ? row.styles2 : row.styles;
        const bool queue = std::strcmp(row.proc, "UiFrameQueueProc") == 0;
        int32_t priority = QueuePriority(row.code);
        FrameId child = FrameCreate(view, styles, row.code, GmViewProcOrPlaceholder(row.proc),
                                    queue ? reinterpret_cast<uintptr_t>(&priority) : 0, row.name);
        if (!child)
            continue;
        // The blurb queue holds the animation blurb window from the start.
        if (row.code == HUD_BLURB) {
            GmViewQueueEntry blurb{0, 0, GmViewProcOrPlaceholder("GmBlurbProc"), nullptr};
            FrameSendMsg(child, GM_VIEW_MSG_QUEUE_ADD, &blurb, nullptr);
        }
        // The mission status panel is a placement container with the
        // panel's class on top.
        if (row.code == HUD_MISSION_STATUS)
            if (FrameProc panel = GmViewFindProc("GmMissionStatusProc"))
                FrameAddClass(child, panel, 0);
        if (row.hasPriority)
            FrameSetPriority(child, row.priority);
        if (row.startsHidden)
            GmViewSetControlShown(view, row.code, false, GM_VIEW_SHOW_PLAYER);
        // Without the district it is in, the selector would offer nothing.
        if (row.code == GM_VIEW_CONTROL_DISTRICTS)
            GmViewFeedDistrict(view, uint32_t(MissionCliGetRegion()));
    }
    GmViewGiveHudAgent(view, place.controlledAgent);
}

// The map's "region" is the number of the district the game server put the
// player in; the territory is the one the login service connected the game
// to.
void GmViewFeedDistrict(FrameId view, uint32_t district) {
    const FrameId districts = FrameGetChild(view, GM_VIEW_CONTROL_DISTRICTS);
    if (!districts)
        return;
    uint32_t record[4] = {MissionCliGetMission(), GcGetCurrentRegion(), MissionCliGetLanguage(), district};
    FrameSendMsg(districts, GM_VIEW_MSG_FEED, record, nullptr);
}

void GmViewGiveHudAgent(FrameId view, uint32_t agent) {
    // Message 70 of the effect monitors and of the player's own energy and
    // health bars, and 71 of the skill bar: the agent to show. Without it
    // the bars would stay on no agent and show empty.
    constexpr uint32_t MSG_SET_AGENT = 70;
    constexpr uint32_t MSG_SKILL_BAR_SET_AGENT = 71;
    for (int32_t code : {75, 103, 108, 109})
        if (FrameId child = FrameGetChild(view, code))
            FrameSendMsg(child, MSG_SET_AGENT, UiMsgWord(agent), nullptr);
    if (FrameId bar = FrameGetChild(view, 101))
        FrameSendMsg(bar, MSG_SKILL_BAR_SET_AGENT, UiMsgWord(agent), nullptr);
}

namespace {

// Where the layout form put each customisable window, for a window whose
// preference goes back to its default while the view exists.
FramePlacement s_formPlacement[26];

void PlaceOne(FrameId view, const Customisable& table, uint32_t i) {
    PrefWindow window{};
    PrefGetWindow(table.prefs[i], &window);
    const int32_t code = int32_t(table.codes[i]);
    if (FrameId child = FrameGetChild(view, code)) {
        // A window the player never moved keeps the layout form's place.
        if (!PrefIsWindowDefault(table.prefs[i])) {
            FramePlacement placement{};
            PrefWindowToPlacement(&window, &placement);
            FrameSetPlacement(child, &placement);
        } else if (s_formPlacement[i].anchors || s_formPlacement[i].right != 0 || s_formPlacement[i].top != 0) {
            FrameSetPlacement(child, &s_formPlacement[i]);
        }
    }
    const bool visible = table.alwaysVisible[i] || (window.flags & PREF_WINDOW_VISIBLE);
    GmViewSetControlShown(view, code, visible, GM_VIEW_SHOW_LAYOUT);
}

}  // namespace

void GmViewPlaceCustomisable(FrameId view, bool observer) {
    const Customisable& table = observer ? s_observerLayout : s_playerLayout;
    for (uint32_t i = 0; i < table.count; ++i) {
        s_formPlacement[i] = {};
        if (FrameId child = FrameGetChild(view, int32_t(table.codes[i])))
            FrameGetPlacement(child, &s_formPlacement[i]);
        PlaceOne(view, table, i);
    }
}

void GmViewPlaceCustomisableByPref(FrameId view, bool observer, uint32_t pref) {
    const Customisable& table = observer ? s_observerLayout : s_playerLayout;
    for (uint32_t i = table.count; i-- > 0;)
        if (table.prefs[i] == pref) {
            PlaceOne(view, table, i);
            return;
        }
}

void GmViewAnswerCustomizeQuery(FrameId view, bool observer, void* out) {
    if (!out)
        return;
    const Customisable& table = observer ? s_observerLayout : s_playerLayout;
    auto* query = static_cast<UiMsgCustomizeQuery*>(out);
    query->parentFrameId = view;
    query->count = table.count;
    query->childCodes = table.codes;
    query->flags = table.alwaysVisible;
    query->windowPrefs = table.prefs;
    query->firstPlacementCode = CUSTOMIZE_FIRST_PLACEMENT_CODE;
}

const char16_t* GmViewHudName(int32_t code) {
    for (const HudRow& row : s_hud)
        if (row.code == code)
            return row.name;
    return nullptr;
}

const char16_t* GmViewChildName(FrameId child) {
    const FrameId view = child ? FrameGetParent(child) : 0;
    if (!view || !FrameHasClass(view, GmViewProc))
        return nullptr;
    // The dialogs' codes follow the heads-up windows' and may meet one of
    // them: a dialog is told by its dialog class.
    const int32_t code = FrameGetCode(child);
    if (FrameHasClass(child, UiCtlDlgProc))
        if (const char16_t* name = GmViewDialogName(code))
            return name;
    return GmViewHudName(code);
}
