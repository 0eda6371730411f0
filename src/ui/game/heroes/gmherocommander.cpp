// The commander slots of the local player's heroes: a hero that joins takes
// the lowest free slot of the seven, one that leaves frees its slot and the
// later heroes move up a number, which their panels show.
#include "base/rtl/log/log.h"
#include "ui/game/gmcontext.h"
#include "ui/game/heroes/gmheroes.h"
#include "ui/game/heroes/gmheroworld.h"
#include "ui/uimsg.h"

#include <algorithm>

void GmHeroCommanderAdd(uint32_t hero) {
    if (!hero || !GmContextExists() || GmHeroCommanderFind(hero))
        return;
    std::vector<GmHeroCommanderEntry>& entries = GmContextGet()->commanderEntries;
    for (uint32_t slot = 0; slot < GM_CONTEXT_HERO_SLOTS; ++slot)
        if (std::none_of(entries.begin(), entries.end(),
                         [slot](const GmHeroCommanderEntry& entry) { return entry.slot == slot; })) {
            entries.push_back({hero, slot, 0});
            return;
        }
    // The server can field more heroes than there are panels.
    LogMsg(LOG_SEVERITY_WARNING, "hero %u: every commander slot is taken", hero);
}

void GmHeroCommanderRemove(uint32_t hero) {
    if (!GmContextExists())
        return;
    std::vector<GmHeroCommanderEntry>& entries = GmContextGet()->commanderEntries;
    auto it = std::find_if(entries.begin(), entries.end(),
                           [hero](const GmHeroCommanderEntry& entry) { return entry.hero == hero; });
    if (it == entries.end())
        return;
    const uint32_t freed = it->slot;
    entries.erase(it);
    std::vector<uint32_t> renumbered;
    for (GmHeroCommanderEntry& entry : entries)
        if (entry.slot > freed) {
            --entry.slot;
            renumbered.push_back(entry.hero);
        }
    // Told after the slots are consistent again.
    for (uint32_t moved : renumbered)
        if (const uint32_t agent = GmHeroAgentOfHero(moved))
            FrameBroadcastMsg(UI_MSG_HERO_COMMANDER_RENUMBERED, UiMsgWord(agent), nullptr);
}
