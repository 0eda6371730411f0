// netclient's commands about the controlled character's numbers: its
// attributes, skill bar, buffs and the player's heroes as the character
// client holds them, and the requests that raise an attribute or use a
// skill. Each answers with the fields of one JSON line.
#include "netclient_char.h"

#include "game/char/charaction.h"
#include "game/char/charcli.h"
#include "game/char/charview.h"
#include "game/char/charworldcli.h"
#include "game/const/skill.h"
#include "game/mission/missioncli.h"
#include "base/rtl/context/prop.h"
#include "netclient_json.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The client plays the game instance the server put it in; without a
// mission client the character client hears so from here.
const CharCliServices s_services = {
    // The player's id is the mission client's where one runs (the pregame's
    // road through character creation): without it the character client
    // knows no controlled character there, and the creation screens never
    // hear the professions the server gives theirs.
    .getPlayerId = [] { return PropContextGetSlot(PROP_SLOT_MISSION) ? MissionCliGetPlayerId() : 0u; },
    .getMap = [] { return CHAR_MAP_GAME; },
};

// The built-in skill table's rows are placeholders until their content is
// supplied: a row without a type reads as a plain skill, so that any skill
// the scenario puts on the bar can be used.
const ConstSkillData* SkillRow(uint32_t skill) {
    // One static row serves each typeless skill, so the returned pointer holds its content only
    // until the next call that also takes this path. A caller that needs two rows at once must
    // copy the first.
    static ConstSkillData row;
    const ConstSkillData* data = ConstSkillGetData(skill);
    // A skill without table data stays null, and a row that has a type is handed out as the
    // table's own, not copied.
    if (!data || data->type)
        return data;
    // The whole row is copied first, so only the type differs from the table, and the const table
    // itself is never written.
    row = *data;
    row.type = 1;
    return &row;
}

std::string Num(uint32_t v) { return std::to_string(v); }
std::string Int(int32_t v) { return std::to_string(v); }
// Nine significant digits are enough to get the same 32-bit float back when the text is parsed:
// 1.0f prints as 1, and 0.1f as 0.100000001.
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
        // The comma goes in front of an entry and only once the list holds something, so an empty
        // list gives [] and no comma trails. The other lists here are built the same way.
        list += (list.empty() ? "" : ",") + std::string("{\"id\":") + Num(a.attrib) + ",\"rank\":" + Int(a.baseValue) +
                ",\"value\":" + Int(a.value) + ",\"next\":" + Int(a.nextCost) + "}";
    }
    return "\"agent\":" + Num(agent) + ",\"state\":" + Num(CharCliAttribExists(agent)) +
           ",\"points\":" + Num(CharCliAttribGetPoints(agent)) + ",\"total\":" + Num(CharCliAttribGetPointsTotal(agent)) +
           ",\"attribs\":[" + list + "]";
}

std::string SkillsText(uint32_t agent) {
    std::string slots;
    // Every slot gets an entry, empty or not, so an entry's position in the array is its slot
    // number, the one "use" takes.
    for (uint32_t slot = 0; slot < CHAR_SKILL_HOTKEYS; ++slot) {
        // Zeroed anew for each slot, so that nothing of the previous slot's skill can show up in
        // this one.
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

// Lists buffs from both ends: "on" holds those that lie on the agent, each with its source, and
// "kept" those the agent is the source of, each with its target.
std::string BuffsText(uint32_t agent) {
    std::string on, kept;
    uint32_t cursor = 0;
    CharCliBuffTarget t{};
    while (CharCliBuffTargetEnum(agent, &cursor, &t)) {
        on += (on.empty() ? "" : ",") + std::string("{\"buff\":") + Num(t.buffId) + ",\"skill\":" + Num(t.skill) +
              ",\"value\":" + Num(t.value) + ",\"source\":" + Num(t.source) + ",\"duration\":" + Float(t.duration) + "}";
    }
    // Both enumerations share the cursor; without this reset the second would begin where the
    // first ended.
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
        // The flag is masked but not shifted, so "disabled" is 0 or the flag's own value; readers
        // should test for nonzero, not for 1.
        pool += (pool.empty() ? "" : ",") + std::string("{\"hero\":") + Num(d.hero) + ",\"agent\":" + Num(d.agent) +
                ",\"level\":" + Num(d.level) + ",\"disabled\":" + Num(d.flags & CHAR_HERO_FLAG_DISABLED) + "}";
    }
    cursor = 0;
    CharCliHero h{};
    while (CharCliHeroEnum(&cursor, &h)) {
        // Only slot 0 of the hero's own bar is read, through the hero's agent id; it stays 0 when
        // the call fills in nothing.
        uint32_t skill = 0, copy = 0;
        CharCliSkillGetHotkey(h.agent, 0, &skill, &copy);
        active += (active.empty() ? "" : ",") + std::string("{\"hero\":") + Num(h.hero) + ",\"agent\":" +
                  Num(h.agent) + ",\"inventory\":" + Num(h.inventory) + ",\"ai\":" + Num(h.aiMode) +
                  ",\"target\":" + Num(h.lockedTarget) + ",\"first_skill\":" + Num(skill) + "}";
    }
    return "\"pool\":[" + pool + "],\"active\":[" + active + "]";
}

// What the character client tells the agent views, in order, since the
// last "events": netclient has no views, only this record of them.
std::vector<CharViewCommand> s_viewCommands;

// Built once by a lambda called on the spot; the members not set here keep their zero value. The
// inner lambdas capture nothing and reach the record as a file-level variable.
const CharViewCalls s_viewCalls = [] {
    CharViewCalls calls{};
    calls.command = [](const CharViewCommand& command) { s_viewCommands.push_back(command); };
    // With no views there are no actions to wait for, so the callback runs at once, before this
    // call returns to the character client.
    calls.runWhenActionsDone = [](void (*callback)(void*), void* context) { callback(context); };
    return calls;
}();

std::string EventsText() {
    std::string list;
    for (const CharViewCommand& c : s_viewCommands)
        list += (list.empty() ? "" : ",") + std::string("{\"cmd\":") + Num(uint32_t(c.cmd)) + ",\"agent\":" +
                Num(c.agent) + ",\"other\":" + Num(c.other) + ",\"a\":" + Num(c.a) + ",\"b\":" + Num(c.b) +
                ",\"f\":" + Float(c.f) + "}";
    // Reading empties the record: a second "events" with nothing new in between answers an empty
    // list.
    s_viewCommands.clear();
    return "\"events\":[" + list + "]";
}

std::string ExploredText() {
    uint32_t dims[2] = {};
    CharCliGetExploredDims(dims);
    std::string cells;
    const std::vector<uint32_t>& bits = CharCliGetExploredBits();
    // Turns the bitmap into [x,y] cells, row by row with the lowest bit of each word first. With a
    // width of 10, bit 5 of word 1 is n = 37 and gives [7,3]. A width of 0 would divide by zero,
    // hence the checks below.
    for (uint32_t n = 0; n < bits.size() * 32; ++n)
        if (bits[n / 32] >> (n % 32) & 1)
            cells += (cells.empty() ? "" : ",") + std::string("[") + Num(dims[0] ? n % dims[0] : 0) + "," +
                     Num(dims[0] ? n / dims[0] : 0) + "]";
    return "\"x\":" + Num(dims[0]) + ",\"y\":" + Num(dims[1]) + ",\"explored\":[" + cells + "]";
}

std::string TitlesText() {
    std::string list;
    // Signed, unlike the other cursors, because the enumeration ends with a negative index; index
    // 0 is a title like the others.
    int32_t cursor = 0;
    for (int32_t index; (index = CharCliTitleEnum(&cursor)) >= 0;) {
        CharCliTitle title{};
        // A title whose data cannot be fetched is left out, and as the comma depends on the list's
        // text and not on a counter, no gap shows.
        if (!CharCliTitleGet(uint32_t(index), &title))
            continue;
        list += (list.empty() ? "" : ",") + std::string("{\"title\":") + Num(uint32_t(index)) + ",\"value\":" +
                Num(CharCliTitleGetValue(uint32_t(index))) + ",\"name\":\"" +
                NetJson(title.name ? title.name : u"") + "\"}";
    }
    std::string markers;
    uint32_t at = 0;
    CharCliMarker marker{};
    while (CharCliMarkerEnum(&at, &marker))
        markers += (markers.empty() ? "" : ",") + std::string("{\"marker\":") + Num(marker.id) + ",\"a\":" +
                   Num(marker.values[0]) + "}";
    return "\"titles\":[" + list + "],\"markers\":[" + markers + "]";
}

// The character's requests by name, with the number of their words; each
// sends its message when its guard lets it (the character alive, the
// point on the map, ...).
struct RequestRow {
    const char* name;
    // At most 2, the size of the array Request passes to the call.
    size_t words;
    void (*call)(const uint32_t* w);
};
// Words travel as uint32_t, so map-ping casts back through int32_t to keep the sign: -5 arrives as
// 0xFFFFFFFB and becomes -5.0. A new row also needs its name in the text NetCharCheck returns.
const RequestRow kRequests[] = {
    {"title-select", 1, [](const uint32_t* w) { CharCliTitleSelect(w[0]); }},
    {"title-clear", 0, [](const uint32_t*) { CharCliTitleClear(); }},
    {"dialog-choice", 1, [](const uint32_t* w) { CharCliSendDialogChoice(w[0]); }},
    {"skill-place", 1, [](const uint32_t* w) { CharCliSkillPlace(w[0]); }},
    {"trader-quote", 1, [](const uint32_t* w) { CharCliTraderQuote(w[0]); }},
    {"map-travel", 1, [](const uint32_t* w) { CharCliMapTravelSelect(w[0]); }},
    {"map-ping", 2, [](const uint32_t* w) { CharCliMapPingSend(float(int32_t(w[0])), float(int32_t(w[1])), 0); }},
    {"weapon-set", 1, [](const uint32_t* w) { CharCliWeaponSetSelect(w[0]); }},
    {"hair-style", 1, [](const uint32_t* w) { CharCliHairStyleSet(w[0]); }},
    {"call-target", 2, [](const uint32_t* w) { CharCliSendTargetCall(w[0], w[1]); }},
    {"observe-follow", 1, [](const uint32_t* w) { CharCliObserveFollow(w[0]); }},
    {"skill-capture", 1, [](const uint32_t* w) { CharCliSkillCapture(w[0]); }},
    {"skill-capture-cancel", 0, [](const uint32_t*) { CharCliSkillCaptureCancel(); }},
};

// Matches the exact name, case included; the row returned lies in the constant table and stays
// valid.
const RequestRow* FindRequest(const std::string& name) {
    for (const RequestRow& row : kRequests)
        if (name == row.name)
            return &row;
    return nullptr;
}

// Expects a command NetCharCheck has accepted: the row is used without a null check, and the words
// are taken to be there.
std::string Request(const std::vector<std::string>& c) {
    const RequestRow* row = FindRequest(c[1]);
    uint32_t words[2] = {};
    for (size_t k = 0; k < row->words; ++k)
        words[k] = uint32_t(std::strtol(c[2 + k].c_str(), nullptr, 0));
    row->call(words);
    // Echoes the name only, whether or not the guard let the message go. It needs no escaping,
    // since it equals one of the table's names.
    return "\"request\":\"" + c[1] + "\"";
}

}  // namespace

// Hands over addresses of objects with static lifetime, so they remain valid for as long as the
// character client may call through them.
void NetCharStart() {
    CharCliSetServices(&s_services);
    CharCliSetSkillRows(SkillRow);
    CharCliSetViewCalls(&s_viewCalls);
}

const char* NetCharCheck(const std::vector<std::string>& command) {
    if (command[0] != "request" || command.size() < 2)
        return nullptr;
    const RequestRow* row = FindRequest(command[1]);
    if (!row)
        return "request takes one of title-select N, title-clear, dialog-choice N, skill-place N, trader-quote N, "
               "map-travel N, map-ping X Y, weapon-set N, hair-style N, call-target KIND AGENT, observe-follow N, "
               "skill-capture N, skill-capture-cancel";
    // Two words come before the numbers, "request" and the name: "request call-target 1 7" has 4,
    // which is 2 + 2.
    if (command.size() != 2 + row->words)
        return "the request takes another number of words";
    for (size_t k = 2; k < command.size(); ++k) {
        char* end = nullptr;
        std::strtol(command[k].c_str(), &end, 0);
        // In "12x" parsing stops at the x, so *end is not the terminator and the word is refused.
        // An empty word would leave end on the terminator and pass, hence its own check.
        if (command[k].empty() || *end)
            return "a request's words are numbers";
    }
    return nullptr;
}

// Keep in step with NetCharCommand: a name added here without a branch there would be answered
// with the heroes.
bool NetCharIsCommand(const std::string& name) {
    return name == "attrib" || name == "attrib-up" || name == "skills" || name == "use" || name == "buffs" ||
           name == "heroes" || name == "events" || name == "explored" || name == "titles" || name == "request";
}

std::string NetCharCommand(const std::vector<std::string>& c) {
    const uint32_t agent = CharCliAgentGetControlled();
    const std::string& name = c[0];
    if (name == "attrib")
        return AttribText(agent);
    if (name == "attrib-up") {
        const uint32_t attrib = uint32_t(std::strtoul(c[1].c_str(), nullptr, 0));
        // The text is built right after this call, so it shows what the client holds at that
        // moment; a change that arrives later takes another "attrib" to see.
        CharCliAttribIncrease(agent, attrib);
        return AttribText(agent);
    }
    if (name == "skills")
        return SkillsText(agent);
    if (name == "use") {
        const uint32_t slot = uint32_t(std::strtoul(c[1].c_str(), nullptr, 0));
        const uint32_t target = uint32_t(std::strtoul(c[2].c_str(), nullptr, 0));
        uint32_t skill = 0, copy = 0;
        // Read before the use, so the answer names the skill that was on the slot when it was
        // asked for; "pending" is read afterwards and shows the state the use left.
        CharCliSkillGetHotkey(agent, slot, &skill, &copy);
        CharCliSkillUse(agent, slot, target, 0);
        return "\"agent\":" + Num(agent) + ",\"slot\":" + Num(slot) + ",\"skill\":" + Num(skill) +
               ",\"copy\":" + Num(copy) + ",\"target\":" + Num(target) +
               ",\"pending\":" + Num(CharCliSkillBarIsPending(agent, slot));
    }
    if (name == "buffs")
        return BuffsText(agent);
    if (name == "events")
        return EventsText();
    if (name == "explored")
        return ExploredText();
    if (name == "titles")
        return TitlesText();
    if (name == "request")
        return Request(c);
    // The last name NetCharIsCommand accepts, "heroes", has no test of its own and ends up here.
    return HeroesText();
}
