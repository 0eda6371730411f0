/*
 * Keeps one reference-counted pair of directional lights and turns a character's equipment into
 * composite parts and a stance animation. Dressing runs in two stages: a plan is worked out from
 * the item data alone, then its parts are put on the composite and its stances played on the
 * model. A stance goes from item type to a list of letters, from each letter to an animation id,
 * and from the first id the model has to a sequence index. The lights are shared static state, so
 * each acquire needs its own release.
 */
#include "ui/doll/uicharmodel.h"

#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "game/item/itemcli.h"

namespace {

// Colours are in red, green, blue order. The intensity scales only the main colour, not the
// ambient one.
struct CharLight {
    uint8_t color[3];
    float intensity;
    GrVector3 direction;
    uint8_t ambient[3];
};

// A cool key light from above and in front, and a warm fill from straight
// above; together they read well on every skin and armour tint.
constexpr CharLight CHAR_LIGHTS[2] = {
    {{134, 164, 209}, 0.347f, {0.219465f, -0.845841f, 0.484308f}, {112, 98, 98}},
    {{255, 205, 125}, 0.323232f, {0.0f, -1.0f, 0.0f}, {0, 0, 0}},
};

// The zone and both lights exist while this is above zero and are null again once it returns to
// zero.
uint32_t s_charLightRefCount = 0;
HGrLightZone s_charLightZone = nullptr;
HGrLight s_charLights[2] = {};
uint32_t s_charLightTexMode = 0;

// Packs the bytes as opaque alpha, red, green, blue: {134, 164, 209} becomes 0xFF86A4D1.
uint32_t ColorWord(const uint8_t rgb[3]) {
    return 0xFF000000u | (uint32_t{rgb[0]} << 16) | (uint32_t{rgb[1]} << 8) | uint32_t{rgb[2]};
}

struct StanceRow {
    uint32_t itemType;
    const char* list;
};
// Each string is an order of preference, tried from the left. Item types without a row, including
// 0 for empty hands, take the default list.
constexpr StanceRow STANCE_ROWS[] = {
    {1, "wstuhcr"},  {2, "wstuhcr"},  {12, "wstuhcr"}, {27, "wstuhcr"}, {5, "bswuhcr"},
    {6, "phbuscr"},  {15, "hbwsucr"}, {22, "rswcubh"}, {24, "stuhbcr"}, {26, "crswuhb"},
    {28, "tsrcubh"}, {32, "dswtuhc"}, {35, "yhcwsur"}, {36, "atrswch"},
};
constexpr const char* STANCE_DEFAULT = "usthbcr";

constexpr uint32_t STANCE_PLAY_FLAGS = 16;
constexpr uint32_t STANCE_PLAY_FLAGS_HELD = 18;

}  // namespace

void UiCharModelAcquireLights() {
    s_charLightTexMode = ModelGetTexMode();
    // The count is tested before it is raised, so only the first user goes on to create the
    // lights.
    if (s_charLightRefCount++)
        return;
    s_charLightZone = GrLightZoneCreate(1);
    // A nonzero texture mode halves both colour and ambient, so the first light's intensity of
    // 0.347 acts as 0.1735. The factor is applied only at creation; a later mode change shows once
    // the pair has been released and built again.
    const float factor = s_charLightTexMode ? 0.5f : 1.0f;
    for (uint32_t i = 0; i < 2; ++i) {
        const CharLight& row = CHAR_LIGHTS[i];
        const uint32_t color = ColorWord(row.color);
        const uint32_t ambient = ColorWord(row.ambient);
        s_charLights[i] = GrLightCreateInZone(s_charLightZone, GR_LIGHT_DIRECTIONAL, &color, row.intensity * factor);
        GrLightSetAmbient(s_charLights[i], &ambient, factor);
        GrLightSetDirection(s_charLights[i], &row.direction, 0);
    }
}

void UiCharModelReleaseLights() {
    // Without this check the unsigned count would wrap below zero, and the next acquire would take
    // the pair as already built.
    if (!s_charLightRefCount) {
        LogMsg(2, "UiCharModelReleaseLights: no user to release");
        return;
    }
    if (--s_charLightRefCount)
        return;
    // The lights are closed before the zone they were created in, and the handles are nulled so
    // that the getters report none.
    for (HGrLight& light : s_charLights) {
        HandleClose(light);
        light = nullptr;
    }
    HandleClose(s_charLightZone);
    s_charLightZone = nullptr;
}

void UiCharModelBindLights(uint32_t count, const HGrModel* models) {
    if (!s_charLightRefCount || !count || !models)
        return;
    GrModelListSetLightZone(count, models, s_charLightZone);
}

uint32_t UiCharModelLightUsers() { return s_charLightRefCount; }
HGrLightZone UiCharModelLightZone() { return s_charLightZone; }
HGrLight UiCharModelLight(uint32_t index) { return index < 2 ? s_charLights[index] : nullptr; }

const char* UiCharModelStanceList(uint32_t itemType) {
    for (const StanceRow& row : STANCE_ROWS) {
        if (row.itemType == itemType)
            return row.list;
    }
    return STANCE_DEFAULT;
}

uint32_t UiCharModelStanceAnim(char letter) {
    // The stance animations are numbered along the alphabet without 'j' and
    // 'v', which have none.
    uint32_t offset = static_cast<uint32_t>(letter - 'a');
    // Each skipped letter before this one closes a gap: 'w' is 22 places after 'a', less one for
    // 'j' and one for 'v', giving base + 20. Passing 'j' or 'v' itself would yield the id of 'k'
    // or 'w', so the lists must not contain them.
    if (letter > 'j')
        --offset;
    if (letter > 'v')
        --offset;
    return UI_CHAR_STANCE_ANIM_BASE + offset;
}

// A result of 0 is ambiguous: it means either that nothing matched or that the match is sequence
// 0.
uint32_t UiCharModelPickStance(uint32_t itemType, UiCharModelFindAnim find, void* context) {
    for (const char* letter = UiCharModelStanceList(itemType); *letter; ++letter) {
        uint32_t index = 0;
        if (find(context, UiCharModelStanceAnim(*letter), &index))
            return index;
    }
    return 0;
}

uint32_t UiCharModelStanceIndex(HModel model, uint32_t itemType) {
    // The lambda captures nothing so that it converts to the plain function pointer; the model
    // travels through the context instead.
    auto find = [](void* context, uint32_t animationId, uint32_t* seqIndex) {
        uint32_t count = 0;
        ModelSeqFind(static_cast<HModel>(context), animationId, &count, seqIndex);
        return count != 0;
    };
    return UiCharModelPickStance(itemType, find, model);
}

void UiCharModelPlayStance(HModel model, uint32_t itemType, bool stanceFlag) {
    if (!model) {
        LogMsg(2, "UiCharModelPlayStance: no model");
        return;
    }
    ModelSeqPlayIndex(model, UiCharModelStanceIndex(model, itemType),
                      stanceFlag ? STANCE_PLAY_FLAGS_HELD : STANCE_PLAY_FLAGS);
}

namespace {

uint32_t LiveItem(uint32_t itemId) { return itemId && ItemCliValidate(itemId) ? itemId : 0; }

// No item, or one whose data cannot be read, gives type 0 and so the default stance list.
uint32_t ItemType(uint32_t itemId) {
    ItemCliData data{};
    return itemId && ItemCliGetData(itemId, &data) ? data.type : 0;
}

}  // namespace

UiCharSlotPlan UiCharModelPlanSlot(const uint32_t* items, const uint32_t* dyes, uint32_t slot, uint32_t flags) {
    UiCharSlotPlan plan{};
    if (!items || slot >= UI_CHAR_SLOTS) {
        LogMsg(2, "UiCharModelPlanSlot: no slot %u", slot);
        return plan;
    }
    auto dye = [dyes](uint32_t s) { return dyes ? dyes[s] : 0u; };
    // An empty slot is put with dye 0, whatever the dye array holds for it. No path adds more than
    // two puts or two stances, which is what the plan's arrays hold.
    auto put = [&plan](uint32_t s, uint32_t item, uint32_t d) { plan.puts[plan.putCount++] = {s, item, item ? d : 0}; };
    auto stance = [&plan](uint32_t item) { plan.stances[plan.stanceCount++] = item; };
    // Hiding is decided before the item is looked at, and each flag affects only its own slot.
    if (((flags & UI_CHAR_SLOT_HIDE_4) && slot == 4) || ((flags & UI_CHAR_SLOT_HIDE_7) && slot == 7) ||
        ((flags & UI_CHAR_SLOT_HIDE_8) && slot == 8)) {
        put(slot, 0, 0);
        return plan;
    }
    if (slot != 0 && slot != 1) {
        put(slot, LiveItem(items[slot]), dye(slot));
        return plan;
    }
    // The hands are dressed together: a two-handed weapon leaves no room
    // for the off-hand item.
    const uint32_t weapon = LiveItem(items[0]);
    const uint32_t offHand = LiveItem(items[1]);
    ItemCliData data{};
    // Whichever hand slot was asked for, the off hand is emptied before the weapon goes on, and
    // only the weapon's stance is played.
    if (weapon && ItemCliGetData(weapon, &data) && (data.flags & UI_CHAR_ITEM_TWO_HANDED)) {
        put(1, 0, 0);
        put(0, weapon, dye(0));
        stance(weapon);
        return plan;
    }
    put(1, offHand, dye(1));
    put(0, weapon, dye(0));
    // The weapon's stance comes last so that it follows the off hand's: for slot 1 with sword and
    // shield the plan holds shield, then sword. Slot 0 gives a single stance, with item 0 for bare
    // hands.
    stance(slot == 0 ? weapon : offHand);
    if (slot == 1 && weapon)
        stance(weapon);
    return plan;
}

void UiCharModelSetSlot(HComposite composite, HModel model, const uint32_t* items, const uint32_t* dyes, uint32_t slot,
                        uint32_t flags) {
    const UiCharSlotPlan plan = UiCharModelPlanSlot(items, dyes, slot, flags);
    // All parts are put on before any stance is started.
    for (uint32_t i = 0; i < plan.putCount; ++i)
        CompositeSetSlotItem(composite, plan.puts[i].slot, plan.puts[i].itemId, plan.puts[i].dye);
    for (uint32_t i = 0; i < plan.stanceCount; ++i)
        UiCharModelPlayStance(model, ItemType(plan.stances[i]), (flags & UI_CHAR_SLOT_STANCE) != 0);
}
