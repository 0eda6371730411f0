// The game-UI context: the little state the in-game windows share beyond
// any one window (hero commander slots, deck builder list settings, world
// map zoom, party-search tab and texts). Made when the UI starts, cleared
// on every map change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t GM_CONTEXT_HERO_SLOTS = 7;
constexpr uint32_t GM_CONTEXT_DECK_SETTINGS = 8;   // the controlled character, then the hero slots
constexpr uint32_t GM_CONTEXT_WORD_DEFAULT = 11;
constexpr float GM_CONTEXT_ZOOM_DEFAULT = 1.0f;

struct GmHeroCommanderEntry {
    uint32_t hero;
    uint32_t slot;
    uint32_t extra;
};

struct GmContext {
    uint32_t deckSettings[GM_CONTEXT_DECK_SETTINGS];
    std::vector<GmHeroCommanderEntry> commanderEntries;
    uint32_t commanderSlots[GM_CONTEXT_HERO_SLOTS];
    float worldMapZoom;
    uint32_t word;
    std::u16string searchTextA;
    std::u16string searchTextB;
    uint32_t partySearchTab;   // below 3
};

// The sub-contexts other windows keep (tournaments, guilds, help guide,
// observer mode, person notices, skill list); each window module installs
// its calls at start-up, null members are skipped.
struct GmSubContextCalls {
    void (*create)();
    void (*destroy)();
    void (*clear)();
};
void GmContextAddSubContext(const GmSubContextCalls& calls);
void GmContextRemoveSubContexts();

// The local player's hero's commander entry; null without one (or
// without a context).
const GmHeroCommanderEntry* GmHeroCommanderFind(uint32_t hero);

void GmContextCreate();
void GmContextDestroy();
void GmContextClear();
GmContext* GmContextGet();
bool GmContextExists();
