// netclient's commands about the controlled character's numbers: its
// attributes, skill bar, buffs and the player's heroes as the character
// client holds them, and the requests that raise an attribute or use a
// skill. Each answers with the fields of one JSON line.
#include "netclient_char.h"

#include "game/char/charcli.h"
#include "game/const/skill.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The client plays the game instance the server put it in; without a
// mission client the character client hears so from here.
const CharCliServices s_services = {
    .getMap = [] { return CHAR_MAP_GAME; },
};

// The built-in skill table's rows are placeholders until their content is
// supplied: a row without a type reads as a plain skill, so that any skill
// the scenario puts on the bar can be used.
const ConstSkillData* SkillRow(uint32_t skill) {
    static ConstSkillData row;
    const ConstSkillData* data = ConstSkillGetData(skill);
    if (!data || data->type)
        return data;
    row = *data;
    row.type = 1;
    return &row;
}

std::string Num(uint32_t v) { return std::to_string(v); }
std::string Int(int32_t v) { return std::to_string(v); }
std::string Float(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

std::string AttribText(uint32_t agent) {
    std::string list;
    uint32_t cursor = 0;
    CharCliAttrib a{};
    while (CharCliAttribEnumShown(agent, &cursor, &a)) {
        list += (list.empty() ? "" : ",") + std::string("{\"id\":") + Num(a.attrib) + ",\"rank\":" + Int(a.baseValue) +
                ",\"value\":" + Int(a.value) + ",\"next\":" + Int(a.nextCost) + "}";
    }
    return "\"agent\":" + Num(agent) + ",\"state\":" + Num(CharCliAttribExists(agent)) +
           ",\"points\":" + Num(CharCliAttribGetPoints(agent)) + ",\"total\":" + Num(CharCliAttribGetPointsTotal(agent)) +
           ",\"attribs\":[" + list + "]";
}

std::string SkillsText(uint32_t agent) {
    std::string slots;
    for (uint32_t slot = 0; slot < CHAR_SKILL_HOTKEYS; ++slot) {
        uint32_t skill = 0, copy = 0;
        CharCliSkillGetHotkey(agent, slot, &skill, &copy);
        slots += (slot ? "," : "") + std::string("{\"skill\":") + Num(skill) + ",\"copy\":" + Num(copy) +
                 ",\"recharge\":" + Num(CharCliSkillBarGetRecharge(agent, slot)) +
                 ",\"adrenaline\":" + Num(CharCliSkillBarGetAdrenaline(agent, slot)) +
                 ",\"disabled\":" + Num(CharCliSkillBarIsDisabled(agent, slot)) +
                 ",\"pending\":" + Num(CharCliSkillBarIsPending(agent, slot)) +
                 ",\"active\":" + Num(CharCliSkillBarIsActive(agent, slot)) + "}";
    }
    return "\"agent\":" + Num(agent) + ",\"bar\":" + Num(CharCliSkillBarExists(agent)) + ",\"slots\":[" + slots + "]";
}

std::string BuffsText(uint32_t agent) {
    std::string on, kept;
    uint32_t cursor = 0;
    CharCliBuffTarget t{};
    while (CharCliBuffTargetEnum(agent, &cursor, &t)) {
        on += (on.empty() ? "" : ",") + std::string("{\"buff\":") + Num(t.buffId) + ",\"skill\":" + Num(t.skill) +
              ",\"value\":" + Num(t.value) + ",\"source\":" + Num(t.source) + ",\"duration\":" + Float(t.duration) + "}";
    }
    cursor = 0;
    CharCliBuffSource s{};
    while (CharCliBuffSourceEnum(agent, &cursor, &s)) {
        kept += (kept.empty() ? "" : ",") + std::string("{\"buff\":") + Num(s.buffId) + ",\"skill\":" +
                Num(s.skill) + ",\"value\":" + Num(s.value) + ",\"target\":" + Num(s.target) + "}";
    }
    return "\"agent\":" + Num(agent) + ",\"on\":[" + on + "],\"kept\":[" + kept + "]";
}

std::string HeroesText() {
    std::string pool, active;
    uint32_t cursor = 0;
    CharCliHeroData d{};
    while (CharCliHeroDataEnum(&cursor, &d)) {
        pool += (pool.empty() ? "" : ",") + std::string("{\"hero\":") + Num(d.hero) + ",\"agent\":" + Num(d.agent) +
                ",\"level\":" + Num(d.level) + ",\"disabled\":" + Num(d.flags & CHAR_HERO_FLAG_DISABLED) + "}";
    }
    cursor = 0;
    CharCliHero h{};
    while (CharCliHeroEnum(&cursor, &h)) {
        uint32_t skill = 0, copy = 0;
        CharCliSkillGetHotkey(h.agent, 0, &skill, &copy);
        active += (active.empty() ? "" : ",") + std::string("{\"hero\":") + Num(h.hero) + ",\"agent\":" +
                  Num(h.agent) + ",\"inventory\":" + Num(h.inventory) + ",\"ai\":" + Num(h.aiMode) +
                  ",\"target\":" + Num(h.lockedTarget) + ",\"first_skill\":" + Num(skill) + "}";
    }
    return "\"pool\":[" + pool + "],\"active\":[" + active + "]";
}

}  // namespace

void NetCharStart() {
    CharCliSetServices(&s_services);
    CharCliSetSkillRows(SkillRow);
}

bool NetCharIsCommand(const std::string& name) {
    return name == "attrib" || name == "attrib-up" || name == "skills" || name == "use" || name == "buffs" ||
           name == "heroes";
}

std::string NetCharCommand(const std::vector<std::string>& c) {
    const uint32_t agent = CharCliAgentGetControlled();
    const std::string& name = c[0];
    if (name == "attrib")
        return AttribText(agent);
    if (name == "attrib-up") {
        const uint32_t attrib = uint32_t(std::strtoul(c[1].c_str(), nullptr, 0));
        CharCliAttribIncrease(agent, attrib);
        return AttribText(agent);
    }
    if (name == "skills")
        return SkillsText(agent);
    if (name == "use") {
        const uint32_t slot = uint32_t(std::strtoul(c[1].c_str(), nullptr, 0));
        const uint32_t target = uint32_t(std::strtoul(c[2].c_str(), nullptr, 0));
        uint32_t skill = 0, copy = 0;
        CharCliSkillGetHotkey(agent, slot, &skill, &copy);
        CharCliSkillUse(agent, slot, target, 0);
        return "\"agent\":" + Num(agent) + ",\"slot\":" + Num(slot) + ",\"skill\":" + Num(skill) +
               ",\"copy\":" + Num(copy) + ",\"target\":" + Num(target) +
               ",\"pending\":" + Num(CharCliSkillBarIsPending(agent, slot));
    }
    if (name == "buffs")
        return BuffsText(agent);
    return HeroesText();
}
