// The game windows' fixture tested on its own: the scripted world through
// the clients' headers, the recorders, the teardown check, coded texts as
// "#id(args)" and random notices against a window that reads them soundly.
#include "ui/game/uigame_testing.h"
#include "ui/game/uirandom_testing.h"

#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/chat/chatedit.h"
#include "game/comm/commcli.h"
#include "game/item/itemcli.h"
#include "game/party/partycli.h"
#include "testing/zv_test.h"

#include <cmath>

namespace uigametest {
namespace {

// Agent ids. Player ids are numbers of their own: the second test gives agent 5 the player id 3,
// so the two must not be swapped in a call.
constexpr uint32_t PLAYER = 5;
constexpr uint32_t FOE = 7;

class UiGameFixtureTest : public UiGameTest {};

// Only the foe is added by hand. SetPlayer has to make the player's character itself, which the
// AvIsCharacter check on PLAYER below relies on.
TEST_F(UiGameFixtureTest, TheScriptedWorldIsSeenThroughTheClientsHeaders) {
    AddCharacter(FOE, 1000, -250, AV_ALLEGIANCE_FOE);
    SetPlayer(PLAYER);
    EXPECT_TRUE(AvValidate(FOE));
    EXPECT_TRUE(AvIsCharacter(FOE));
    EXPECT_EQ(AvCharGetAllegiance(FOE), AV_ALLEGIANCE_FOE);
    // Agent 99 was never added, so this pins the answer for an unknown agent: a plain
    // AV_ALLEGIANCE_NONE, not an assert.
    EXPECT_EQ(AvCharGetAllegiance(99), AV_ALLEGIANCE_NONE);
    EXPECT_EQ(AvGetControlledAgent(), PLAYER);
    EXPECT_TRUE(AvIsCharacter(PLAYER));
    float pos[3];
    AvGetPosition(pos, FOE);
    EXPECT_EQ(pos[0], 1000.0f);
    // The script gives x and y only; the height in pos[2] must come from the terrain function at
    // the same point, here (1000, -250).
    EXPECT_EQ(pos[2], UiGameTerrainHeight(1000, -250)) << "characters stand on the ground";

    // The selection broadcasts its change, which the probe keeps.
    Probe(UI_MSG_AGENT_SELECTION_CHANGED, sizeof(UiMsgAgentSelection));
    AvSelectSetTarget(FOE);
    AvSelectSetTarget(FOE);   // no change, no message
    // Two calls with the same target must leave one message. A second one would mean the selection
    // broadcasts without comparing the new target with the old.
    ASSERT_EQ(BroadcastsOf(UI_MSG_AGENT_SELECTION_CHANGED).size(), 1u);
    const auto selection = Broadcasts()[0].As<UiMsgAgentSelection>();
    EXPECT_EQ(selection.target, FOE);
    EXPECT_EQ(selection.targetChanged, 1u);
    EXPECT_EQ(selection.manualTarget, FOE);
    EXPECT_EQ(selection.autoTargetChanged, 0u);
    // The macro matches the text of the failed expression, so rewording that assert breaks this
    // line. Id 0 passes the assert because its first operand is then false, and that is how a
    // target is cleared.
    EXPECT_ASSERT(AvSelectSetTarget(12345), "!(manualAgentId && !ManagerFindAgent(manualAgentId))");

    // An agent that goes takes its selection with it.
    AvFakeRemoveAgent(FOE);
    // Nothing here clears the target by hand. The removal has to do it and broadcast it, which
    // brings the count from one message to two.
    EXPECT_EQ(AvSelectGetTarget(), 0u);
    EXPECT_EQ(BroadcastsOf(UI_MSG_AGENT_SELECTION_CHANGED).size(), 2u);
}

TEST_F(UiGameFixtureTest, TheScriptedCharacterAndPlaceAreSeenThroughTheClients) {
    UiGameCharacter& foe = AddCharacter(FOE, 500, 0, AV_ALLEGIANCE_FOE);
    foe.name = u"Vessa Orn";
    foe.primary = 4;
    foe.skills[0] = 123;
    foe.copies[0] = 2;
    // The second argument is the player id, kept apart from the agent id. The lookups below go
    // from player 3 to agent 5 and from player 3 to the name.
    SetPlayer(PLAYER, 3);
    World().Character(PLAYER).name = u"Ann";
    // The map's value is what CharCliSkillIsKnown returns, so 123 answers 1, while 124, which has
    // no entry, answers 0.
    World().knownSkills[123] = 1;
    MissionCliTestPlace place;
    place.mapKind = MISSION_MAP_OUTPOST;
    place.mission = 5;
    place.region = 2;
    place.playerFlags = PLAYER_FLAG_CONNECTED | PLAYER_FLAG_GAME_MASTER;
    SetPlace(place);

    EXPECT_EQ(CharCliAgentGetControlled(), PLAYER);
    EXPECT_EQ(MissionCliGetPlayerId(), 3u) << "the player id stays when the place changes";
    EXPECT_EQ(CharCliPlayerGetAgent(MissionCliGetPlayerId()), PLAYER);
    // This name comes back as coded text, which UiGameTextOf prints as a quoted literal.
    // CharCliPlayerGetNameString below gives the plain characters, hence no quotes there.
    EXPECT_EQ(UiGameTextOf(CharCliAgentGetName(FOE)), u"\"Vessa Orn\"");
    EXPECT_EQ(UiGameTextOf(CharCliPlayerGetName(3)), u"\"Ann\"");
    EXPECT_EQ(std::u16string(CharCliPlayerGetNameString(3)), u"Ann");
    EXPECT_EQ(CharCliAgentGetName(99), nullptr);
    EXPECT_EQ(CharCliPlayerGetName(4), nullptr);
    EXPECT_EQ(CharCliProfessionGetPrimary(FOE), 4u);
    // No secondary profession was scripted, so a known character answers CHAR_PROFESSION_NONE.
    // That differs from CHAR_PROFESSIONS, the answer for an agent that is not in the world at all.
    EXPECT_EQ(CharCliProfessionGetSecondary(FOE), CHAR_PROFESSION_NONE);
    EXPECT_EQ(CharCliProfessionGetPrimary(99), CHAR_PROFESSIONS) << "an agent the client does not know";
    // Both start at 9, a value the script does not use, so a call that wrote nothing would show.
    uint32_t skill = 9, copy = 9;
    CharCliSkillGetHotkey(FOE, 0, &skill, &copy);
    EXPECT_EQ(skill, 123u);
    EXPECT_EQ(copy, 2u);
    // The bar has slots 0 to 7. The world's hook writes nothing for slot 8, so the 123 left from
    // the call before can only become 0 through the client function around the hook.
    CharCliSkillGetHotkey(FOE, 8, &skill, &copy);
    EXPECT_EQ(skill, 0u) << "a slot past the bar is empty";
    EXPECT_EQ(CharCliSkillIsKnown(123), 1u);
    EXPECT_EQ(CharCliSkillIsKnown(124), 0u);

    // The mission client is the real one, on the game context, which stays
    // current between turns.
    Step();
    EXPECT_EQ(MissionCliGetMap(), MISSION_MAP_OUTPOST);
    EXPECT_EQ(MissionCliGetMission(), 5u);
    EXPECT_EQ(MissionCliGetRegion(), 2);
    EXPECT_TRUE(MissionCliIsGameMaster());
    EXPECT_FALSE(MissionCliIsObserver());
    EXPECT_TRUE(MissionCliIsConnected());
}

TEST_F(UiGameFixtureTest, TheGameFeatureClientsAnswerFromTheWorld) {
    // An item's name is stored already coded, unlike a character's name, which is stored plain and
    // coded when asked for.
    const std::u16string sword(TextEncodeId(5000));
    World().items[70] = {70, 3, sword};
    World().gold = 1250;
    EXPECT_TRUE(ItemCliValidate(70));
    EXPECT_FALSE(ItemCliValidate(71));
    EXPECT_EQ(UiGameTextOf(ItemCliGetName(70, 1, 0)), u"#5000");
    EXPECT_EQ(ItemCliGetName(71, 1, 0), nullptr);
    EXPECT_EQ(ItemCliGetQuantity(70), 3u);
    EXPECT_EQ(ItemCliGetGold(), 1250u);

    // partyPlayers holds player ids and partyHenchmen holds agent ids. That is why 4 is looked up
    // with FindPlayer, and FOE with FindAgentMember.
    World().partyId = 9;
    World().partyPlayers[PARTY_OWN] = {3, 4};
    World().partyHenchmen[PARTY_OWN] = {FOE};
    uint32_t position = 99;
    EXPECT_EQ(PartyCliGetPlayerPartyId(), 9u);
    EXPECT_TRUE(PartyCliFindPlayer(PARTY_OWN, 4, &position));
    // Positions count from 0 within the list, so player 4 in {3, 4} is at 1.
    EXPECT_EQ(position, 1u);
    EXPECT_FALSE(PartyCliFindPlayer(1, 4, &position)) << "another party";
    EXPECT_TRUE(PartyCliFindAgentMember(PARTY_OWN, FOE, &position));
    EXPECT_FALSE(PartyCliFindAgentMember(PARTY_OWN, PLAYER, &position));

    // The level is 19, one below the first level with an emblem. The seven emblem numbers all
    // differ, so the check on image, which expects 6, would notice a shifted field.
    World().guilds[12] = {u"Lantern Wardens", u"LW", 19, {1, 2, 3, 4, 5, 6, 7}};
    World().playerGuild = 12;
    EXPECT_EQ(GuildCliGetPlayerGuild(), 12u);
    EXPECT_EQ(std::u16string(GuildCliGetName(0)), u"Lantern Wardens") << "0 is the player's own guild";
    EXPECT_EQ(std::u16string(GuildCliGetTag(12)), u"LW");
    EXPECT_EQ(GuildCliGetName(13), nullptr);
    EXPECT_EQ(GuildCliGetEmblem(12), nullptr) << "no emblem below level 20";
    // Raising the level in place is enough, because the guild hooks read the world at each call
    // and keep no copy.
    World().guilds[12].level = 20;
    ASSERT_NE(GuildCliGetEmblem(12), nullptr);
    EXPECT_EQ(GuildCliGetEmblem(12)->image, 6u);

    World().AddFriend(u"Ann", FRIEND_CATEGORY_FRIEND, 1);
    World().AddFriend(u"Bo", FRIEND_CATEGORY_IGNORED);
    // The cursor has to start at 0. Each call returns one entry and moves the cursor on, and null
    // ends the loop once both friends have been read.
    uint32_t cursor = 0;
    std::vector<std::u16string> names;
    while (const FriendCliEntry* entry = FriendCliEnum(&cursor))
        names.push_back(entry->characterName);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Ann", u"Bo"}));
    EXPECT_TRUE(FriendCliIsIgnored(u"Bo"));
    EXPECT_FALSE(FriendCliIsIgnored(u"Ann"));
    EXPECT_EQ(FriendCliGetCategoryCount(FRIEND_CATEGORY_FRIEND), 1u);
    ASSERT_NE(FriendCliFind(u"Bo"), nullptr);
    // Ids are handed out in the order of adding, starting at 1, so Ann has 1 and Bo has 2.
    EXPECT_EQ(FriendCliFind(u"Bo")->friendId, 2u);

    World().trade.partner = {{80, 1}, {81, 250}};
    World().trade.partnerGold = 40;
    uint32_t gold = 0, count = 0;
    const TradeCliOfferEntry* entries = nullptr;
    TradeCliGetPartnerOffer(&gold, &count, &entries);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(gold, 40u);
    EXPECT_EQ(entries[1].quantity, 250u);
    // The same variables are used again on purpose: count is 2 and entries is not null at this
    // point, so the empty offer must overwrite both.
    TradeCliGetOwnOffer(&gold, &count, &entries);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(entries, nullptr);
}

// Only calls that ask a client to do something enter the list. Setting or comparing the partner
// name and displaying a text leave no entry, which is why the expected list is shorter than the
// calls made.
TEST_F(UiGameFixtureTest, RequestsToTheClientsAreRecordedInOrder) {
    // The foe must exist because AvSelectSetTarget asserts on an agent id that is neither 0 nor
    // known.
    AddCharacter(FOE);
    CharCliRequestTrade(FOE);
    EXPECT_TRUE(TradeCliOfferItem(70, 2));
    // A refused request is still recorded: TradeCliAccept returns false here and yet appears in
    // the list below.
    World().trade.answer = false;
    EXPECT_FALSE(TradeCliAccept()) << "the world says how the trade client answers";
    TradeCliSetPartnerName(u"Vessa");
    EXPECT_TRUE(TradeCliIsPartnerName(u"Vessa"));
    // Names are compared exactly, so a different case does not match.
    EXPECT_FALSE(TradeCliIsPartnerName(u"vessa"));
    FriendCliAdd(u"Cy", u"Cy", FRIEND_CATEGORY_TRADED);
    CommCliSendText(u"/.examine 7", FOE);
    CommCliDisplayText(10, TextEncode(44178, TEXT_PARAM_NUMBER_FIRST, 3u, 0));
    AvSelectSetTarget(FOE);
    // 57 is 0x39, so the value sent is 0x0A000039, as the expected call has it.
    CharCliSendDialogChoice(0x0A000000 | 57);
    EXPECT_EQ(Requests(), (std::vector<UiGameCall>{{"CharCliRequestTrade", {FOE}},
                                                   {"TradeCliOfferItem", {70, 2}},
                                                   {"TradeCliAccept", {}},
                                                   {"FriendCliAdd", {FRIEND_CATEGORY_TRADED}},
                                                   {"CommCliSendText", {FOE}},
                                                   {"AvSelectSetTarget", {FOE}},
                                                   {"CharCliSendDialogChoice", {0x0A000039}}}));
    // A recorded call holds numbers only. The texts are kept in the world's chat lists: sent lines
    // with their agent, shown lines with their channel and already in readable form.
    EXPECT_EQ(World().chatSent, (std::vector<UiGameChatLine>{{FOE, u"/.examine 7"}}));
    EXPECT_EQ(World().chatShown, (std::vector<UiGameChatLine>{{10, u"#44178(3)"}}));
    EXPECT_EQ(FriendCliGetCategoryCount(FRIEND_CATEGORY_TRADED), 1u);
}

TEST_F(UiGameFixtureTest, TheChatEditLineKeepsItsHistoryPartnersAndFragments) {
    EXPECT_EQ(ChatEditHistoryOlder(), nullptr) << "nothing sent yet";
    // The reset is needed. Asking for an older line with an empty history starts browsing at
    // position 0, and from there the older step would go on returning null even after lines are
    // added.
    ChatEditHistoryReset();
    for (const char16_t* line : {u"one", u"two", u"three"})
        ChatEditHistoryAdd(line);
    std::vector<std::u16string> browsed;
    // Four steps over three lines: the first lands on the newest, \"three\", the next two reach
    // \"one\", and the fourth stays there. The step to a newer line then gives \"two\".
    for (int i = 0; i < 4; ++i)
        browsed.push_back(ChatEditHistoryOlder());
    browsed.push_back(ChatEditHistoryNewer());
    EXPECT_EQ(browsed, (std::vector<std::u16string>{u"three", u"two", u"one", u"one", u"two"}));
    ChatEditHistoryAdd(u"two");   // sent again while browsing it: kept once
    EXPECT_EQ(World().chatHistory.size(), 3u);
    // Ends the browsing, so the next older step starts at the newest line again instead of going
    // on from \"two\".
    ChatEditHistoryReset();
    EXPECT_EQ(std::u16string(ChatEditHistoryOlder()), u"three");

    for (const char16_t* name : {u"Ann", u"Bo", u"Ann"})
        ChatEditWhisperNameAdd(name);
    // The list is newest first and free of duplicates: it goes Ann, then Bo Ann, and adding Ann
    // again moves her to the front, giving Ann Bo.
    EXPECT_EQ(World().whisperNames, (std::vector<std::u16string>{u"Ann", u"Bo"}));
    EXPECT_EQ(std::u16string(ChatEditGetLastWhisperName()), u"Ann");

    ChatEditSetMessageFragment(u"half a sen", 1);
    // One array receives both fragments. The second read must replace the ten characters of the
    // first, or the count of 1 below would fail.
    TArray<char16_t> text;
    uint32_t hadFocus = 0;
    ChatEditGetMessageFragment(&text, &hadFocus);
    EXPECT_EQ(std::u16string(text.Ptr()), u"half a sen");
    EXPECT_EQ(hadFocus, 1u);
    // The message and whisper name fragments are kept apart, so setting the first leaves the
    // second empty and without focus.
    ChatEditGetWhisperNameFragment(&text, &hadFocus);
    EXPECT_EQ(text.Count(), 1u) << "an empty text with its terminator";
    EXPECT_EQ(hadFocus, 0u);
}

TEST_F(UiGameFixtureTest, SoundsAreRecordedByPathAndFlags) {
    EXPECT_EQ(SndPlay(u"Sounds\\265626.mp3", 0x41), nullptr) << "no handle asked for";
    HSound sound = SndPlay(u"Sounds\\ui.mp3", SND_TYPE_UI);
    EXPECT_NE(sound, nullptr);
    SndRelease(sound);
    HandleClose(sound);
    // A sound is recorded whether or not a handle came back, and releasing or closing the handle
    // adds no entry: two plays, two records.
    EXPECT_EQ(Sounds(), (std::vector<UiGameSound>{{"Sounds\\265626.mp3", 0x41}, {"Sounds\\ui.mp3", SND_TYPE_UI}}));
}

// Outside the fixture the clients that are not built yet answer as empty
// modules: nothing known, every request but a cancel refused.
TEST(UiGameClients, WithoutAWorldTheClientsAnswerAsEmptyModules) {
    // This is a plain TEST without the fixture, so no SetUp has installed a scripted world for
    // these calls.
    EXPECT_EQ(CharCliAgentGetControlled(), 0u);
    EXPECT_EQ(CharCliAgentGetName(5), nullptr);
    EXPECT_EQ(CharCliProfessionGetPrimary(5), CHAR_PROFESSIONS);
    uint32_t skill = 9, copy = 9;
    CharCliSkillGetHotkey(5, 0, &skill, &copy);
    // Both started at 9, so a sum of 0 shows that both were overwritten.
    EXPECT_EQ(skill + copy, 0u);
    EXPECT_FALSE(ItemCliValidate(1));
    EXPECT_EQ(ItemCliGetName(1, 1, 0), nullptr);
    // The position pointer may be null when the caller only wants to know whether the player is
    // there.
    EXPECT_FALSE(PartyCliFindPlayer(PARTY_OWN, 1, nullptr));
    EXPECT_TRUE(TradeCliCancel()) << "no session: nothing to cancel";
    EXPECT_FALSE(TradeCliOfferGold(5));
    uint32_t gold = 9, count = 9;
    const TradeCliOfferEntry* entries = nullptr;
    TradeCliGetOwnOffer(&gold, &count, &entries);
    EXPECT_EQ(gold + count, 0u);
    uint32_t cursor = 0;
    EXPECT_EQ(FriendCliEnum(&cursor), nullptr);
    EXPECT_EQ(FriendCliGetPlayerStatus(), FRIEND_STATUS_UNKNOWN);
    EXPECT_EQ(GuildCliGetEmblem(0), nullptr);
    EXPECT_EQ(ChatEditHistoryOlder(), nullptr);
    TArray<char16_t> fragment;
    uint32_t hadFocus = 9;
    ChatEditGetMessageFragment(&fragment, &hadFocus);
    EXPECT_EQ(fragment.Count(), 1u);
    EXPECT_EQ(hadFocus, 0u);
    // The communication client is the real one: it shows coded text only.
    EXPECT_ASSERT(CommCliDisplayText(0, nullptr), "TextValidateCoded");
}

// A window that follows up a selection request as the game view does.
int32_t FollowUpProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == UI_MSG_AGENT_ACTION) {
        const auto* select = static_cast<const UiMsgGameSelect*>(msg);
        // The check must come first, since selecting an unknown agent asserts. A select with
        // UI_GAME_SELECT_NO_INTERACT clears the target by asking for 0.
        if (AvValidate(select->id))
            AvSelectSetTarget(select->flags & UI_GAME_SELECT_NO_INTERACT ? 0 : select->id);
        return 0;
    }
    // The subscription is made while the frame is being created, and the message then goes on to
    // the base procedure like the others.
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameSubscribeMsg(hdr->frameId, UI_MSG_AGENT_ACTION);
    return FrameCallBaseProc(hdr, msg, out);
}

// Three notices go out but only two lead to a request: FOE is selected, then the target is cleared
// with 0, and 4242 is dropped by the window's check. The hover call is made directly.
TEST_F(UiGameFixtureTest, RequestsAreRecordedWithTheirArguments) {
    AddCharacter(FOE);
    FrameId window = FrameCreate(0, 0, 0, FollowUpProc, 0, u"FollowUp");
    UiMsgGameSelect select{UI_GAME_SELECT_DUE_TO_CLICK, FOE};
    FrameBroadcastMsg(UI_MSG_AGENT_ACTION, &select, nullptr);
    select = {UI_GAME_SELECT_NO_INTERACT, FOE};
    FrameBroadcastMsg(UI_MSG_AGENT_ACTION, &select, nullptr);
    select = {0, 4242};   // no such agent
    FrameBroadcastMsg(UI_MSG_AGENT_ACTION, &select, nullptr);
    AvSelectSetHover(FOE);
    EXPECT_EQ(Requests(), (std::vector<AvFakeCall>{{"AvSelectSetTarget", {FOE}},
                                                    {"AvSelectSetTarget", {0}},
                                                    {"AvSelectSetHover", {FOE}}}));
    FrameDestroy(window);
}

TEST_F(UiGameFixtureTest, UrlsAndPreferenceChangesAreRecorded) {
    char url[] = "https://example.invalid/page";
    FrameBroadcastMsg(UI_MSG_OPEN_URL, url, nullptr);
    PrefMsgValue flag{36, 1};
    FrameBroadcastMsg(UI_MSG_PREF_FLAG_CHANGED, &flag, nullptr);
    const PrefWindow record{0x25, 1, 2, 3, 4};
    PrefMsgWindow window{60, &record};
    FrameBroadcastMsg(UI_MSG_PREF_WINDOW_CHANGED, &window, nullptr);
    EXPECT_EQ(OpenedUrls(), std::vector<std::string>{url});
    // A flag change is kept as message, preference id and value. A window change keeps the first
    // value of the record it points to, so 60 is listed with 0x25 and the other four numbers are
    // left out.
    EXPECT_EQ(PrefChanges(), (std::vector<UiGamePrefChange>{{UI_MSG_PREF_FLAG_CHANGED, 36, 1},
                                                            {UI_MSG_PREF_WINDOW_CHANGED, 60, 0x25}}));
}

// A class that keeps a class-wide image list, and forgets to close it
// when its last frame goes.
HFrameImageList s_leakyList = nullptr;
// Counts the live frames of the class: up on create, down on destroy, so it is 0 when no frame is
// left.
uint32_t s_leakyInstances = 0;
int32_t LeakyProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    // The list is made when the class is registered, not when a frame is created, so its life is
    // not tied to a single frame.
    case FRAME_MSG_CLASS_REGISTER:
        s_leakyList = FrameImageListCreateEmpty(0, 7, 18, {32, 32});
        break;
    case FRAME_MSG_CREATE:
        ++s_leakyInstances;
        break;
    case FRAME_MSG_DESTROY:
        --s_leakyInstances;
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

TEST_F(UiGameFixtureTest, ALeakedImageListIsCaughtAtTeardown) {
    // The variables are registered by address, so each check sees their value at that moment. The
    // names are only used to word the report.
    UiGameRegisterResource("s_leakyList", &s_leakyList);
    UiGameRegisterCounter("s_leakyInstances", &s_leakyInstances);
    FrameId frame = FrameCreate(0, 0, 0, LeakyProc, 0, nullptr);
    ASSERT_TRUE(s_leakyList);
    // While the frame lives, both the list and the count of 1 are reported. Destroying the frame
    // settles the count but not the list.
    EXPECT_EQ(UiGameCheckClean(), (std::vector<std::string>{"s_leakyList is still held", "s_leakyInstances is 1, not 0"}));
    FrameDestroy(frame);
    EXPECT_EQ(UiGameCheckClean(), std::vector<std::string>{"s_leakyList is still held"});
    // The test closes the list itself and sets the variable to null, because the check goes by the
    // registered variable and must find nothing held at the end.
    HandleClose(s_leakyList);
    s_leakyList = nullptr;
    EXPECT_TRUE(UiGameCheckClean().empty());
}

TEST_F(UiGameFixtureTest, CodedTextsReadAsIdsAndArguments) {
    // 70000 is above 65535, so it cannot fit in one char16_t and the reader has to join several to
    // get it back. The closing 0 ends the argument list.
    const std::u16string inner(TextEncode(5, TEXT_PARAM_NUMBER_FIRST, 70000u, 0));
    EXPECT_EQ(UiGameTextOf(inner.c_str()), u"#5(70000)");
    // One argument of each kind: a number, a literal with brackets and a backslash, which must
    // come back unchanged, and a whole coded text nested as a segment.
    const std::u16string outer(
        TextEncode(12, TEXT_PARAM_NUMBER_FIRST, 3u, TEXT_PARAM_LITERAL_FIRST, u"a[b]\\c", TEXT_PARAM_SEGMENT_FIRST,
                   inner.c_str(), 0));
    EXPECT_EQ(UiGameTextOf(outer.c_str()), u"#12(3,\"a[b]\\c\",#5(70000))");
    EXPECT_EQ(UiGameTextOf(TextEncodeId(TEXT_STRING_NONE)), u"#100298");
    EXPECT_EQ(UiGameTextOf(TextAppendId(outer.c_str(), 8)), u"#12(3,\"a[b]\\c\",#5(70000))+#8");
    // A null pointer and an empty text are told apart: null is a text that is absent, while an
    // empty one is not valid coded text.
    EXPECT_EQ(UiGameTextOf(nullptr), u"(null)");
    EXPECT_EQ(UiGameTextOf(u""), u"(bad)");
    // Opens a literal argument, but the string ends right after its first character, so the
    // literal is never closed.
    const char16_t cut[] = {char16_t(WORD_VALUE_BASE + 5), char16_t(WORD_VALUE_BASE + TEXT_PARAM_LITERAL_FIRST), u'x', 0};
    EXPECT_EQ(UiGameTextOf(cut), u"(bad)");
}

TEST(UiGameTerrain, TheSlopeIsTheHeightsDerivative) {
    for (float x : {-3000.0f, 0.0f, 250.0f, 1570.8f})
        for (float y : {-800.0f, 0.0f, 2356.0f}) {
            float dx, dy;
            UiGameTerrainGradient(x, y, &dx, &dy);
            // Central difference: the heights half a unit to either side are subtracted and
            // divided by 2 * h, which is 1 here. The tolerance leaves room for float rounding.
            const float h = 0.5f;
            EXPECT_NEAR(dx, (UiGameTerrainHeight(x + h, y) - UiGameTerrainHeight(x - h, y)) / (2 * h), 2e-3f);
            EXPECT_NEAR(dy, (UiGameTerrainHeight(x, y + h) - UiGameTerrainHeight(x, y - h)) / (2 * h), 2e-3f);
            EXPECT_LE(std::fabs(UiGameTerrainHeight(x, y)), 200.0f);
        }
}

// A window that reads every catalogue notice the way the game windows
// must: ids checked before use, texts possibly null, counts bounded.
uint32_t s_readNotices = 0;
// Messages below UI_MSG_FIRST go to the base procedure and are not counted. The others are read,
// counted and answered with 0 without reaching the base.
int32_t CarefulReaderProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case UI_MSG_AGENT_SELECTION_CHANGED: {
        const auto* selection = static_cast<const UiMsgAgentSelection*>(msg);
        // Random notices may carry an id that is no agent, so the position is only asked for after
        // the check.
        if (AvValidate(selection->target)) {
            float pos[3];
            AvGetPosition(pos, selection->target);
        }
        break;
    }
    case UI_MSG_NOTICE_TEXT:
    case UI_MSG_GADGET_TEXT: {
        const auto* notice = static_cast<const UiMsgNoticeText*>(msg);
        if (notice->codedText) {
            EXPECT_NE(UiGameTextOf(notice->codedText), u"(bad)");
        }
        break;
    }
    case UI_MSG_CHAT_MESSAGE:
        // No null check is needed here: UiGameTextOf turns null into \"(null)\", which still
        // differs from \"(bad)\".
        EXPECT_NE(UiGameTextOf(static_cast<const UiMsgChatMessage*>(msg)->codedText), u"(bad)");
        break;
    case UI_MSG_AGENT_ACTION: {
        const auto* select = static_cast<const UiMsgGameSelect*>(msg);
        if (AvValidate(select->id))
            AvSelectSetTarget(select->id);
        break;
    }
    default:
        if (hdr->msgId < UI_MSG_FIRST)
            return FrameCallBaseProc(hdr, msg, out);
    }
    ++s_readNotices;
    return 0;
}

TEST_F(UiGameFixtureTest, RandomNoticesNeverAssertInACarefulWindow) {
    AddCharacter(FOE);
    SetPlayer(PLAYER);
    FrameId window = FrameCreate(0, 0, 0, CarefulReaderProc, 0, nullptr);
    for (uint32_t seed : {1u, 2u, 77u}) {
        UiRandomNotices notices(seed);
        // Gives the generator ids that really exist, so that notices can also take the branches
        // behind AvValidate.
        notices.SetKnownAgents({PLAYER, FOE});
        notices.Add(0x10000197, {UiRandomNotices::AGENT, UiRandomNotices::WORD, UiRandomNotices::WORD_ARRAY,
                                 UiRandomNotices::FLOAT});
        // Subscribes to the whole range from UI_MSG_FIRST up to, but not including, UI_MSG_TERM.
        for (uint32_t id = UI_MSG_FIRST; id < UI_MSG_TERM; ++id)
            FrameSubscribeMsg(window, id);
        s_readNotices = 0;
        for (int i = 0; i < 400; ++i) {
            notices.SendOne();
            // The loop stops at a failure, so the report can name the seed and the notice index
            // that repeat it. Without the break, later notices would bury the first cause.
            if (HasFailure()) {
                ADD_FAILURE() << "seed " << seed << ", notice " << i << ": " << notices.Describe();
                break;
            }
        }
        // At least 400 rather than exactly 400, because a select notice can change the target, and
        // that change is broadcast and counted as well.
        EXPECT_GE(s_readNotices, 400u) << "every notice reached the window";
    }
    FrameDestroy(window);
}

TEST_F(UiGameFixtureTest, TheSameSeedSendsTheSameNotices) {
    // Two generators share seed 9 and the third has seed 10. They are stepped in turn, so state
    // shared between generators would make the first two drift apart.
    UiRandomNotices a(9), b(9), c(10);
    EXPECT_GT(a.CatalogueSize(), 10u);
    std::vector<std::string> first, second, other;
    for (int i = 0; i < 50; ++i) {
        a.SendOne();
        b.SendOne();
        c.SendOne();
        first.push_back(a.Describe());
        second.push_back(b.Describe());
        other.push_back(c.Describe());
    }
    EXPECT_EQ(first, second);
    // The lists of 50 descriptions are compared as a whole, so a single differing notice is enough
    // here, while the line above needs all 50 to agree.
    EXPECT_NE(first, other);
}

}  // namespace
}  // namespace uigametest
