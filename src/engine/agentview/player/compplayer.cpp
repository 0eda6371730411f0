/*
 * Assembles a player's body from a skeleton model, base pieces chosen by the appearance word, and
 * item pieces laid over or in place of them. Create settles on a race, sex and profession that the
 * data can supply, makes the model and fills the base pieces. Later changes to items, visibility,
 * appearance or emblem mostly just record pieces and set bits in the geometry, texture and pending
 * masks, then call Queue. Update turns those masks into a geometry list and texture blits on the
 * model. The free functions at the end reach the object through a handle, and most of them take a
 * null handle to mean the controlled player.
 */
#include "engine/agentview/player/compplayer.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/composite/compdata.h"
#include "engine/composite/comptexture.h"
#include "game/char/chardata.h"
#include "game/const/color.h"
#include "game/const/colorlist.h"
#include "game/const/costume.h"

#include <algorithm>
#include <iterator>

namespace {

// The middle of each profession's scale range; GetScale spreads the height over 0.08 to either
// side of it.
constexpr float s_scaleBase[CHAR_PROFESSIONS] = {1.0f, 1.05f, 1.0f, 0.95f, 1.03f, 1.05f, 1.05f, 1.0f, 1.03f, 1.0f, 1.0f};
constexpr float SCALE_SPREAD = 0.08f;
constexpr float SCALE_SEX1_LOWER = 0.06f;

constexpr uint32_t MODEL_FLAGS_PLAYER = 0x100;
// Neither this value nor the one above contains bit 0x1, so the models Create asks for get the
// emblem and skin textures as well as the armour one.
constexpr uint32_t MODEL_FLAGS_OWN = 0x110;
constexpr uint32_t MODEL_FLAG_ARMOR_ONLY = 0x1;
constexpr uint32_t MODEL_LAYER_CHARACTERS = 1;

constexpr uint32_t COMPONENT_FACE = 0;
constexpr uint32_t COMPONENT_HAIR = 2;
constexpr uint32_t COMPONENT_EMBLEM = 7;
constexpr uint32_t FACE_HAIR_BITS = 0x7;   // components 0-2

// The list type of each component's base piece; 0: none (face and hair
// depend on the sex, the emblem comes with the emblem).
constexpr uint32_t s_baseListType[COMPOSITE_COMPONENTS] = {0, 0, 0, 3, 5, 6, 4, 0};

// Costume pieces that hide the face and hair, by model file and by set.
constexpr uint32_t COSTUME_BODY_HIDING = 2801;
constexpr uint32_t s_headCostumes[] = {2784, 2795, 2804, 3548, 3668};
constexpr uint32_t COSTUME_BODY_SET_HIDING = 15;
// Compared with the set number ConstCostumeFindHat returns, not with file ids as the head costume
// list is.
constexpr uint32_t s_hatSetsHiding[] = {10, 12, 13, 16, 17};

constexpr uint32_t SUMMARY_DEFAULT_DYE = 43;
// The byte colour that tints nothing.
constexpr ConstColorBytes NEUTRAL_COLOR = {{128, 64, 0, 64, 128}};
// The order in which GetSummary visits the equipment slots. Reordering it changes which summary
// word an item lands in.
constexpr uint32_t s_summarySlots[COMPOSITE_SUMMARY_ENTRIES] = {4, 2, 6, 3, 5};

bool IsHeadCostume(uint32_t fileId) { return std::find(std::begin(s_headCostumes), std::end(s_headCostumes), fileId) != std::end(s_headCostumes); }

uint32_t Decode(uint32_t property, uint32_t word) { return CharDataAppearanceDecode(property, word); }

// The height property is a signed 4-bit value.
int32_t Height(uint32_t word) {
    const uint32_t raw = Decode(CHAR_APPEARANCE_HEIGHT, word);
    // Raw 7 stays 7, raw 8 becomes -8 and raw 15 becomes -1.
    return raw >= 8 ? int32_t(raw) - 16 : int32_t(raw);
}

uint32_t FaceListType(uint32_t sex) { return sex ? COMPOSITE_TYPE_FACE_SEX1 : COMPOSITE_TYPE_FACE_SEX0; }
uint32_t HairListType(uint32_t sex) { return sex ? COMPOSITE_TYPE_HAIR_SEX1 : COMPOSITE_TYPE_HAIR_SEX0; }

// The geometry a record gives a sex.
uint32_t SexGeometry(uint32_t id, uint32_t sex) {
    // The type is checked before the record is read, so an id that the data does not hold gives 0.
    // Callers take 0 as no geometry.
    if (CompositeGetType(id) == COMPOSITE_TYPE_NONE)
        return 0;
    return CompositeDataGetRecord(id).file[sex ? COMPOSITE_GROUP_SEX1 : 0];
}

// The first entry of a list serves as the default piece. The result is 0 when the list is missing
// or empty, and callers test for that.
uint32_t FirstOfList(uint32_t type, uint32_t race, uint32_t profession) {
    uint32_t count = 0;
    const uint16_t* ids = CompositeDataGetList(type, race, profession, &count);
    return ids && count ? ids[0] : 0;
}

using ColorLookup = const ConstColorBytes* (*)(uint32_t race, uint32_t sex, uint32_t profession, uint32_t* count);

// Whether the colour list of the kind a body needs is there. The built-in
// tables may carry no colour runs at all (their content not supplied): then
// every body is painted in the neutral colour rather than none drawn.
bool HasColors(ColorLookup lookup, uint32_t race, uint32_t sex, uint32_t profession) {
    uint32_t count = 0;
    if (lookup(race, sex, profession, &count) && count)
        return true;
    // The wanted list is absent. If some other race and profession does have one, this is a real
    // gap and the body is refused; if the scan finds none at all, the neutral colour stands in and
    // the body passes.
    for (uint32_t r = 0; r < CONST_COLOR_RACES; ++r)
        for (uint32_t p = 0; p < CHAR_PROFESSIONS; ++p)
            if (lookup(r, 0, p, &count) && count)
                return false;
    return true;
}

// Returns the name of the first thing a body of this kind lacks, or null when it is complete. The
// emblem is not part of the check, so a body can pass and SetEmblem still find no emblem for it.
const char* MissingAsset(uint32_t flags, uint32_t race, uint32_t sex, uint32_t profession) {
    const uint32_t skeletonType =
        (flags & COMPOSITE_PLAYER_ALT_SKELETON) ? COMPOSITE_TYPE_SKELETON_ALT : COMPOSITE_TYPE_SKELETON;
    const uint32_t skeleton = FirstOfList(skeletonType, race, profession);
    if (!skeleton || !SexGeometry(skeleton, sex))
        return "Missing skeleton";
    if (!FirstOfList(FaceListType(sex), race, profession))
        return "Missing face";
    if (!FirstOfList(HairListType(sex), race, profession))
        return "Missing hair";
    if (!HasColors(ConstColorSkinGetColors, race, sex, profession))
        return "Missing skin color";
    if (!HasColors(ConstColorHairGetColors, race, sex, profession))
        return "Missing hair color";
    // These are the same four types that s_baseListType gives components 3 to 6. A combination
    // that passes here therefore has a base piece for each of them when InitBase runs.
    for (uint32_t type : {3u, 4u, 5u, 6u}) {
        const uint32_t id = FirstOfList(type, race, profession);
        if (!id)
            return "Missing base composite";
        if (!SexGeometry(id, sex))
            return "Missing base geometry";
    }
    return nullptr;
}

void LogAssets(const char* what, uint32_t race, uint32_t sex, uint32_t profession) {
    LogMsg(LOG_SEVERITY_WARNING, "Composite: %s [race %u, sex %u, profession %u]", what, race, sex, profession);
}

}  // namespace

// ---- assets and scale ---------------------------------------------------------

bool CICompositePlayer::ValidateAssets(uint32_t flags, uint32_t race, uint32_t sex, uint32_t profession, bool log) {
    // The indexes must already be in range: a bad one fails an assert and is not reported as a
    // missing asset. Create replaces an oversized race or profession before calling.
    ASSERT_MSG(race < CHAR_APPEARANCE_RACES, "race < CHAR_APPEARANCE_RACES");
    ASSERT_MSG(sex < CHAR_APPEARANCE_SEXES, "sex < CHAR_APPEARANCE_SEXES");
    ASSERT_MSG(profession < CHAR_PROFESSIONS, "prof < CHAR_PROFESSIONS");
    const char* missing = MissingAsset(flags, race, sex, profession);
    if (missing && log)
        LogAssets(missing, race, sex, profession);
    return missing == nullptr;
}

// Maps the sixteen height values evenly onto the profession's range. For profession 1 and sex 1
// the range is 1.05 less and plus 0.08, then lowered by 0.06, so 0.91 to 1.07. The lowest height,
// -8, gives 0.91 and the highest, 7, gives 1.07.
float CICompositePlayer::GetScale(uint32_t appearance, uint32_t profession, uint32_t sex) {
    ASSERT_MSG(profession < std::size(s_scaleBase), "profession < arrsize(s_scaleBase)");
    float lo = s_scaleBase[profession] - SCALE_SPREAD, hi = s_scaleBase[profession] + SCALE_SPREAD;
    if (sex == 1) {
        lo -= SCALE_SEX1_LOWER;
        hi -= SCALE_SEX1_LOWER;
    }
    // Shifts -8..7 to 0..15, which is why the divisor below is 15. Height 0 therefore becomes 8
    // and lies slightly above the middle of the range.
    const int32_t h = Height(appearance) + 8;
    return lo + float(h) * (hi - lo) / 15.0f;
}

// ---- creation -------------------------------------------------------------------

CICompositePlayer::CICompositePlayer(uint32_t flags, uint32_t resolution, uint32_t appearance)
    : m_appearance(appearance), m_flags(flags), m_resolution(resolution ? 1 : 0) {
    std::fill(std::begin(m_componentClassIndex), std::end(m_componentClassIndex), uint8_t(COMPOSITE_NO_CLASS_INDEX));
    // Decoded without a range check. Create must run before these fields index a table, since it
    // is what brings race and profession into range.
    m_race = Decode(CHAR_APPEARANCE_RACE, appearance);
    m_sex = Decode(CHAR_APPEARANCE_SEX, appearance);
    m_profession = Decode(CHAR_APPEARANCE_PROFESSION, appearance);
}

CICompositePlayer::~CICompositePlayer() {
    for (CompositeComponent& component : m_componentBase)
        component.Clear();
    for (CompositeComponent& component : m_componentItem)
        component.Clear();
}

bool CICompositePlayer::Create(const GrVector3* position, float* outScale) {
    // Another player's word may hold a race or profession no table has (the
    // fields are wider than the tables): it starts the search from the first
    // row instead of ending the program.
    const uint32_t wantRace = m_race, wantSex = m_sex, wantProfession = m_profession;
    if (m_race >= CHAR_APPEARANCE_RACES || m_profession >= CHAR_PROFESSIONS) {
        LogMsg(LOG_SEVERITY_WARNING, "Composite: appearance %08x out of range [race %u, sex %u, profession %u]",
               m_appearance, m_race, m_sex, m_profession);
        if (m_race >= CHAR_APPEARANCE_RACES)
            m_race = 0;
        if (m_profession >= CHAR_PROFESSIONS)
            m_profession = 0;
    }
    const uint32_t race0 = m_race, sex0 = m_sex, profession0 = m_profession;
    // Only this first check logs what is missing. The tries in the loop are silent, as many of
    // them may fail before one fits.
    bool found = ValidateAssets(m_flags, race0, sex0, profession0, true);
    // Race changes fastest, then sex, then profession, so a substitute keeps the wanted profession
    // as long as some race or sex can supply it, and keeps the sex in preference to the race.
    for (uint32_t p = 0; !found && p < CHAR_PROFESSIONS; ++p) {
        const uint32_t profession = (profession0 + p) % CHAR_PROFESSIONS;
        for (uint32_t s = 0; !found && s < CHAR_APPEARANCE_SEXES; ++s) {
            // For s = 0 this is the wanted sex, for s = 1 the other one: 1 ^ 1 is 0 and 0 ^ 1 is
            // 1.
            const uint32_t sex = sex0 ^ s;
            for (uint32_t r = 0; !found && r < CHAR_APPEARANCE_RACES; ++r) {
                // The starting combination was already checked before the loop.
                if (!p && !s && !r)
                    continue;
                const uint32_t race = (race0 + r) % CHAR_APPEARANCE_RACES;
                if (ValidateAssets(m_flags, race, sex, profession, false)) {
                    found = true;
                    m_race = race;
                    m_sex = sex;
                    m_profession = profession;
                    LogAssets("Substituting", race, sex, profession);
                }
            }
        }
    }
    if (!found) {
        // No body in the whole data file (a missing or broken one): the
        // caller shows its placeholder.
        LogMsg(LOG_SEVERITY_ERROR, "Failed to find any composite assets [race %u, sex %u, profession %u]", wantRace,
               wantSex, wantProfession);
        return false;
    }

    const uint32_t skeletonType =
        (m_flags & COMPOSITE_PLAYER_ALT_SKELETON) ? COMPOSITE_TYPE_SKELETON_ALT : COMPOSITE_TYPE_SKELETON;
    // m_race, m_sex and m_profession now hold a combination that passed validation, so the list
    // has a first entry and that entry has geometry for this sex.
    const uint32_t skeletonFile = SexGeometry(FirstOfList(skeletonType, m_race, m_profession), m_sex);
    CreateModel(skeletonFile, position, (m_flags & COMPOSITE_PLAYER_OWN) ? MODEL_FLAGS_OWN : MODEL_FLAGS_PLAYER);
    // The height comes from the original appearance word, but the range is that of the profession
    // and sex actually used, which may be substitutes.
    const float scale = GetScale(m_appearance, m_profession, m_sex);
    ModelSetScale(m_model, scale);
    if (outScale)
        *outScale = scale;
    InitBase();
    Queue();
    return true;
}

// Makes the blit textures first, because the skeleton model takes them at creation. The
// composite's later blits and the emblem go through the model, not through texture handles kept
// here.
void CICompositePlayer::CreateModel(uint32_t skeletonFile, const GrVector3* position, uint32_t modelFlags) {
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    blits[COMPOSITE_BLIT_ARMOR] = CompositeBlitTextureCreate(COMPOSITE_BLIT_ARMOR, m_resolution, COMPOSITE_TEXTURE_FLAGS);
    if (!(modelFlags & MODEL_FLAG_ARMOR_ONLY)) {
        blits[COMPOSITE_BLIT_EMBLEM] =
            CompositeBlitTextureCreate(COMPOSITE_BLIT_EMBLEM, m_resolution, COMPOSITE_TEXTURE_FLAGS);
        blits[COMPOSITE_BLIT_SKIN] = CompositeBlitTextureCreate(COMPOSITE_BLIT_SKIN, m_resolution, COMPOSITE_TEXTURE_FLAGS);
    }
    char16_t path[COMPOSITE_FILE_PATH_CHARS];
    CompositeDataGetFilePath(skeletonFile, path, COMPOSITE_FILE_PATH_CHARS);
    m_model = ModelCreateSkeleton(path, position, modelFlags, blits);
    ASSERT_MSG(m_model, "model");
    ModelSetLayer(m_model, MODEL_LAYER_CHARACTERS);
    // The handles made here are given up once the model exists; SetEmblem asks the model for its
    // texture when it needs one. Entries that were not filled are still null and pass through the
    // same call.
    for (HGrTexture& texture : blits)
        HandleCloseSafe(texture);
}

// ---- base pieces ------------------------------------------------------------------

ConstColorBytes CICompositePlayer::HairColor(uint32_t appearance) const {
    // The appearance value is first translated into a row and a position in that row. If that
    // fails, the raw value is used as the position in the body's own race row.
    uint32_t choice = 0, campaign = m_race, count = 0;
    const uint32_t value = Decode(CHAR_APPEARANCE_HAIR_COLOR, appearance);
    if (!ConstCharHairColorFromValue(value, m_profession, &choice, &campaign))
        choice = value, campaign = m_race;
    const ConstColorBytes* colors = ConstColorHairGetColors(campaign, m_sex, m_profession, &count);
    // A row without colours falls back to the body's own race, so a translated value does not
    // leave the hair uncoloured while that race has a list.
    if (!colors || !count)
        colors = ConstColorHairGetColors(m_race, m_sex, m_profession, &count);
    // The modulo keeps an oversized choice inside the list: choice 9 with 8 colours takes entry 1.
    // With no list at all the neutral colour is returned.
    return colors && count ? colors[choice % count] : NEUTRAL_COLOR;
}

ConstColorBytes CICompositePlayer::SkinColor(uint32_t appearance) const {
    // Follows the same steps as HairColor with the skin tables: translate the value, fall back to
    // the own race, wrap the choice, and end with the neutral colour.
    uint32_t choice = 0, campaign = m_race, count = 0;
    const uint32_t value = Decode(CHAR_APPEARANCE_SKIN_COLOR, appearance);
    if (!ConstCharSkinColorFromValue(value, m_profession, &choice, &campaign))
        choice = value, campaign = m_race;
    const ConstColorBytes* colors = ConstColorSkinGetColors(campaign, m_sex, m_profession, &count);
    if (!colors || !count)
        colors = ConstColorSkinGetColors(m_race, m_sex, m_profession, &count);
    return colors && count ? colors[choice % count] : NEUTRAL_COLOR;
}

uint32_t CICompositePlayer::FaceId(uint32_t appearance) const {
    // The face value runs over the race rows one after the other.
    uint32_t value = Decode(CHAR_APPEARANCE_FACE, appearance);
    // Stays at the body's own race if the value lies beyond all rows. The value is then not
    // reduced, and the modulo at the end brings it into the list.
    uint32_t row = m_race;
    uint32_t before = 0;
    // With row counts of 20, 10 and 10, value 25 passes row 0, which sets before to 20. It then
    // matches row 1, since 25 is below 30, and becomes position 5 in that row.
    for (uint32_t r = 0; r < CHAR_APPEARANCE_CAMPAIGNS; ++r) {
        const uint32_t rowCount = ConstCharGetAppearanceCount(0, r, m_profession, m_sex);
        if (value < before + rowCount) {
            row = r;
            value -= before;
            break;
        }
        before += rowCount;
    }
    uint32_t count = 0;
    const uint16_t* ids = CompositeDataGetList(FaceListType(m_sex), row, m_profession, &count);
    // The row found may have no face list for this profession. The own race has one, because
    // validation in Create demanded it, and the asserts below rely on that.
    if (!ids || !count)
        ids = CompositeDataGetList(FaceListType(m_sex), m_race, m_profession, &count);
    ASSERT_MSG(ids, "ids");
    ASSERT_MSG(count, "count");
    return ids[value % count];
}

uint32_t CICompositePlayer::HairId(uint32_t appearance) const {
    const uint32_t value = Decode(CHAR_APPEARANCE_HAIR, appearance);
    uint32_t choice = value, row = m_race;
    // On failure both outputs are set again, so nothing the call may have written to them is used.
    if (!ConstCharProperty2FromValue(value, m_profession, &choice, &row, m_sex))
        choice = value, row = m_race;
    uint32_t count = 0;
    const uint16_t* ids = CompositeDataGetList(HairListType(m_sex), row, m_profession, &count);
    if (!ids || !count)
        ids = CompositeDataGetList(HairListType(m_sex), m_race, m_profession, &count);
    ASSERT_MSG(ids && count, "ids");
    // The list length can differ from the range of the choice, so it wraps like the face and the
    // colours.
    return ids[choice % count];
}

// With reportPending false the component gets no place to report to and no pending bit is set, so
// the call by itself does not make Update reload the piece. The bit is only ever added here;
// Update and the clearing methods remove it.
void CICompositePlayer::SetBaseId(uint32_t component, uint32_t id, bool reportPending) {
    bool pending = false;
    m_componentBase[component].SetId(id, m_sex, m_resolution, reportPending ? &pending : nullptr);
    if (pending)
        m_pending |= 1u << component;
}

// Fills the base pieces from the race, sex and profession Create settled on, so it must come after
// the search. It does not call Queue; Create does that once afterwards.
void CICompositePlayer::InitBase() {
    const ConstColorBytes hair = HairColor(m_appearance), skin = SkinColor(m_appearance);
    SetBaseId(COMPONENT_FACE, FaceId(m_appearance), true);
    m_componentBase[COMPONENT_FACE].SetSkinColor(skin);
    // The face carries two colours: the skin colour as such and the hair colour in its armour
    // colour. SetAppearance therefore has to refresh the face when the hair colour changes.
    m_componentBase[COMPONENT_FACE].SetArmorColor(hair);
    SetBaseId(COMPONENT_HAIR, HairId(m_appearance), true);
    m_componentBase[COMPONENT_HAIR].SetArmorColor(hair);
    // Component 1 gets no base piece, and component 7 stays empty until SetEmblem.
    for (uint32_t component = 3; component <= 6; ++component) {
        SetBaseId(component, FirstOfList(s_baseListType[component], m_race, m_profession), true);
        m_componentBase[component].SetSkinColor(skin);
    }
}

// ---- items ----------------------------------------------------------------------------

void CICompositePlayer::SetItem(uint32_t id, uint32_t color, uint32_t flags, uint32_t dyeMix) {
    // Ids come with item data from the server: one the data file does not
    // have is refused like an incompatible one.
    if (CompositeGetType(id) == COMPOSITE_TYPE_NONE) {
        LogMsg(LOG_SEVERITY_ERROR, "Composite item %u is not in the composite data", id);
        return;
    }
    const CompositeRecord& record = CompositeDataGetRecord(id);
    // Compared with the profession the body was built with. If Create substituted another
    // profession, items of the one in the appearance word are refused here.
    if (CompositeHeaderProfession(record.header) != m_profession) {
        LogMsg(LOG_SEVERITY_ERROR, "Composite item %u is not compatible with character profession %u", id,
               m_profession);
        return;
    }
    if (record.header & COMPOSITE_HEADER_DEV) {
        LogMsg(LOG_SEVERITY_ERROR, "Composite::ValidateComposite(): Composite item %u marked with DEV flag used in LIVE build",
               id);
        return;
    }
    const uint32_t component = ConstCompositeGetComponent(CompositeHeaderType(record.header));
    // The component indexes the item array and is a bit number in the masks, so an undefined one
    // must not get past this point.
    if (component >= COMPOSITE_COMPONENTS) {
        LogMsg(LOG_SEVERITY_ERROR, "CICompositePlayer::SetItem(): Undefined component for composite item %u.", id);
        return;
    }
    CompositeComponent& item = m_componentItem[component];
    // Setting the same id again skips the load and leaves the geometry alone; just the colours and
    // the texture are redone below.
    if (item.Id() != id) {
        bool pending = false;
        item.SetId(id, m_sex, m_resolution, &pending);
        if (pending)
            m_pending |= 1u << component;
        m_geometryDirty |= uint16_t(1u << component);
    }
    // An identity colour carries no tint, so there is nothing to unpack and SetColors is not
    // called.
    if (!ConstItemColorIsIdentity(color, flags)) {
        ConstColorRecord record2;
        ConstItemColorUnpack(color, flags, dyeMix, &record2);
        item.SetColors(record2.c);
    }
    // The costume tables are indexed by profession minus one. Profession 0 has no row, and
    // subtracting from it would wrap to a huge index.
    if (m_profession >= 1) {
        const uint32_t index = m_profession - 1;
        // A body of this set hides components 0 to 2, while a listed hat hides component 0 alone.
        // This method only takes visibility bits away; they come back through
        // ApplyCostumeVisibility, RemoveItem on slot 7 or 8, or SetVisibility.
        if (ConstCostumeFindBody(index, id) == COSTUME_BODY_SET_HIDING)
            ChangeVisibility(m_baseVisible & ~FACE_HAIR_BITS, m_itemVisible & ~FACE_HAIR_BITS);
        const uint32_t hat = ConstCostumeFindHat(index, id);
        if (std::find(std::begin(s_hatSetsHiding), std::end(s_hatSetsHiding), hat) != std::end(s_hatSetsHiding))
            ChangeVisibility(m_baseVisible & ~1u, m_itemVisible & ~1u);
    }
    // Set even when the id did not change, because a new dye alters the painted texture without
    // touching the geometry.
    m_textureDirty |= uint16_t(1u << component);
    Queue();
}

// Empties one item piece and marks its component for rebuilding. It does not call Queue, so a
// caller can clear several components and queue once; each caller must do so.
void CICompositePlayer::ClearItemComponent(uint32_t component) {
    m_componentItem[component].Clear();
    m_pending &= ~(1u << component);
    m_geometryDirty |= uint16_t(1u << component);
    m_textureDirty |= uint16_t(1u << component);
}

void CICompositePlayer::ClearItems() {
    for (uint32_t component = 0; component < COMPOSITE_COMPONENTS; ++component)
        ClearItemComponent(component);
    // All the low eight bits are marked, which makes the next Update redraw the base pieces that
    // the items covered.
    m_geometryDirty = m_textureDirty = 0xFF;
    Queue();
}

void CICompositePlayer::ChangeVisibility(uint32_t base, uint32_t item) {
    // Only bits that flip in either mask become dirty. Going from base 0xFF to 0xF8 with the item
    // mask unchanged gives 0x07, so just components 0 to 2 are rebuilt. Queue is left to the
    // caller.
    const uint32_t changed = (base ^ m_baseVisible) | (item ^ m_itemVisible);
    m_baseVisible = uint16_t(base);
    m_itemVisible = uint16_t(item);
    m_geometryDirty |= uint16_t(changed);
    m_textureDirty |= uint16_t(changed);
}

// Costume pieces in slots 7 and 8 hide the face and hair.
void CICompositePlayer::ApplyCostumeVisibility() {
    uint32_t base = m_baseVisible, item = m_itemVisible;
    // The body costume decides all three bits first, in either direction, and the head costume
    // then takes bit 0 away. In the reverse order the else branch would show the face again under
    // a head costume.
    if (m_slotItemData[7].fileId == COSTUME_BODY_HIDING) {
        base &= ~FACE_HAIR_BITS;
        item &= ~FACE_HAIR_BITS;
    } else {
        base |= FACE_HAIR_BITS;
        item |= FACE_HAIR_BITS;
    }
    if (IsHeadCostume(m_slotItemData[8].fileId)) {
        base &= ~1u;
        item &= ~1u;
    }
    ChangeVisibility(base, item);
    Queue();
}

void CICompositePlayer::AttachSlot(uint32_t slot) {
    // Items in components 1 and 2 make way for whatever is put in slot 8. Slots 7 and 8 both end
    // here with a visibility change and reach neither SetItem nor the base class.
    if (slot == 8) {
        for (uint32_t component : {1u, 2u})
            ClearItemComponent(component);
        ApplyCostumeVisibility();
        return;
    }
    if (slot == 7) {
        ApplyCostumeVisibility();
        return;
    }
    const CompositeItemData& data = m_slotItemData[slot];
    // Item data the client does not hold leaves the slot empty.
    if (!data.fileId)
        return;
    // For data with the composite flag, fileId is a composite id and goes to SetItem. Other items
    // are left to the base class.
    if (data.flags & ITEM_FLAG_COMPOSITE)
        SetItem(data.fileId, data.color, data.flags, data.dyeMix);
    else
        CIComposite::AttachSlot(slot);
}

void CICompositePlayer::RefreshSlot(uint32_t slot) {
    const CompositeItemData& data = m_slotItemData[slot];
    // Costume slots, empty slots and items that are not composites all take the base class path;
    // the rest are set again with their current colour and dye.
    if (slot < 7 && data.fileId && (data.flags & ITEM_FLAG_COMPOSITE))
        SetItem(data.fileId, data.color, data.flags, data.dyeMix);
    else
        CIComposite::RefreshSlot(slot);
}

void CICompositePlayer::RemoveItem(uint32_t slot) {
    const CompositeItemData& data = m_slotItemData[slot];
    if (slot == 7 || slot == 8) {
        // The slot's data still names what is taken off.
        const uint32_t body = slot == 7 ? 0 : m_slotItemData[7].fileId;
        // The slot being emptied counts as 0 and the other still counts. Taking off slot 8 while
        // slot 7 holds file 2801 therefore leaves the face and hair hidden.
        const uint32_t head = slot == 8 ? 0 : m_slotItemData[8].fileId;
        // Starts with components 0 to 2 shown and then takes away what the remaining costume
        // hides, so bits hidden by the removed piece return.
        uint32_t base = m_baseVisible | FACE_HAIR_BITS, item = m_itemVisible | FACE_HAIR_BITS;
        if (body == COSTUME_BODY_HIDING) {
            base &= ~FACE_HAIR_BITS;
            item &= ~FACE_HAIR_BITS;
        }
        if (IsHeadCostume(head)) {
            base &= ~1u;
            item &= ~1u;
        }
        ChangeVisibility(base, item);
        Queue();
        return;
    }
    if (!(data.flags & ITEM_FLAG_COMPOSITE)) {
        CIComposite::RemoveItem(slot);
        return;
    }
    // The component is found from the type of the item that the slot data names, so that data must
    // still be in place when this is called.
    const uint32_t component = ConstCompositeGetComponent(CompositeGetType(data.fileId));
    if (component >= COMPOSITE_COMPONENTS) {
        LogMsg(LOG_SEVERITY_ERROR, "CICompositePlayer::RemoveItem(): Undefined component for composite item %u.",
               data.fileId);
        return;
    }
    ClearItemComponent(component);
    // The pieces of components 1 and 2 come and go together.
    if (component == 1)
        ClearItemComponent(2);
    else if (component == 2)
        ClearItemComponent(1);
    Queue();
}

uint32_t CICompositePlayer::GetItemClassFlags(uint32_t slot) {
    const CompositeItemData& data = m_slotItemData[slot];
    // A slot is empty only when both its item id and its file id are 0.
    if (!m_slotItemId[slot] && !data.fileId)
        return 0;
    if (!(data.flags & ITEM_FLAG_COMPOSITE))
        return CIComposite::GetItemClassFlags(slot);
    const uint32_t component = ConstCompositeGetComponent(CompositeGetType(data.fileId));
    if (component >= COMPOSITE_COMPONENTS) {
        LogMsg(LOG_SEVERITY_ERROR,
               "CICompositePlayer::GetItemClassFlags(): Undefined component for composite item %u.", data.fileId);
        return 0;
    }
    // Update records where the component's item geometry sits in the list, and the flags are kept
    // at the same position. A component whose item is hidden or has no geometry has no index and
    // gives 0. The answer reflects the last rebuild, not changes still waiting for one.
    const uint8_t index = m_componentClassIndex[component];
    return index != COMPOSITE_NO_CLASS_INDEX ? m_geometryClassFlags[index] : 0;
}

bool CICompositePlayer::AcceptLinkModel(HModel model) {
    // Without the link-ready flag every model is accepted at once; with it, only one that is
    // ready.
    return !(m_flags & COMPOSITE_PLAYER_LINK_READY) || ModelIsReady(model);
}

// ---- appearance -------------------------------------------------------------------------

bool CICompositePlayer::SetAppearance(uint32_t appearance, float* outScale) {
    // The caller gets the current scale even when nothing changes or the call is refused. A height
    // change below overwrites it.
    if (outScale)
        *outScale = ModelGetScale(m_model);
    // One bit per property that differs. Comparing decoded properties rather than the whole words
    // lets the code below touch just the pieces concerned.
    uint32_t differs = 0;
    for (uint32_t property = 0; property < CHAR_APPEARANCES; ++property)
        if (Decode(property, appearance) != Decode(property, m_appearance))
            differs |= 1u << property;
    if (!differs)
        return true;
    // The skeleton and the piece lists depend on these three, so the body cannot be changed in
    // place. False is returned before anything is altered, and the caller has to make a new
    // composite.
    if (differs & ((1u << CHAR_APPEARANCE_PROFESSION) | (1u << CHAR_APPEARANCE_RACE) | (1u << CHAR_APPEARANCE_SEX)))
        return false;
    if (differs & (1u << CHAR_APPEARANCE_HEIGHT)) {
        const float scale = GetScale(appearance, m_profession, m_sex);
        ModelSetScale(m_model, scale);
        if (outScale)
            *outScale = scale;
    }
    const ConstColorBytes hair = HairColor(appearance), skin = SkinColor(appearance);
    if (differs & (1u << CHAR_APPEARANCE_SKIN_COLOR)) {
        // The components InitBase gives a skin colour; the hair, component 2, has none.
        for (uint32_t component : {0u, 3u, 4u, 5u, 6u})
            m_componentBase[component].SetSkinColor(skin);
        m_textureDirty = 0xFF;
    }
    // The face is refreshed for either colour as well as for its own value, since it carries both
    // colours. Its geometry is marked only if the face value itself changed.
    if (differs & ((1u << CHAR_APPEARANCE_FACE) | (1u << CHAR_APPEARANCE_HAIR_COLOR) | (1u << CHAR_APPEARANCE_SKIN_COLOR))) {
        SetBaseId(COMPONENT_FACE, FaceId(appearance), false);
        m_componentBase[COMPONENT_FACE].SetArmorColor(hair);
        m_componentBase[COMPONENT_FACE].SetSkinColor(skin);
        m_textureDirty |= 1u << COMPONENT_FACE;
        if (differs & (1u << CHAR_APPEARANCE_FACE))
            m_geometryDirty |= 1u << COMPONENT_FACE;
    }
    // A colour change alone repaints the hair, and a new hair value also changes the geometry. The
    // id is found again in both cases, from the new word.
    if (differs & ((1u << CHAR_APPEARANCE_HAIR_COLOR) | (1u << CHAR_APPEARANCE_HAIR))) {
        SetBaseId(COMPONENT_HAIR, HairId(appearance), false);
        m_componentBase[COMPONENT_HAIR].SetArmorColor(hair);
        m_textureDirty |= 1u << COMPONENT_HAIR;
        if (differs & (1u << CHAR_APPEARANCE_HAIR))
            m_geometryDirty |= 1u << COMPONENT_HAIR;
    }
    // A height change needs no rebuild, because the scale was set on the model directly.
    if (m_textureDirty)
        Queue();
    // Stored last, after the methods above were given the new word explicitly. From here on it is
    // what GetSummary reports and what the next call compares with.
    m_appearance = appearance;
    return true;
}

void CICompositePlayer::SetVisibility(uint32_t setBase, uint32_t clearBase, uint32_t setItem, uint32_t clearItem) {
    // Bits are cleared before others are set, so a bit named in both arguments ends up visible.
    ChangeVisibility((m_baseVisible & ~clearBase) | setBase, (m_itemVisible & ~clearItem) | setItem);
    Queue();
}

// ---- rebuilding -------------------------------------------------------------------------

bool CICompositePlayer::Update() {
    // Components 0 to 2 are repainted together: if one of them is dirty, all three become dirty.
    if (m_textureDirty & FACE_HAIR_BITS)
        m_textureDirty |= FACE_HAIR_BITS;
    const bool rv = CIComposite::Update();
    ASSERT_MSG(rv, "rv");

    for (uint32_t component = 0; component < COMPOSITE_COMPONENTS; ++component) {
        if (!(m_pending & (1u << component)))
            continue;
        // Pieces that were still loading are tried again. A component leaves the pending mask only
        // when neither its base nor its item reports pending, and it is then marked dirty so that
        // the pass below picks up the loaded data.
        bool basePending = false, itemPending = false;
        if (m_componentBase[component].Id())
            m_componentBase[component].Reload(&basePending);
        if (m_componentItem[component].Id())
            m_componentItem[component].Reload(&itemPending);
        if (!basePending && !itemPending) {
            m_pending &= ~(1u << component);
            m_geometryDirty |= uint16_t(1u << component);
            m_textureDirty |= uint16_t(1u << component);
        }
    }
    // With nothing to rebuild, the result just tells whether pieces are still pending; true means
    // the work is finished.
    if (!m_geometryDirty && !m_textureDirty)
        return m_pending == 0;

    // Positions in the geometry list shift when pieces come and go, so the old indexes are dropped
    // before the list is built again.
    std::fill(std::begin(m_componentClassIndex), std::end(m_componentClassIndex), uint8_t(COMPOSITE_NO_CLASS_INDEX));
    uint32_t geometry[COMPOSITE_GEOMETRY_MAX];
    uint32_t count = 0;
    for (uint32_t component = 0; component < COMPOSITE_COMPONENTS; ++component) {
        const uint32_t bit = 1u << component;
        const CompositeComponent& base = m_componentBase[component];
        const CompositeComponent& item = m_componentItem[component];
        const bool baseCounts = (m_baseVisible & bit) && base.Id();
        const bool itemCounts = (m_itemVisible & bit) && item.Id();
        uint32_t itemGeometry = 0;
        bool overlay = false;
        // The overlay flag tells whether the item's geometry is worn on top of the base or
        // replaces it.
        if (itemCounts)
            itemGeometry = item.GetGeometry(&overlay);
        if (baseCounts) {
            bool baseOverlay = false;
            const uint32_t baseGeometry = base.GetGeometry(&baseOverlay);
            // The base geometry is left out only when a visible item has geometry that is not an
            // overlay. An item that only paints, with geometry 0, keeps the base shape, and an
            // overlay puts both in the list.
            if (baseGeometry && !(itemCounts && itemGeometry && !overlay) && count < COMPOSITE_GEOMETRY_MAX)
                geometry[count++] = baseGeometry;
            // The base is blitted before the item of the same component, so the item's paint goes
            // on top. This happens even when the item replaces the base geometry.
            if (m_textureDirty & bit)
                base.Blit(m_model, m_profession, m_sex, component, m_resolution);
        }
        if (itemCounts) {
            if (itemGeometry && count < COMPOSITE_GEOMETRY_MAX) {
                // Taken before count moves on, so it is the position of the item's geometry, not
                // that of the base piece in front of it.
                m_componentClassIndex[component] = uint8_t(count);
                geometry[count++] = itemGeometry;
            }
            if (m_textureDirty & bit)
                item.Blit(m_model, m_profession, m_sex, component, m_resolution);
        }
    }
    // An empty list is never sent, so the model then keeps the geometry it has. With only textures
    // dirty the list is still built for the class indexes, but not sent.
    if (count && m_geometryDirty) {
        std::fill(std::begin(m_geometryClassFlags), std::end(m_geometryClassFlags), 0u);
        // The flags array runs parallel to the geometry list and starts from zero;
        // GetItemClassFlags reads it through the indexes recorded above.
        ModelSetGeometryIds(m_model, count, geometry, m_geometryClassFlags);
        std::copy(geometry, geometry + count, m_geometryList);
        m_geometryCount = count;
    }
    // Cleared even while pieces are pending. Their pending bits remain and mark them dirty again
    // once they have loaded.
    m_geometryDirty = m_textureDirty = 0;
    return m_pending == 0;
}

// ---- emblem and summary ----------------------------------------------------------------

void CICompositePlayer::SetEmblem(uint32_t teamColorId, const CompositeTabard* tabard) {
    // Paints the team colour and tabard into the emblem texture the model already holds, then puts
    // the emblem piece in component 7. Nothing changes if the data has no emblem for this race and
    // profession or the model has no such texture.
    const uint32_t emblem = FirstOfList(COMPOSITE_TYPE_EMBLEM, m_race, m_profession);
    if (!emblem) {
        LogMsg(LOG_SEVERITY_ERROR, "Composite: no emblems found for profession %u", m_profession);
        return;
    }
    HGrTexture texture = nullptr, second = nullptr;
    ModelGetTexture(m_model, COMPOSITE_BLIT_EMBLEM, &texture, &second);
    // The call hands out two textures and only the first is painted, so the second handle is
    // closed at once, before the early return below can be taken.
    HandleCloseSafe(second);
    if (!texture) {
        LogMsg(LOG_SEVERITY_ERROR, "Composite: emblem texture not found in model for profession %u", m_profession);
        return;
    }
    CompositeTabardCompose(texture, m_resolution, teamColorId, tabard);
    HandleClose(texture);
    // Must be read before SetBaseId replaces the id. A new tabard on the same emblem piece then
    // repaints the texture without rebuilding the geometry.
    const bool changed = m_componentBase[COMPONENT_EMBLEM].Id() != emblem;
    SetBaseId(COMPONENT_EMBLEM, emblem, true);
    m_textureDirty |= 1u << COMPONENT_EMBLEM;
    if (changed)
        m_geometryDirty |= 1u << COMPONENT_EMBLEM;
    Queue();
}

void CICompositePlayer::ClearEmblem() {
    m_componentBase[COMPONENT_EMBLEM].Clear();
    // Without this the next Update would go on treating the removed emblem as a piece still
    // loading.
    m_pending &= ~(1u << COMPONENT_EMBLEM);
    m_geometryDirty |= 1u << COMPONENT_EMBLEM;
    m_textureDirty |= 1u << COMPONENT_EMBLEM;
    Queue();
}

void CICompositePlayer::GetSummary(uint32_t summary[COMPOSITE_SUMMARY_WORDS]) const {
    // Word 0 is the appearance and word 1 the number of items. Ids start at word 2, colours at 7
    // and dye mixes at 12, with the same offset for one item. Unused words stay 0.
    std::fill(summary, summary + COMPOSITE_SUMMARY_WORDS, 0u);
    summary[0] = m_appearance;
    uint32_t n = 0;
    for (uint32_t slot : s_summarySlots) {
        const CompositeItemData& data = m_slotItemData[slot];
        // Skipped slots leave no gap. If only slots 4 and 6 hold composites, slot 4 fills words 2
        // and 7, slot 6 fills words 3 and 8, and word 1 is 2.
        if (!data.fileId || !(data.flags & ITEM_FLAG_COMPOSITE))
            continue;
        summary[2 + n] = data.fileId;
        summary[7 + n] = data.color;
        // A custom-coloured item with dye mix 0 is reported with 43, so a 0 in this word means
        // that the item has no custom colour.
        if (data.flags & ITEM_FLAG_CUSTOM_COLOR)
            summary[12 + n] = data.dyeMix ? data.dyeMix : SUMMARY_DEFAULT_DYE;
        ++n;
    }
    summary[1] = n;
}

// ---- the handle calls -------------------------------------------------------------------

CICompositePlayer* CompositePlayerFromHandle(HComposite composite) {
    // Gives null when the handle belongs to another kind of composite, so callers have to check
    // the result.
    return dynamic_cast<CICompositePlayer*>(CompositeFromHandle(composite));
}

namespace {

// Resolves the handle for the calls below. A null handle stands for the controlled player. The
// result is null when there is none, or when the composite is not a player, and most calls then do
// nothing.
CICompositePlayer* Player(HComposite composite) {
    HComposite handle = composite ? composite : CompositeGetControlledPlayer();
    if (!handle)
        return nullptr;
    CIComposite* object = CompositeFromHandle(handle);
    ASSERT_MSG(object, "ptr");
    return dynamic_cast<CICompositePlayer*>(object);
}

}  // namespace

HComposite CompositeCreatePlayer(uint32_t flags, uint32_t resolution, uint32_t appearance, const GrVector3* position,
                                 HModel* outModel, float* outScale) {
    // Both outputs get defined values first, so they can be read even when creation fails.
    if (outModel)
        *outModel = nullptr;
    if (outScale)
        *outScale = 1.0f;
    auto* composite = new CICompositePlayer(flags, resolution, appearance);
    if (!composite->Create(position, outScale)) {
        // No handle exists yet at this point, so the object is deleted directly.
        delete composite;
        return nullptr;
    }
    HComposite handle = CompositeMakeHandle(composite, "HCompositePlayer");
    // The caller gets a model handle of its own and has to close it, while the composite keeps the
    // one in m_model.
    if (outModel)
        *outModel = HandleDuplicate(composite->m_model);
    return handle;
}

void CompositeSetItem(HComposite composite, uint32_t id, uint32_t color, uint32_t dyeMix) {
    ASSERT_MSG(id, "id");
    if (CICompositePlayer* player = Player(composite))
        player->SetItem(id, color, dyeMix ? ITEM_FLAG_CUSTOM_COLOR : 0, dyeMix);
}

void CompositeClearItems(HComposite composite) {
    if (CICompositePlayer* player = Player(composite))
        player->ClearItems();
}

bool CompositeSetAppearance(HComposite composite, uint32_t appearance, float* outScale) {
    ASSERT_MSG(composite || CompositeGetControlledPlayer(), "composite || s_controlledPlayer");
    CICompositePlayer* player = Player(composite);
    // False covers two cases: the composite is not a player, or the new word needs a different
    // body, which takes a new composite.
    return player && player->SetAppearance(appearance, outScale);
}

void CompositeSetVisibility(HComposite composite, uint32_t setBase, uint32_t clearBase, uint32_t setItem,
                            uint32_t clearItem) {
    if (CICompositePlayer* player = Player(composite))
        player->SetVisibility(setBase, clearBase, setItem, clearItem);
}

void CompositeSetEmblem(HComposite composite, const CompositeTabard* tabard, uint32_t teamColorId) {
    if (CICompositePlayer* player = Player(composite))
        player->SetEmblem(teamColorId, tabard);
}

void CompositeSetTeamColor(HComposite composite, uint32_t teamColorId) {
    ASSERT_MSG(teamColorId, "teamColorId");
    // Unlike most calls here, this one demands a handle and does not fall back on the controlled
    // player.
    ASSERT_MSG(composite, "composite");
    if (CICompositePlayer* player = Player(composite))
        player->SetEmblem(teamColorId, nullptr);
}

void CompositeClearEmblem(HComposite composite) {
    if (CICompositePlayer* player = Player(composite))
        player->ClearEmblem();
}

bool CompositeGetSummary(HComposite composite, uint32_t summary[COMPOSITE_SUMMARY_WORDS]) {
    ASSERT_MSG(summary, "summary");
    CICompositePlayer* player = Player(composite);
    if (!player) {
        // The summary is zeroed on failure too, so the caller never reads leftover words.
        std::fill(summary, summary + COMPOSITE_SUMMARY_WORDS, 0u);
        return false;
    }
    player->GetSummary(summary);
    return true;
}

uint32_t CompositeGetGeometry(uint32_t id) {
    if (!CompositeIsItem(id)) {
        LogMsg(LOG_SEVERITY_ERROR, "CICompositePlayer::GetCompositeGeometry(): Composite id %u is not an item.", id);
        return 0;
    }
    const CompositeRecord& record = CompositeDataGetRecord(id);
    // A geometry file meant for the item on its own is preferred, and it does not depend on sex.
    if (record.file[COMPOSITE_FILE_ITEM_GEOMETRY])
        return record.file[COMPOSITE_FILE_ITEM_GEOMETRY];
    const CICompositePlayer* player = Player(nullptr);
    // Otherwise the worn geometry is used, chosen by the controlled player's sex. Without a
    // controlled player the file for sex 0 is taken.
    const uint32_t file = record.file[player && player->Sex() == 1 ? COMPOSITE_GROUP_SEX1 : 0];
    if (!file)
        LogMsg(LOG_SEVERITY_ERROR,
               "CICompositePlayer::GetCompositeGeometry(): Composite id %u does not have a geometry file.", id);
    return file;
}
