/*
 * Owns the one GmContext and a list of call sets that follow its life. Creation makes the record
 * before running the create calls, and destruction runs the destroy calls before deleting it, so
 * both can use GmContextGet. The call list outlives the record, until GmContextRemoveSubContexts
 * empties it.
 */
#include "ui/game/gmcontext.h"

#include "core/error/error.h"

namespace {

GmContext* s_context = nullptr;
std::vector<GmSubContextCalls> s_subContexts;

void ResetRecord(GmContext* context) {
    for (uint32_t& setting : context->deckSettings)
        setting = 0;
    for (uint32_t& slot : context->commanderSlots)
        slot = 0;
    context->commanderEntries.clear();
    context->worldMapZoom = GM_CONTEXT_ZOOM_DEFAULT;
    context->word = GM_CONTEXT_WORD_DEFAULT;
    context->searchTextA.clear();
    context->searchTextB.clear();
    context->partySearchTab = 0;
}

}  // namespace

void GmContextAddSubContext(const GmSubContextCalls& calls) { s_subContexts.push_back(calls); }
void GmContextRemoveSubContexts() { s_subContexts.clear(); }

void GmContextCreate() {
    ASSERT_MSG(!s_context, "!s_context");
    s_context = new GmContext{};
    // Up to 7 entries can be added without moving those already there, and the clear in
    // ResetRecord keeps this space.
    s_context->commanderEntries.reserve(GM_CONTEXT_HERO_SLOTS);
    ResetRecord(s_context);
    for (const GmSubContextCalls& calls : s_subContexts)
        if (calls.create)
            calls.create();
}

void GmContextDestroy() {
    for (const GmSubContextCalls& calls : s_subContexts)
        if (calls.destroy)
            calls.destroy();
    delete s_context;
    s_context = nullptr;
}

void GmContextClear() {
    for (const GmSubContextCalls& calls : s_subContexts)
        if (calls.clear)
            calls.clear();
    ASSERT_MSG(s_context, "s_context");
    ResetRecord(s_context);
}

GmContext* GmContextGet() {
    ASSERT_MSG(s_context, "s_context");
    return s_context;
}

bool GmContextExists() { return s_context != nullptr; }

// The result points into commanderEntries, so it must not be kept across a change to the entries
// or a clearing of the context.
const GmHeroCommanderEntry* GmHeroCommanderFind(uint32_t hero) {
    if (!GmContextExists())
        return nullptr;
    for (const GmHeroCommanderEntry& entry : GmContextGet()->commanderEntries)
        if (entry.hero == hero)
            return &entry;
    return nullptr;
}
