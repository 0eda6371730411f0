// Shared by the account client's tests: the file layer started once per
// program, and skill and attribute rules of our own, since the game's skill
// table holds placeholders (no professions, no skill allowed in templates).
#pragma once

#include "base/os/exe/exeapi.h"
#include "game/account/templatecode.h"
#include "game/const/skill.h"
#include "game/const/table.h"

#include <mutex>

namespace accounttest {

inline void InitIoOnce() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { IoApiInit(); });
}

// Skills: profession 1, 2 and 3 ones, a common one, one of profession 1 that
// templates may not hold, and the last id.
constexpr uint32_t SKILL_P1 = 100;
constexpr uint32_t SKILL_P2 = 200;
constexpr uint32_t SKILL_P3 = 300;
constexpr uint32_t SKILL_COMMON = 50;
constexpr uint32_t SKILL_BARRED = 60;
constexpr uint32_t SKILL_LAST = CONST_SKILLS - 1;
// Attributes (professions from the game's table): 18 and 23 belong to 1 and
// 2; 17 and 22 are their professions' primary-only ones; 27 has none.
constexpr uint32_t ATTRIB_P1 = 18;
constexpr uint32_t ATTRIB_P2 = 23;
constexpr uint32_t ATTRIB_P1_PRIMARY = 17;
constexpr uint32_t ATTRIB_P2_PRIMARY = 22;
constexpr uint32_t ATTRIB_NONE = 27;

inline const ConstSkillData* SkillRow(uint32_t skill) {
    static ConstSkillData rows[6];
    static const bool filled = [] {
        const uint32_t ids[] = {SKILL_P1, SKILL_P2, SKILL_P3, SKILL_COMMON, SKILL_BARRED, SKILL_LAST};
        const uint8_t professions[] = {1, 2, 3, 0, 1, 0};
        for (int i = 0; i < 6; ++i) {
            rows[i] = {};
            rows[i].id = ids[i];
            rows[i].profession = professions[i];
            rows[i].codes[3] = ids[i] == SKILL_BARRED ? 0 : 1;
        }
        return true;
    }();
    (void)filled;
    for (const ConstSkillData& row : rows) {
        if (row.id == skill)
            return &row;
    }
    return nullptr;
}

inline bool AttribIsPrimary(uint32_t attrib) { return attrib == ATTRIB_P1_PRIMARY || attrib == ATTRIB_P2_PRIMARY; }

class Rules {
public:
    Rules() { TemplateSetRules(&s_rules); }
    ~Rules() { TemplateSetRules(nullptr); }
    Rules(const Rules&) = delete;
    Rules& operator=(const Rules&) = delete;

private:
    static constexpr TemplateRules s_rules = {SkillRow, ConstAttribGetProfession, AttribIsPrimary};
};

}  // namespace accounttest
