/*
 * Builds one table of notice layouts, each a message id, a value-or-record flag and the field
 * kinds in order, and feeds it to a random notice generator. GmViewNoticeLayouts fills the table
 * on its first call: it pushes a first group itself, then Collect appends the rest through a
 * Collector that points at the same vector. GmViewNoticeAddRandom walks the finished table and
 * hands each entry to the UiRandomNotices method its flag selects. The table is shared and
 * constant, so a new notice belongs in the building code and reaches both functions from there.
 */
#include "ui/game/gmviewnotice_testing.h"

#include "client/pref/pref.h"
#include "game/char/charcli.h"
#include "game/char/charuimsg.h"
#include "game/guild/guildcli.h"
#include "game/item/itemui.h"
#include "game/mission/missionui.h"
#include "ui/game/gmviewnotice.h"
#include "ui/icons/uiicon.h"
#include "ui/uimsg.h"

namespace {

// The agent views' effect notices (engine/agentview/action/aveffect.h, whose
// header and the character client's do not meet in one file).
constexpr uint32_t AGENT_DAMAGE_TAKEN = 0x1000001F;
// The random record is two floats and then an agent, which ShakeFromAgent reads as amplitude,
// duration and the agent the shake comes from.
constexpr uint32_t AGENT_PULSE = 0x10000072;
constexpr uint32_t AGENT_RESURRECTED = 0x1000008C;

}  // namespace

namespace {

// Collects the layouts as UiRandomNotices would take them.
struct Collector {
    // Not owned. The vector has to outlive the collector, which holds while the collector lives
    // only inside the lambda that builds the table.
    std::vector<GmViewNoticeLayout>* out;
    void Add(uint32_t msgId, std::vector<UiRandomNotices::Field> fields) { out->push_back({msgId, false, fields}); }
    // Stores a vector of exactly one field with the flag set. GmViewNoticeAddRandom relies on that
    // when it reads fields[0] of a value layout.
    void AddValue(uint32_t msgId, UiRandomNotices::Field field) { out->push_back({msgId, true, {field}}); }
};

// The collector is passed by value, but its copy carries the same pointer, so what is added here
// lands in the caller's vector. Field lists are positional: they have to follow the order of the
// members in the record the handler reads, or a kind such as AGENT or TEXT ends up under the wrong
// member.
void Collect(Collector notices) {
    using N = UiRandomNotices;
    for (uint32_t id : {UI_MSG_AGENT_FLOAT_TEXT_END, UI_MSG_AGENT_FLOAT_NUMBER_END, UI_MSG_AGENT_FLOAT_LABEL_END,
                        UI_MSG_AGENT_LABEL_HIDE, UI_MSG_CONTROLLED_AGENT_SET, UI_MSG_AGENT_HOVER})
        notices.AddValue(id, N::AGENT);
    for (uint32_t id : {UI_MSG_WALK_PLAYER, UI_MSG_PLAYER_LINK_CHANGED})
        notices.AddValue(id, N::PLAYER);
    // A braced list in a range-for needs elements of one type. AGENT_RESURRECTED is a uint32_t, so
    // the UI_MSG constants beside it have to be uint32_t as well; an enum constant in this list
    // would not compile.
    for (uint32_t id : {UI_MSG_MONOLOG_END,       UI_MSG_BUFF_REMOVED,       UI_MSG_CINEMATIC_START,
                        UI_MSG_CINEMATIC_END,     UI_MSG_AGENT_DOWN,         AGENT_RESURRECTED,
                        UI_MSG_HAIR_STYLE_OPEN,   UI_MSG_HAIR_STYLE_OPEN2,   UI_MSG_MERCENARY_ROSTER_OPEN,
                        UI_MSG_STORE_NOTICE_ON, UI_MSG_NPC_LEAVE,          UI_MSG_GUILD_INFO,
                        UI_MSG_GUILD_CLEARED,     UI_MSG_TOOL_USE_END,       UI_MSG_TOOL_USE_PROMPT,
                        UI_MSG_UPGRADE_OPEN,      UI_MSG_UPGRADE_CLOSE,      UI_MSG_PARTY_FLAG8,
                        UI_MSG_PARTY_FLAG5,   UI_MSG_AUTO_TOURN_TOGGLE,  UI_MSG_CREDITS_DIALOG,
                        UI_MSG_HELP_OPEN,         UI_MSG_ACTIONS_SUPPRESSED, UI_MSG_TEMPLATE_CLOSE,
                        UI_MSG_TEMPLATE_IS_OPEN})
        notices.AddValue(id, N::WORD);
    notices.AddValue(UI_MSG_PARTY_BATTLE_SHOW, N::BOOL_WORD);
    notices.AddValue(UI_MSG_CHAR_STAT_CHANGED, N::WORD);
    notices.AddValue(UI_MSG_ANNOUNCEMENT, N::TEXT);
    // One list serves all three ids because their records share a shape: the agent first, the text
    // third, plain words around it. An id whose record differs needs its own Add.
    for (uint32_t id : {UI_MSG_AGENT_FLOAT_TEXT, UI_MSG_AGENT_FLOAT_NUMBER, UI_MSG_AGENT_FLOAT_LABEL})
        notices.Add(id, {N::AGENT, N::WORD, N::TEXT, N::WORD, N::WORD, N::WORD});
    for (uint32_t id : {UI_MSG_AGENT_LABEL_SHOW, UI_MSG_AGENT_LABEL_UPDATE})
        notices.Add(id, {N::AGENT, N::WORD, N::WORD, N::TEXT, N::WORD});
    notices.Add(UI_MSG_MONOLOG, {N::WORD, N::TEXT, N::WORD, N::WORD});
    notices.Add(UI_MSG_ANIM_MONITOR_OPEN, {N::AGENT, N::TEXT, N::TEXT, N::TEXT});
    notices.Add(AGENT_DAMAGE_TAKEN, {N::WORD, N::WORD});
    // The camera code reads these two as the effect number, which it checks against its table, and
    // the intensity, which has to be finite.
    notices.Add(UI_MSG_SCREEN_EFFECT, {N::WORD, N::FLOAT});
    notices.Add(UI_MSG_CAMERA_QUERY, {N::WORD, N::WORD, N::WORD});
    notices.Add(UI_MSG_CAMERA_SHAKE, {N::FLOAT, N::FLOAT});
    notices.Add(UI_MSG_CAMERA_SHAKE_WAVE, {N::FLOAT, N::FLOAT, N::FLOAT});
    notices.Add(AGENT_PULSE, {N::FLOAT, N::FLOAT, N::AGENT});
    notices.Add(UI_MSG_CAMERA_SHAKE_AT, {N::FLOAT, N::FLOAT, N::FLOAT, N::FLOAT});
    // Nine fields, with agents in the second and the last place. UI_MSG_HERO_ACTIVATED is added
    // again further down as plain words, so the table holds two layouts for that id and msgId
    // can't serve as a unique key.
    for (uint32_t id : {UI_MSG_HERO_ACTIVATED, UI_MSG_HERO_AI_MODE_CHANGED})
        notices.Add(id, {N::WORD, N::AGENT, N::WORD, N::WORD, N::FLOAT, N::FLOAT, N::WORD, N::WORD, N::AGENT});
    notices.Add(UI_MSG_AGENT_CHAT_MESSAGE, {N::WORD, N::TEXT, N::TEXT, N::AGENT, N::BOOL_WORD});
    notices.Add(UI_MSG_PLAYER_CHAT_MESSAGE, {N::WORD, N::TEXT, N::PLAYER});
    notices.Add(UI_MSG_MISSION_TEXT, {N::TEXT});
    notices.Add(UI_MSG_PARTY_REFUSED, {N::WORD, N::TEXT});
    notices.Add(UI_MSG_SHOW_MESSAGE, {N::TEXT, N::TEXT, N::WORD, N::FLOAT, N::WORD});
    notices.Add(UI_MSG_VOTE_OPEN, {N::BOOL_WORD, N::TEXT});
    notices.Add(UI_MSG_PARTY_RESULT, {N::WORD, N::WORD, N::TEXT});
    // These have one field too, but go through Add and not AddValue: the notice carries a record
    // whose single member is an agent, not the agent as the value itself. Moving an id between
    // this list and the AddValue lists changes what its handler is given.
    for (uint32_t id : {UI_MSG_ACCOUNT_FEATURE,
                        UI_MSG_CHAT_WINDOW_LINE,
                        UI_MSG_HINT_DONE,
                        UI_MSG_SEARCH_MARK_FROM,
                        UI_MSG_QUEST_UPDATED,
                        UI_MSG_ACCOUNT_INVENTORY_OPEN,
                        UI_MSG_AUTO_TOURN_OPEN,
                        UI_MSG_FEAT_BOARD_OPEN,
                        UI_MSG_SKILL_CAPTURE_OPEN,
                        UI_MSG_MISSION_VALUE_401,
                        UI_MSG_MISSION_REGION_CHANGED,
                        UI_MSG_ITEM_DELETED,
                        UI_MSG_ITEM_UPDATED,
                        UI_MSG_ITEM_FILES_READY,
                        UI_MSG_ITEM_PICKED_UP,
                        UI_MSG_TOOL_USE_PROMPT_VALUE,
                        UI_MSG_PARTY_OWN_SET,
                        UI_MSG_PARTY_BUILD_MODE,
                        UI_MSG_PARTY_LOCKED,
                        UI_MSG_PARTY_STATE,
                        UI_MSG_PROMOTION_ENDED,
                        UI_MSG_PROMOTION_STARTED,
                        UI_MSG_PROMOTION_WARNING,
                        UI_MSG_QUEST_COMPLETE_FIRST,
                        UI_MSG_QUEST_COMPLETE_FIRST + 4,
                        UI_MSG_SCORE_SUMMARY,
                        UI_MSG_AUTO_TOURN_FEED,
                        UI_MSG_DECK_BUILDER_TOGGLE,
                        UI_MSG_DYE_OPEN,
                        UI_MSG_HERO_PANEL_CLOSE,
                        UI_MSG_HERO_PANEL_OPEN,
                        UI_MSG_HERO_PANEL_TOGGLE,
                        UI_MSG_PET_PANEL_CLOSE,
                        UI_MSG_PET_PANEL_OPEN,
                        UI_MSG_PET_PANEL_TOGGLE,
                        UI_MSG_TEMPLATE_MANAGE,
                        UI_MSG_TRADE_START})
        notices.Add(id, {N::AGENT});
    // The order matters here: the plain word comes first and the agent second, the reverse of
    // lists that open with N::AGENT.
    for (uint32_t id : {UI_MSG_ACCOUNT_HERO_UNLOCKED, UI_MSG_ACCOUNT_PVP_UNLOCK, UI_MSG_UNLOCK_ITEM,
                        UI_MSG_ACCOUNT_SKILL_UNLOCKED, UI_MSG_HINT, UI_MSG_CHAR_ATTRIB_REMOVED, UI_MSG_SKILL_PLACE_OPEN,
                        UI_MSG_BOOK_OPEN, UI_MSG_ITEM_USE_SOURCE, UI_MSG_ITEM_USE_ON_AGENT, UI_MSG_PREF_FLAG_CHANGED,
                        UI_MSG_TEMPLATE_LOAD, UI_MSG_TEMPLATE_SAVE, UI_MSG_TEMPLATE_CODE})
        notices.Add(id, {N::WORD, N::AGENT});
    notices.Add(UI_MSG_VENDOR_OPEN, {N::WORD, N::AGENT, N::WORD, N::BOOL_WORD});
    notices.Add(UI_MSG_BAG_ADDED, {N::WORD, N::WORD, N::WORD});
    notices.Add(UI_MSG_SKILL_TOME_OPEN, {N::WORD, N::WORD, N::WORD});
    notices.Add(UI_MSG_ITEM_REMOVED, {N::WORD, N::WORD, N::WORD, N::WORD});
    notices.Add(UI_MSG_UPGRADE_TARGET, {N::WORD, N::WORD, N::WORD, N::WORD});
    notices.Add(UI_MSG_UPGRADE_START, {N::WORD, N::WORD, N::WORD, N::WORD, N::WORD});
    notices.Add(UI_MSG_ITEM_MOVE, {N::WORD, N::WORD, N::WORD, N::BOOL_WORD});
    notices.Add(UI_MSG_PARTY_HERO_ADDED, {N::WORD, N::WORD, N::PLAYER, N::WORD, N::WORD});
    notices.Add(UI_MSG_PARTY_PLAYER_ADDED, {N::WORD, N::PLAYER, N::WORD, N::WORD});
    notices.Add(UI_MSG_PARTY_HERO_REMOVED, {N::WORD, N::WORD, N::PLAYER, N::WORD});
    // The parentheses select the vector constructor that takes a count and a value, giving that
    // many WORD fields; braces would ask for a list of two. The length follows the size of
    // CharCliHero, so a new member there needs no edit here. The division rounds down, so it
    // covers the whole structure when its size is a multiple of 4.
    for (uint32_t id : {UI_MSG_HERO_ACTIVATED, UI_MSG_HERO_DEACTIVATED})
        notices.Add(id, std::vector<N::Field>(sizeof(CharCliHero) / 4, N::WORD));
    // A guild invitation is the client's record itself: random words fill
    // its names to the brim, without a terminator.
    notices.Add(UI_MSG_GUILD_INVITE_ADDED,
                std::vector<N::Field>((sizeof(GuildCliInvitation) + 3) / 4, N::WORD));
}

}  // namespace

const std::vector<GmViewNoticeLayout>& GmViewNoticeLayouts() {
    // The lambda runs once, on the first call, and the language guards that initialization against
    // concurrent first callers. Later calls return the same vector, so references to it stay good
    // until the program's static objects are destroyed.
    static const std::vector<GmViewNoticeLayout> s_layouts = [] {
        using N = UiRandomNotices;
        std::vector<GmViewNoticeLayout> layouts;
        Collector notices{&layouts};
        // The notices whose records ui/uimsg.h names, as UiRandomNotices
        // draws them.
        notices.AddValue(UI_MSG_AGENT_VIEW_CREATED, N::AGENT);
        notices.AddValue(UI_MSG_AGENT_VIEW_DESTROYED, N::AGENT);
        notices.Add(UI_MSG_AGENT_CONDITION_CHANGED, {N::AGENT, N::WORD, N::WORD});
        // Three pairs, each an agent followed by its flag word.
        notices.Add(UI_MSG_AGENT_SELECTION_CHANGED,
                    {N::AGENT, N::BOOL_WORD, N::AGENT, N::BOOL_WORD, N::AGENT, N::BOOL_WORD});
        notices.AddValue(UI_MSG_AGENT_INIT_REPORTING, N::WORD);
        notices.Add(UI_MSG_CHAT_MESSAGE, {N::WORD, N::TEXT});
        notices.Add(UI_MSG_GADGET_TEXT, {N::WORD, N::AGENT, N::TEXT});
        notices.Add(UI_MSG_NOTICE_TEXT, {N::WORD, N::AGENT, N::TEXT});
        notices.Add(UI_MSG_TRADE_OPENED, {N::BOOL_WORD, N::AGENT});
        // Appends after the entries above, so the table order, which is also the order of
        // registration in GmViewNoticeAddRandom, starts with the ui/uimsg.h notices.
        Collect(notices);
        return layouts;
    }();
    return s_layouts;
}

// Registers the whole table, the ui/uimsg.h notices at its head included. The generator has to be
// non-null, and nothing here remembers earlier calls, so a second call on the same generator adds
// every layout again.
void GmViewNoticeAddRandom(UiRandomNotices* random) {
    for (const GmViewNoticeLayout& layout : GmViewNoticeLayouts()) {
        if (layout.value)
            random->AddValue(layout.msgId, layout.fields[0]);
        else
            random->Add(layout.msgId, layout.fields);
    }
}
