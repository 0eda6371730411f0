/*
 * Keeps the sent lines, whisper partners, unfinished texts and coded name set in one global state,
 * s_edit. Starting empties the lines, partners and fragments and hooks the client events; stopping
 * clears the lines and partners and unhooks. The enabled flag is separate: neither of them changes
 * it, and the name set is rebuilt only while it is on. A new partner, a friend event or a refresh
 * leads to a full rebuild from the partners, party, friends and guild, broadcast only if the
 * result differs. The history, partner, fragment and name set calls ask a test's fake first.
 */
#include "game/chat/chatedit.h"

#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/event/event.h"
#include "engine/text/text.h"
#include "game/chat/chatlog.h"
#include "game/chat/chatlog_internal.h"
#include "game/comm/commcli.h"
#include "game/friend/friendcli.h"
#include "game/guild/guildcli.h"
#include "game/party/partycli.h"

#include <algorithm>
#include <iterator>
#include <list>
#include <optional>
#include <string>

namespace {

const ChatEditFake* s_fake = nullptr;

// Null both without a fake and for a member the fake leaves null, so the caller then goes on to
// the real state.
template <class TMember>
TMember Fake(TMember ChatEditFake::*member) {
    return s_fake ? s_fake->*member : nullptr;
}

// The client events that change who is online: a contact's result and a
// contact's status.
constexpr uint32_t KIND_FRIEND = 38;
constexpr uint32_t KIND_FRIEND_STATUS = 44;

struct Fragment {
    // Counts its terminator, so an empty fragment holds one unit.
    TArray<char16_t> text;
    uint32_t hadFocus = 0;
};

// The lines are a std::list because the two iterators are held across calls: adding a line, or
// dropping another one, leaves them valid.
struct EditState {
    using Lines = std::list<std::u16string>;
    Lines lines;   // oldest first
    // The browse cursor sits before this line (end: at the newest end).
    std::optional<Lines::iterator> cursor;
    // The newest line after an add: where a fresh browse starts.
    std::optional<Lines::iterator> remembered;
    std::list<std::u16string> partners;   // most recent first
    Fragment fragments[2];                // the message, the whisper name
    // The set as last built, kept so that a rebuild can tell whether anything changed.
    TArray<char16_t> nameSet;
    bool enabled = false;
    bool handlerAdded = false;

    // Both fragments hold their terminator from the start.
    EditState() {
        for (Fragment& fragment : fragments)
            fragment.text.Add(0);
    }
};
EditState s_edit;

void SetFragment(uint32_t which, const char16_t* text, uint32_t hadFocus) {
    Fragment& fragment = s_edit.fragments[which];
    fragment.text.SetCount(0);
    fragment.text.Append(text, StrLen(text) + 1);
    fragment.hadFocus = hadFocus;
}

void GetFragment(uint32_t which, TArray<char16_t>* text, uint32_t* hadFocus) {
    ASSERT_MSG(text, "text");
    ASSERT_MSG(hadFocus, "hadFocus");
    // The focus is cleared first in case the fake does not write it, and a null text is read as an
    // empty one.
    if (auto fn = Fake(&ChatEditFake::getFragment)) {
        *hadFocus = 0;
        const char16_t* kept = fn(which, hadFocus);
        kept = kept ? kept : u"";
        text->SetCount(0);
        text->Append(kept, StrLen(kept) + 1);
        return;
    }
    const Fragment& fragment = s_edit.fragments[which];
    ASSERT_MSG(fragment.text.Count(), which ? "s_fragmentWhisperName.Count()" : "s_fragmentMessage.Count()");
    text->SetCount(0);
    text->Append(fragment.text.Ptr(), fragment.text.Count());
    *hadFocus = fragment.hadFocus;
}

// Gives an unset cursor its start, just past the newest line; a cursor already in use stays where
// it is.
void LinkCursor() {
    if (!s_edit.cursor)
        s_edit.cursor = s_edit.remembered ? std::next(*s_edit.remembered) : s_edit.lines.end();
}

// Stored partners are cut to the same length, so a longer name still matches its own cut copy.
bool SameName(const std::u16string& a, const char16_t* b) {
    return !StrCmp(a.c_str(), b, CHAT_EDIT_NAME_CHARS);
}

// Appends the terminator too: it is what separates one name from the next in the packed set.
void AddName(TArray<char16_t>* set, const char16_t* name) {
    const char16_t* coded =
        TextEncode(CHAT_EDIT_NAME_STRING, TEXT_PARAM_LITERAL_FIRST, CommCliLiteral(name).c_str(), 0);
    set->Append(coded, StrLen(coded) + 1);
}

// Gathers partners first (most recent first), then party players, friends and guild members.
// Nothing removes duplicates: a partner who is also an online friend is in the set twice.
void RebuildNames() {
    TArray<char16_t> set;
    const char16_t* own = GuildCliGetOwnName();
    own = own ? own : u"";
    // Leaves out missing and empty names and the player's own.
    auto notOwn = [own](const char16_t* name) { return name && *name && StrCmp(name, own); };
    for (const std::u16string& partner : s_edit.partners)
        if (notOwn(partner.c_str()))
            AddName(&set, partner.c_str());
    const uint32_t slots = PartyCliGetSlotCount(PARTY_OWN);
    for (uint32_t k = 0; k < slots; ++k) {
        PartyCliSlot slot;
        if (!PartyCliGetSlot(PARTY_OWN, k, &slot) || slot.kind != PARTY_SLOT_PLAYER)
            continue;
        const char16_t* plain = ChatPlayerGetPlainName(slot.id);
        if (!plain)
            continue;
        char16_t name[CHAT_EDIT_NAME_CHARS + 1];
        ChatTrimName(name, plain, CHAT_EDIT_NAME_CHARS + 1);
        if (notOwn(name))
            AddName(&set, name);
    }
    uint32_t cursor = 0;
    while (const FriendCliEntry* entry = FriendCliEnum(&cursor))
        if (entry->status && notOwn(entry->characterName))
            AddName(&set, entry->characterName);
    // Both enumerations share this variable, so it must go back to 0 before the guild is walked.
    cursor = 0;
    while (const GuildCliMember* member = GuildCliMemberEnum(&cursor))
        if (member->status && notOwn(member->displayName))
            AddName(&set, member->displayName);
    const bool bothEmpty = !set.Count() && !s_edit.nameSet.Count();
    // Compared unit by unit, so the same names in another order count as a change.
    const bool same = set.Count() == s_edit.nameSet.Count() &&
                      std::equal(set.Ptr(), set.Ptr() + set.Count(), s_edit.nameSet.Ptr());
    // Stored before the broadcast, so a listener that asks for the set during it gets the new one.
    s_edit.nameSet.SetCount(0);
    s_edit.nameSet.Append(set.Ptr(), set.Count());
    if (!bothEmpty && !same)
        CommCliBroadcast(UI_MSG_CHAT_NAMES_CHANGED, &s_edit.nameSet);
}

void Refresh() {
    if (s_edit.enabled)
        RebuildNames();
}

void OnClientEvent(const EventInfo*, const void* payload) {
    const auto* head = static_cast<const EventMessageHead*>(payload);
    if (head->code == KIND_FRIEND || head->code == KIND_FRIEND_STATUS)
        Refresh();
}

// Both iterators point into the lines and would dangle after the clear, so they are reset with
// them.
void ClearLines() {
    s_edit.lines.clear();
    s_edit.partners.clear();
    s_edit.cursor.reset();
    s_edit.remembered.reset();
}

}  // namespace

void ChatEditStart() {
    ClearLines();
    Refresh();
    // A second start without a stop must not leave the handler registered twice.
    if (s_edit.handlerAdded)
        EventRemoveHandler(EVENT_MESSAGE, OnClientEvent);
    s_edit.handlerAdded = ChatEventsHeard();
    if (s_edit.handlerAdded)
        EventAddHandler(EVENT_MESSAGE, OnClientEvent, 0);
    SetFragment(0, u"", 0);
    SetFragment(1, u"", 0);
}

void ChatEditStop() {
    // With the partners gone, a refresh while enabled can shrink the set and announce it.
    ClearLines();
    Refresh();
    if (s_edit.handlerAdded)
        EventRemoveHandler(EVENT_MESSAGE, OnClientEvent);
    s_edit.handlerAdded = false;
}

void ChatEditEnable() {
    s_edit.enabled = true;
    RebuildNames();
}

// The last set stays readable; it is just no longer rebuilt.
void ChatEditDisable() { s_edit.enabled = false; }

void ChatEditRefreshNames() { Refresh(); }

void ChatEditHistoryAdd(const char16_t* line) {
    if (auto fn = Fake(&ChatEditFake::historyAdd)) {
        fn(line);
        return;
    }
    ASSERT_MSG(line && *line, "length");
    // Only while browsing: a line equal to the one just before the cursor, which is the one Older
    // last showed, is not added again. Without a cursor, repeats are kept.
    if (s_edit.cursor && *s_edit.cursor != s_edit.lines.begin() && *std::prev(*s_edit.cursor) == line)
        return;
    s_edit.lines.emplace_back(line);
    if (s_edit.lines.size() > CHAT_EDIT_HISTORY_LINES) {
        // Older never moves the cursor to the first line, but earlier drops can bring its line to
        // the front. It has to step on before that line is erased.
        if (s_edit.cursor && *s_edit.cursor == s_edit.lines.begin())
            ++*s_edit.cursor;
        s_edit.lines.pop_front();
    }
    s_edit.remembered = std::prev(s_edit.lines.end());
}

// The line shown is the one before the cursor. With a, b, c the first call puts the cursor at the
// end and gives c, the next ones move it to c and b and give b and a; there it stays, and a is
// repeated. No lines gives null.
const char16_t* ChatEditHistoryOlder() {
    if (auto fn = Fake(&ChatEditFake::historyOlder))
        return fn();
    auto& lines = s_edit.lines;
    if (!s_edit.cursor) {
        LinkCursor();
    } else if (*s_edit.cursor != lines.begin() && std::prev(*s_edit.cursor) != lines.begin()) {
        --*s_edit.cursor;
    }
    return *s_edit.cursor != lines.begin() ? std::prev(*s_edit.cursor)->c_str() : nullptr;
}

// Gives the line at the cursor, then steps past it. With a, b, c and a showing, the cursor is at
// b, so the calls give b, c and then null.
const char16_t* ChatEditHistoryNewer() {
    if (auto fn = Fake(&ChatEditFake::historyNewer))
        return fn();
    LinkCursor();
    if (*s_edit.cursor == s_edit.lines.end())
        return nullptr;
    const char16_t* line = (*s_edit.cursor)->c_str();
    ++*s_edit.cursor;
    return line;
}

void ChatEditHistoryReset() {
    if (auto fn = Fake(&ChatEditFake::historyReset)) {
        fn();
        return;
    }
    s_edit.cursor.reset();
}

void ChatEditWhisperNameAdd(const char16_t* name) {
    if (auto fn = Fake(&ChatEditFake::whisperNameAdd)) {
        fn(name);
        return;
    }
    if (!s_edit.enabled || !name)
        return;
    auto& partners = s_edit.partners;
    auto known = std::find_if(partners.begin(), partners.end(),
                              [name](const std::u16string& p) { return SameName(p, name); });
    // Moves the list node to the front without a rebuild, so the name set shows the new order only
    // after the next one.
    if (known != partners.end()) {
        partners.splice(partners.begin(), partners, known);
        return;
    }
    if (partners.size() == CHAT_EDIT_WHISPER_PARTNERS)
        partners.pop_back();
    std::u16string kept(name, std::min<size_t>(StrLen(name), CHAT_EDIT_NAME_CHARS));
    partners.push_front(std::move(kept));
    RebuildNames();
}

// The pointer is into the partner's own string and lasts until that partner is dropped or the list
// is cleared.
const char16_t* ChatEditGetLastWhisperName() {
    if (auto fn = Fake(&ChatEditFake::getLastWhisperName))
        return fn();
    return s_edit.partners.empty() ? nullptr : s_edit.partners.front().c_str();
}

void ChatEditGetMessageFragment(TArray<char16_t>* text, uint32_t* hadFocus) { GetFragment(0, text, hadFocus); }

void ChatEditSetMessageFragment(const char16_t* text, uint32_t hadFocus) {
    ASSERT_MSG(text, "text");
    if (auto fn = Fake(&ChatEditFake::setFragment))
        fn(0, text, hadFocus);
    else
        SetFragment(0, text, hadFocus);
}

void ChatEditGetWhisperNameFragment(TArray<char16_t>* text, uint32_t* hadFocus) { GetFragment(1, text, hadFocus); }

void ChatEditSetWhisperNameFragment(const char16_t* text, uint32_t hadFocus) {
    ASSERT_MSG(text, "text");
    if (auto fn = Fake(&ChatEditFake::setFragment))
        fn(1, text, hadFocus);
    else
        SetFragment(1, text, hadFocus);
}

void ChatEditSetFake(const ChatEditFake* fake) { s_fake = fake; }

void ChatEditGetNameSet(TArray<char16_t>* names) {
    ASSERT_MSG(names, "packedEncodedTextSet");
    names->SetCount(0);
    if (auto fn = Fake(&ChatEditFake::getNameSet)) {
        uint32_t units = 0;
        const char16_t* set = fn(&units);
        if (set && units)
            names->Append(set, units);
        return;
    }
    names->Append(s_edit.nameSet.Ptr(), s_edit.nameSet.Count());
}
