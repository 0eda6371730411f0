/*
 * Turns packed appearance words into character bodies. PgCompositeCreate goes to the installed
 * factory, or else to a built-in placeholder whose single body model changes only in scale, and
 * PgCompositeUpdate runs the update callback if one is set. The bit-field helpers read and write
 * one property of the 32-bit word at a time; the placeholder's scale and the range clamp are both
 * built on them. The factory, the update and the controlled composite are process-wide pointers.
 */
#include "ui/pregame/pgcomposite.h"

#include "base/file/file.h"
#include "game/const/character.h"

namespace {

constexpr uint32_t BODY_CREATE_FLAGS = MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_SHOW_AT_ONCE;
// Each step of the body height grows or shrinks the body by this share.
constexpr float HEIGHT_STEP = 0.02f;
constexpr uint32_t PROFESSION_LAST = CHAR_PROFESSIONS - 1;
constexpr uint32_t CHAPTER_INDEX_LAST = 2;

struct PropertyBits {
    uint32_t shift, bits;
};
// Indexed by property number. The eight fields fill the 32 bits with no gap or overlap, so
// changing one shift or width means changing its neighbours too.
constexpr PropertyBits PROPERTY_BITS[CHAR_APPEARANCES] = {
    {15, 5}, {10, 5}, {24, 6}, {20, 4}, {30, 2}, {1, 4}, {0, 1}, {5, 5},
};
constexpr uint32_t PROPERTY_FACE = 0;
constexpr uint32_t PROPERTY_HAIR_STYLE = CHAR_APPEARANCE_PROPERTY2;
constexpr uint32_t PROPERTY_HEIGHT = 5;

class CPlaceholderComposite : public CPgComposite {
public:
    CPlaceholderComposite(uint32_t appearance, HModel body) : m_appearance(appearance), m_body(body) {}
    bool SetAppearance(uint32_t appearance) override {
        // One body stands for every race, sex and profession: only its
        // height changes with the looks.
        m_appearance = appearance;
        ModelSetScale(m_body, GetBodyScale(appearance));
        return true;
    }
    void AddPart(uint32_t, uint32_t, uint32_t) override {}
    void ClearParts() override {}
    // Heights run from -8 to 7, which gives scales from 0.84 (1 - 0.16) to 1.14 (1 + 0.14).
    float GetBodyScale(uint32_t appearance) override {
        return 1.0f + HEIGHT_STEP * float(PgAppearanceHeight(appearance));
    }

private:
    uint32_t m_appearance;
    // Scaled here but not closed, so it has to stay open for as long as SetAppearance can be
    // called.
    HModel m_body;   // the character model's reference
};

}  // namespace

CPgComposite* PgCompositeCreatePlaceholder(uint32_t appearance, const GrVector3* position, HModel* body) {
    char16_t path[3];
    FormatArchiveFileId(PG_BODY_FILE_ID, path);
    *body = ModelCreate(path, position, BODY_CREATE_FLAGS, nullptr);
    auto* composite = new CPlaceholderComposite(appearance, *body);
    // The constructor leaves the model alone, so the first scale is set here.
    ModelSetScale(*body, composite->GetBodyScale(appearance));
    return composite;
}

namespace {

PgCompositeFactory s_factory = nullptr;
void (*s_update)() = nullptr;
// A plain pointer: no ownership is taken, and it is not reset when the composite is deleted.
CPgComposite* s_controlled = nullptr;

// With count 5, a value of 9 becomes 4 and 3 stays 3; the test for 0 keeps count - 1 from wrapping
// round.
uint32_t ClampBelow(uint32_t value, uint32_t count) { return count == 0 ? 0 : value < count ? value : count - 1; }

}  // namespace

void PgCompositeSetFactory(PgCompositeFactory factory) { s_factory = factory; }

void PgCompositeSetUpdate(void (*update)()) { s_update = update; }

void PgCompositeUpdate() {
    if (s_update)
        s_update();
}

CPgComposite* PgCompositeCreate(uint32_t appearance, const GrVector3* position, HModel* body) {
    *body = nullptr;
    // A null from an installed factory is passed on as it is; the placeholder does not step in
    // here.
    return (s_factory ? s_factory : PgCompositeCreatePlaceholder)(appearance, position, body);
}

void PgCompositeSetControlled(CPgComposite* composite) { s_controlled = composite; }

CPgComposite* PgCompositeGetControlled() { return s_controlled; }

uint32_t PgAppearanceGet(uint32_t appearance, uint32_t property) {
    ASSERT(property < CHAR_APPEARANCES);
    const PropertyBits& p = PROPERTY_BITS[property];
    return (appearance >> p.shift) & ((1u << p.bits) - 1);
}

uint32_t PgAppearanceSet(uint32_t appearance, uint32_t property, uint32_t value) {
    ASSERT(property < CHAR_APPEARANCES);
    const PropertyBits& p = PROPERTY_BITS[property];
    uint32_t mask = ((1u << p.bits) - 1) << p.shift;
    // Bits of value beyond the field are cut off, so the neighbours survive: 17 stored in a
    // four-bit field becomes 1.
    return (appearance & ~mask) | ((value << p.shift) & mask);
}

int32_t PgAppearanceHeight(uint32_t appearance) {
    uint32_t bits = PgAppearanceGet(appearance, PROPERTY_HEIGHT);
    // The four bits are two's complement: 7 stays 7, 8 becomes -8 and 15 becomes -1.
    return bits & 0x8 ? int32_t(bits) - 16 : int32_t(bits);
}

uint32_t PgAppearanceClamp(uint32_t appearance) {
    // Profession and chapter are bounded before anything else, because they select the tables
    // whose counts limit the other properties.
    uint32_t profession = PgAppearanceGet(appearance, CHAR_APPEARANCE_PROFESSION);
    if (profession > PROFESSION_LAST)
        profession = PROFESSION_LAST;
    uint32_t chapter = PgAppearanceGet(appearance, CHAR_APPEARANCE_RACE);
    if (chapter > CHAPTER_INDEX_LAST)
        chapter = CHAPTER_INDEX_LAST;
    uint32_t sex = PgAppearanceGet(appearance, CHAR_APPEARANCE_SEX);
    uint32_t word = PgAppearanceSet(appearance, CHAR_APPEARANCE_PROFESSION, profession);
    word = PgAppearanceSet(word, CHAR_APPEARANCE_RACE, chapter);
    // The face and hair style count per chapter, profession and sex; the
    // hair colour values per profession. A profession without tables (0,
    // none chosen yet) keeps its values.
    if (profession == 0)
        return word;
    for (uint32_t property : {PROPERTY_FACE, PROPERTY_HAIR_STYLE}) {
        uint32_t count = ConstCharGetAppearanceCount(property, chapter, profession, sex);
        // A count of 0 gives no range to clamp to, so the value is kept.
        if (count)
            word = PgAppearanceSet(word, property, ClampBelow(PgAppearanceGet(word, property), count));
    }
    if (uint32_t colors = ConstCharHairColorValueCount(profession))
        word = PgAppearanceSet(word, CHAR_APPEARANCE_HAIR_COLOR,
                               ClampBelow(PgAppearanceGet(word, CHAR_APPEARANCE_HAIR_COLOR), colors));
    return word;
}
