// The heads-up children the view makes when it is created, as data: which
// window, under which code and name, with which styles and priority, and in
// which start modes.
#include "ui/game/gmview_internal.h"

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

void GmViewCreateHud(FrameId view, const GmViewPlace& place) {
    for (const HudRow& row : s_hud) {
        if (!Wanted(row.when, place))
            continue;
        uint32_t styles = place.outpost ? row.styles2 : row.styles;
        FrameId child = FrameCreate(view, styles, row.code, GmViewProcOrPlaceholder(row.proc), 0, row.name);
        if (!child)
            continue;
        if (row.hasPriority)
            FrameSetPriority(child, row.priority);
        if (row.startsHidden)
            GmViewSetControlShown(view, row.code, false, GM_VIEW_SHOW_PLAYER);
    }
}
