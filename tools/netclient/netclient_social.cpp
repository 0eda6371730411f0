// netclient's commands about talking. Lines leave as the chat window
// composes them (a channel designator first: "!" all, '"' a whisper with
// the name and a comma); what the client shows on a chat channel goes into
// the chat log as the chat window puts it there, and the log is printed as
// readable coded text ("#id(args)").
#include "netclient_social.h"

#include "netclient_feature.h"
#include "netclient_json.h"

#include "base/file/file.h"
#include "client/pref/pref.h"
#include "game/char/charcli.h"
#include "engine/text/text_testing.h"
#include "engine/text/textdescribe_testing.h"
#include "game/chat/chatlog.h"
#include "game/comm/commcli.h"
#include "game/friend/friendcli.h"
#include "game/guild/guildcli.h"
#include "game/party/partycli.h"

#include <cstdio>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::unique_ptr<CTextSourceFake> s_strings;
// Written by OnShown whenever a notice comes; the dump command clears it and reads it back.
std::u16string s_lastNotice;
// The party client's UI messages in the order they came, by id (hex).
std::vector<std::string> s_partyHeard;

// The words after the command's name (from the first), joined by blanks.
std::u16string Words(const std::vector<std::string>& command, size_t first) {
    // With first at or past the end the text is empty. "whisper Ana hi back" from 2 gives "hi
    // back".
    std::string text;
    for (size_t k = first; k < command.size(); ++k)
        text += (k > first ? " " : "") + command[k];
    return NetWide(text);
}

// The cinematic counters see each broadcast first. After that a message is noted as a party id,
// put into the chat log, or ignored.
void OnShown(uint32_t msgId, void* msg) {
    NetFeatureShown(msgId, msg);
    // Tests a range of ids, so it counts on the party messages being numbered in one run between
    // these two ends; one inside the run is left out on purpose.
    if (msgId >= UI_MSG_PARTY_OWN_SET && msgId <= UI_MSG_PARTY_TEXT && msgId != UI_MSG_PARTY_BATTLES_CHANGED) {
        char id[16];
        // The quotes are stored with the id, so PrintParty can join the entries as they are. Eight
        // hex digits, two quotes and the terminator take 11 of the 16 bytes.
        std::snprintf(id, sizeof id, "\"%X\"", msgId);
        s_partyHeard.push_back(id);
        return;
    }
    if (msgId != UI_MSG_CHAT_MESSAGE)
        return;
    const auto* line = static_cast<const UiMsgChatMessage*>(msg);
    // The log must be filled here, since the chatlog command prints only what the log holds.
    ChatLogAdd(line->codedText, line->channel);
    if (line->channel == CHAT_CHANNEL_NOTICE)
        s_lastNotice = TextDescribe(line->codedText);
}

std::string PrintLog() {
    std::string lines;
    uint32_t position = 0, channel = 0;
    uint64_t time = 0;
    uint32_t count = 0;
    // ChatLogGetEntry moves the position on and ends the loop with null. The count is still 0 at
    // the first entry, which therefore gets no comma.
    while (const char16_t* text = ChatLogGetEntry(&position, &channel, &time))
        lines += std::string(count++ ? "," : "") + "{\"channel\":" + std::to_string(channel) + ",\"text\":\"" +
                 NetJson(TextDescribe(text)) + "\"}";
    return "\"count\":" + std::to_string(count) + ",\"lines\":[" + lines + "]";
}

// A null text is printed as an empty string, so the field stays valid JSON.
std::string Text(const char16_t* text) { return "\"" + NetJson(text ? text : u"") + "\""; }

std::string PrintFriends() {
    std::string entries;
    uint32_t cursor = 0, count = 0;
    while (const FriendCliEntry* entry = FriendCliEnum(&cursor))
        entries += std::string(count++ ? "," : "") + "{\"id\":" + std::to_string(entry->friendId) +
                   ",\"category\":" + std::to_string(entry->category) + ",\"friend\":" + Text(entry->friendName) +
                   ",\"character\":" + Text(entry->characterName) + ",\"status\":" + std::to_string(entry->status) +
                   "}";
    return "\"status\":" + std::to_string(FriendCliGetPlayerStatus()) + ",\"count\":" + std::to_string(count) +
           ",\"friends\":[" + entries + "]";
}

std::string PrintGuild() {
    std::string members;
    uint32_t cursor = 0, count = 0;
    while (const GuildCliMember* member = GuildCliMemberEnum(&cursor))
        members += std::string(count++ ? "," : "") + "{\"name\":" + Text(member->name) +
                   ",\"rank\":" + std::to_string(member->rank) + ",\"status\":" + std::to_string(member->status) +
                   "}";
    // The id 0 asks for the player's own guild: in the social test guild 3 is printed with its
    // name, tag and level through it.
    return "\"guild\":" + std::to_string(GuildCliGetPlayerGuild()) + ",\"name\":" + Text(GuildCliGetName(0)) +
           ",\"tag\":" + Text(GuildCliGetTag(0)) + ",\"level\":" + std::to_string(GuildCliGetGuildLevel(0)) +
           ",\"rank\":" + std::to_string(GuildCliGetPlayerStatus()) + ",\"motd\":" + Text(GuildCliGetMotd()) +
           ",\"member_count\":" + std::to_string(GuildCliGetMemberCount()) + ",\"members\":[" + members + "]";
}

// The caller must keep count within the array; a count of 0 gives "[]".
std::string Ids(const uint32_t* ids, uint32_t count) {
    std::string out;
    for (uint32_t k = 0; k < count; ++k)
        out += (k ? "," : "") + std::to_string(ids[k]);
    return "[" + out + "]";
}

// The own party's roster, the linked parties, the search list and what
// the party client broadcast.
std::string PrintParty() {
    std::string roster;
    for (uint32_t k = 0; k < PartyCliGetRosterCount(PARTY_OWN); ++k) {
        const PartyCliRosterEntry* e = PartyCliGetRosterEntry(PARTY_OWN, k);
        // The key tells which kind of id follows, since agents and players are numbered apart:
        // {"player":3} and {"agent":40} can stand in one roster.
        roster += std::string(k ? "," : "") + "{\"" + (e->isAgent ? "agent" : "player") + "\":" + std::to_string(e->id) + "}";
    }
    uint32_t a[64], b[64];
    // Both arrays hold 64 ids. The counts are cut to 64 again when printed, so a larger count
    // cannot read past them.
    const uint32_t countA = PartyCliGetPartiesA(a, 64), countB = PartyCliGetPartiesB(b, 64);
    std::string search;
    uint32_t index = 0, count = 0;
    // The loop's index is only the cursor. What is printed is the entry's own index, which may
    // have gaps, as 4 and 6 in the party test.
    while (const PartyCliSearchEntry* e = PartyCliNextSearchEntry(&index))
        search += std::string(count++ ? "," : "") + "{\"index\":" + std::to_string(e->entryIndex) +
                  ",\"name\":" + Text(e->name) + ",\"mark_to\":" + (PartyCliHasMarkTo(e->entryIndex) ? "1" : "0") +
                  ",\"mark_from\":" + (PartyCliHasMarkFrom(e->entryIndex) ? "1" : "0") + "}";
    std::string heard;
    // Printing does not empty the list, so a later party command repeats all ids since the start
    // and adds the new ones.
    for (size_t k = 0; k < s_partyHeard.size(); ++k)
        heard += (k ? "," : "") + s_partyHeard[k];
    return "\"party\":" + std::to_string(PartyCliGetPlayerPartyId()) + ",\"may_act\":" +
           (PartyCliTestFlag7() ? "1" : "0") + ",\"roster\":[" + roster + "],\"list_a\":" + Ids(a, std::min(countA, 64u)) +
           ",\"list_b\":" + Ids(b, std::min(countB, 64u)) + ",\"own_search\":" +
           std::to_string(PartyCliGetOwnSearchEntry()) + ",\"search\":[" + search + "],\"heard\":[" + heard + "]";
}

// Accepts the first invitation: the first party of list B.
std::string AcceptInvitation(int* result) {
    // Room for one id is enough, as only the first invitation is taken. With none, nothing is
    // requested and the result is 1.
    uint32_t b[1];
    if (!PartyCliGetPartiesB(b, 1)) {
        *result = 1;
        return "\"party\":null";
    }
    const uint32_t code = PartyCliRequestPartyB(b[0]);
    *result = code == PARTY_RESULT_ACCEPTED ? 0 : 1;
    return "\"party\":" + std::to_string(b[0]) + ",\"code\":" + std::to_string(code);
}

}  // namespace

// The broadcast watch is set before the chat and friend clients start, so whatever they broadcast
// while starting already reaches OnShown. The party ids are cleared here, so a new start does not
// show those of the run before.
void NetSocialStart() {
    FileInstallStrFileOps();
    PrefLoad();
    // Without the string files: whispers and notices read as their
    // arguments, the dump's line break is a line feed.
    s_strings = std::make_unique<CTextSourceFake>();
    s_strings->SetString(2, u"\n");
    // Two shapes of line follow: 1645 with "Ana" and "hello from Ana" reads "Ana: hello from Ana",
    // while a string not set here, such as 532, takes the fallback and reads "AnaRaid at eight".
    s_strings->SetString(1645, u"%str1%: %str2%");
    s_strings->SetFallback(u"%str1%%str2%");
    CommCliSetBroadcastWatch(OnShown);
    CommCliSetNameResolver(CharCliPlayerGetName);
    static const ChatPlayerLookup s_players = {CharCliPlayerFindByName, CharCliPlayerGetNameString};
    ChatSetPlayerLookup(&s_players);
    CommCliClearSentLines();
    s_partyHeard.clear();
    ChatCreate();
    FriendCliStart();
}

// Does nothing when there is no chat log, so it may be called before NetSocialStart or after
// NetSocialStop.
void NetSocialPlaying() {
    if (ChatLogExists())
        ChatLogReleaseWhispers();
}

// The clients go down while the watch is still set, so their last broadcasts are still seen; the
// strings are released last, after the chat that uses them.
void NetSocialStop() {
    FriendCliStop();
    ChatDestroy();
    CommCliSetBroadcastWatch(nullptr);
    s_strings.reset();
}

// Keep this list in step with NetSocialCommand: a name added only here would fall through to the
// dump.
bool NetSocialIsCommand(const std::string& name) {
    return name == "say" || name == "whisper" || name == "chatlog" || name == "dump" || name == "friends" ||
           name == "friend-add" || name == "guild" || name == "party" || name == "party-accept";
}

std::string NetSocialCommand(const std::vector<std::string>& command, int* result) {
    const std::string& name = command[0];
    *result = 0;
    if (name == "party")
        return PrintParty();
    if (name == "party-accept")
        return AcceptInvitation(result);
    if (name == "say") {
        // "say hello there" leaves as "!hello there"; the answer shows the words without the
        // designator.
        CommCliSendText((u"!" + Words(command, 1)).c_str(), 0);
        return "\"text\":\"" + NetJson(Words(command, 1)) + "\"";
    }
    if (name == "whisper") {
        // The name is a single word of the command, and the rest is the text: "whisper Ana hi
        // back" leaves as a quote mark followed by "Ana,hi back". A missing name becomes empty.
        const std::u16string to = command.size() > 1 ? NetWide(command[1]) : u"";
        CommCliSendText((u"\"" + to + u"," + Words(command, 2)).c_str(), 0);
        return "\"to\":\"" + NetJson(to) + "\",\"text\":\"" + NetJson(Words(command, 2)) + "\"";
    }
    if (name == "chatlog")
        return PrintLog();
    if (name == "friends")
        return PrintFriends();
    if (name == "guild")
        return PrintGuild();
    if (name == "friend-add") {
        // The command line was checked (NetSocialCheck).
        const std::u16string who = NetWide(command[1]);
        // The check let through one digit only, so the conversion can neither fail nor overflow.
        const uint32_t category = uint32_t(std::strtoul(command[2].c_str(), nullptr, 10));
        // The one name given serves as both names of the entry, as the test's Eve shows.
        FriendCliAdd(who.c_str(), who.c_str(), category);
        return "\"name\":" + Text(who.c_str()) + ",\"category\":" + std::to_string(category);
    }
    // dump: the notice that says where it went.
    s_lastNotice.clear();
    // The notice has to arrive through OnShown during this call. As the old one was cleared
    // before, an empty notice means that none came.
    ChatLogDump();
    return "\"notice\":\"" + NetJson(s_lastNotice) + "\"";
}

const char* NetSocialCheck(const std::vector<std::string>& command) {
    if (command[0] != "friend-add" || command.size() < 3)
        return nullptr;
    const std::string& category = command[2];
    // One character within the categories: "4" passes, "0" and "5" fall outside the range, and
    // "12", "-1" and "1x" fail by their length.
    const bool digit = category.size() == 1 && category[0] >= '0' + char(FRIEND_CATEGORY_FRIEND) &&
                       category[0] < '0' + char(FRIEND_CATEGORIES);
    if (command[1].empty() || !digit)
        return "friend-add takes a name and a category from 1 to 4 (1 friend, 2 ignored, 3 met in a party, 4 traded "
               "with)";
    return nullptr;
}
