/*
 * Answers the fixed character rules from constant tables and two formulas, and keeps no state
 * between calls. Appearance and attribute calls assert on a bad slot or rank, while a skill index
 * past the list takes the last price. Experience is worked out in 64 bits and clamped to 32 only
 * on the way out.
 */
#include "game/char/chardata.h"

#include "core/error/error.h"

#include <cmath>
#include <iterator>

namespace {

// A value takes the bits from shift up to shift + bits - 1; slot repeats the row's index so that
// Slot can check the order.
struct AppearanceSlot {
    uint32_t slot;
    uint32_t shift;
    uint32_t bits;
};
// Together the rows fill the 32 bits of the word.
constexpr AppearanceSlot s_appearanceSlot[CHAR_APPEARANCE_SLOTS] = {
    {0, 15, 5}, {1, 10, 5}, {2, 24, 6}, {3, 20, 4}, {4, 30, 2}, {5, 1, 4}, {6, 0, 1}, {7, 5, 5},
};

// By rank; the first is never returned, the last says rank 12 has no next.
constexpr uint32_t s_attribPoints[] = {5, 1, 2, 3, 4, 5, 6, 7, 9, 11, 13, 16, 20, CHAR_ATTRIB_NO_NEXT};

constexpr uint32_t s_skillPrice[] = {50,  60,  70,  80,  90,  100, 125, 150, 175, 200, 250,
                                     300, 350, 400, 475, 550, 625, 700, 800, 900, 1000};

// Past this many points each further one costs the same.
constexpr uint32_t SKILLS_QUADRATIC = 22;

const AppearanceSlot& Slot(uint32_t slot) {
    ASSERT_MSG(slot < std::size(s_appearanceSlot), "slot < arrsize(s_appearanceSlot)");
    const AppearanceSlot& data = s_appearanceSlot[slot];
    ASSERT_MSG(data.slot == slot, "data.slot == slot");
    return data;
}

// Valid for widths below 32; 6 bits give 0x3F.
uint32_t Mask(uint32_t bits) { return (1u << bits) - 1; }

}  // namespace

uint32_t CharDataAppearanceEncode(uint32_t slot, uint32_t value) {
    const AppearanceSlot& data = Slot(slot);
    return (value & Mask(data.bits)) << data.shift;
}

uint32_t CharDataAppearanceDecode(uint32_t slot, uint32_t word) {
    const AppearanceSlot& data = Slot(slot);
    return word >> data.shift & Mask(data.bits);
}

uint32_t CharDataGetAttribPoints(uint32_t rank) {
    ASSERT_MSG(rank < std::size(s_attribPoints), "level < arrsize(s_attribPoints)");
    // The first entry, 5, is only a filler, so rank 0 is answered apart.
    return rank ? s_attribPoints[rank] : 0;
}

uint32_t CharDataGetAttribPointsNext(uint32_t rank) {
    ASSERT_MSG(rank + 1 < std::size(s_attribPoints), "level < arrsize(s_attribPoints)");
    return s_attribPoints[rank + 1];
}

namespace {

// In 64 bits: the experience is the server's word, and near its top the
// next point's requirement no longer fits in 32.
uint64_t Requirement(uint64_t skills) {
    // Both formulas give 182600 at 22, so the curve has no jump there. The linear one must not be
    // used below 10, where it would wrap under zero.
    if (skills < SKILLS_QUADRATIC)
        return (300 * skills + 1700) * skills;
    return 15000 * skills - 147400;
}

uint32_t Clamp32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v); }

}  // namespace

uint32_t CharDataExperienceGetSkillRequirement(uint32_t skills) { return Clamp32(Requirement(skills)); }

void CharDataExperienceGetSkillRange(uint32_t experience, uint32_t* low, uint32_t* high) {
    uint64_t n;
    if (experience >= Requirement(SKILLS_QUADRATIC)) {
        // The linear formula turned round; the division rounds down to the point reached.
        n = (uint64_t(experience) + 147400) / 15000;
    } else {
        // Solves 300n² + 1700n = experience for n, times 600. Rounding can land one off, which the
        // next lines put right: 1999 rounds to 600, so n = 1, but that needs 2000 and n drops to
        // 0.
        const float d = float(std::sqrt(1200.0 * experience + 2890000.0) - 1700.0);
        n = uint64_t(std::lround(d)) / 600;
        if (experience < Requirement(n))
            --n;
        else if (experience >= Requirement(n + 1))
            ++n;
    }
    // Compares the unclamped values, as a clamped upper bound could equal the experience.
    ASSERT_MSG(Requirement(n) <= experience, "experience >= CharDataExperienceGetSkillRequirement(skills)");
    ASSERT_MSG(experience < Requirement(n + 1), "experience < CharDataExperienceGetSkillRequirement(skills + 1)");
    *low = Clamp32(Requirement(n));
    *high = Clamp32(Requirement(n + 1));
}

uint32_t CharDataGetSkillPrice(uint32_t index) {
    return index < std::size(s_skillPrice) ? s_skillPrice[index] : s_skillPrice[std::size(s_skillPrice) - 1];
}
