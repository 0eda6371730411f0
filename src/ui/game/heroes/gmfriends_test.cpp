// The friends window: the groups the friend client's entries fall into,
// the actions each group allows, the limits, the add boxes, the player's
// status and the re-login prompt.
#include "ui/game/heroes/gmheroes_fixture.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "game/friend/friendcli.h"
#include "ui/game/gmcharaction.h"
#include "ui/game/gmview.h"

namespace gmheroestest {
namespace {

// Drives the friends window through its frame tree. Tests put entries in the scripted world, open
// the window, then look frames up by child code or send the messages a control would send. Friends
// are named by id, and the first one added to an empty world has id 1.
class GmFriendsTest : public GmHeroesFixture {
protected:
    // Overwrites m_window, so a test that opens the window more than once has to destroy the
    // earlier one first; TearDown knows just the last.
    FrameId Open() {
        m_window = FrameCreate(m_parent, 0, 0, GmFriendsListProc, 0, u"Friends");
        FrameSetRect(m_window, {100, 100}, {300, 500});
        Step();
        return m_window;
    }
    void TearDown() override {
        // A test may already have destroyed the window, so both the zero id and a stale one are
        // skipped. The window goes before the base fixture is torn down.
        if (m_window && FrameIsValid(m_window))
            FrameDestroy(m_window);
        GmHeroesFixture::TearDown();
    }
    // A missing list yields 0 as the item, so lookups can be nested and a missing group reads the
    // same as a missing entry.
    static FrameId Item(FrameId list, int32_t code) {
        return list ? FrameGetChild(list, code) : 0;
    }
    // The page is not a fixed child: the view inside the body is asked for it by message. If
    // nothing answers, the result stays 0.
    FrameId Page() const {
        FrameId page = 0;
        const FrameId view = FrameGetChild(FrameGetChild(m_window, FRIENDS_CHILD_BODY), 0);
        FrameSendMsg(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
        return page;
    }
    // Item 1 of the page is the player's status, so groups start at code 2: group 0 is item 2 and
    // group 3 is item 5.
    FrameId Group(uint32_t group) const { return Item(Page(), int32_t(group) + 2); }
    // Items sit in the list that is child 0 of the group. Code 1 is the add box in group 0, code 2
    // the add box in group 2, and code 3 holds the entries, keyed by friend id.
    FrameId GroupItem(uint32_t group, int32_t code) const { return Item(FrameGetChild(Group(group), 0), code); }
    FrameId EntryFrame(uint32_t group, uint32_t friendId) const { return Item(GroupItem(group, 3), int32_t(friendId)); }
    // The friend ids each group lists.
    std::vector<std::vector<uint32_t>> Listed() const {
        // Walks the world's friends and asks each group for a frame with that id. Ids therefore
        // come out in world order, not screen order, and a friend shown in two groups would appear
        // twice.
        std::vector<std::vector<uint32_t>> groups(FRIENDS_GROUPS);
        for (uint32_t group = 0; group < FRIENDS_GROUPS; ++group)
            for (const FriendCliEntry& entry : uigametest::UiGameGetWorld().friends)
                if (EntryFrame(group, entry.friendId))
                    groups[group].push_back(entry.friendId);
        return groups;
    }
    // Sends the notification in the name of the entry's button without opening its menu, so a test
    // can also try actions the group does not offer. A failed assertion leaves this helper, not
    // the calling test.
    void Action(uint32_t group, uint32_t friendId, uint32_t action) {
        const FrameId entry = EntryFrame(group, friendId);
        ASSERT_NE(entry, 0u);
        FrameNotifyParent(FrameGetChild(entry, FRIEND_ENTRY_CHILD_ACTIONS), 9, action, nullptr);
    }

    FrameId m_window = 0;
};

TEST_F(GmFriendsTest, EntriesFallIntoTheirGroupsAndMoveWithTheirStatus) {
    World().AddFriend(u"Ann", FRIEND_CATEGORY_FRIEND, 1);
    World().AddFriend(u"Bob", FRIEND_CATEGORY_FRIEND, 0);
    World().AddFriend(u"Cid", FRIEND_CATEGORY_IGNORED);
    World().AddFriend(u"Dee", FRIEND_CATEGORY_PARTY_MET);
    World().AddFriend(u"Eve", FRIEND_CATEGORY_TRADED);
    Open();
    // Friends split by status: status 1 goes to group 0 and status 0 to group 1. Ignored, met and
    // traded players take groups 2, 3 and 4 whatever their status.
    EXPECT_EQ(Listed(), (std::vector<std::vector<uint32_t>>{{1}, {2}, {3}, {4}, {5}}));
    EXPECT_TRUE(FrameIsShown(Group(3)));

    FriendCliEntry& ann = World().friends[0];
    ann.status = 0;
    // The entry already holds the new status, while the message carries the category and status it
    // had before. Ann thus has to leave group 0 and join Bob in group 1.
    UiMsgFriendUpdated updated{&ann, FRIEND_CATEGORY_FRIEND, 1};
    FrameBroadcastMsg(UI_MSG_FRIEND_UPDATED, &updated, nullptr);
    Step();
    EXPECT_EQ(Listed(), (std::vector<std::vector<uint32_t>>{{}, {1, 2}, {3}, {4}, {5}}));
    EXPECT_TRUE(FrameIsShown(Group(0))) << "the add-friend box keeps the group";

    // Dee stays in the world's list, so the row has to disappear on the strength of the id in the
    // message.
    UiMsgFriendRemoved removed{4};
    FrameBroadcastMsg(UI_MSG_FRIEND_REMOVED, &removed, nullptr);
    Step();
    EXPECT_EQ(EntryFrame(3, 4), 0u);
    EXPECT_FALSE(FrameIsShown(Group(3))) << "an empty group without a box goes";
}

// One action on a lone friend with id 1. The group is where category and status should place the
// entry, and an empty request list means the action must be ignored.
struct ActionCase {
    const char* name;
    uint32_t category;
    uint32_t status;
    uint32_t group;
    uint32_t action;
    std::vector<AvFakeCall> requests;
};

TEST_F(GmFriendsTest, EachGroupOffersItsActions) {
    // The second argument of FriendCliMove is the target category: ignoring moves the entry to 2,
    // befriending to 1. Ending an ignore removes the entry instead of moving it.
    const ActionCase cases[] = {
        {"remove a friend", FRIEND_CATEGORY_FRIEND, 1, 0, FRIEND_ACTION_REMOVE, {{"FriendCliRemove", {1}}}},
        {"ignore a friend", FRIEND_CATEGORY_FRIEND, 0, 1, FRIEND_ACTION_IGNORE, {{"FriendCliMove", {1, 2}}}},
        {"an offline friend is not whispered", FRIEND_CATEGORY_FRIEND, 0, 1, FRIEND_ACTION_WHISPER, {}},
        {"befriend an ignored player", FRIEND_CATEGORY_IGNORED, 0, 2, FRIEND_ACTION_ADD_FRIEND,
         {{"FriendCliMove", {1, 1}}}},
        {"stop ignoring", FRIEND_CATEGORY_IGNORED, 0, 2, FRIEND_ACTION_UNIGNORE, {{"FriendCliRemove", {1}}}},
        {"an ignored player is not ignored again", FRIEND_CATEGORY_IGNORED, 0, 2, FRIEND_ACTION_IGNORE, {}},
        {"befriend a player met", FRIEND_CATEGORY_PARTY_MET, 0, 3, FRIEND_ACTION_ADD_FRIEND,
         {{"FriendCliMove", {1, 1}}}},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the world makes Ann id 1 again in each round, which the expected requests rely
        // on.
        World().friends.clear();
        World().AddFriend(u"Ann", c.category, c.status);
        Open();
        // Cleared after opening, so that only what the action itself asks for is compared.
        Requests().clear();
        Action(c.group, 1, c.action);
        EXPECT_EQ(Requests(), c.requests);
        FrameDestroy(m_window);
        // Zeroed so that TearDown does not act on the destroyed window if the loop ends here.
        m_window = 0;
        Step();
    }
}

// The entry's own button, as the player uses it: its menu offers what the
// group allows, and the chosen item carries the action out once.
TEST_F(GmFriendsTest, TheEntrysButtonOffersTheGroupsActionsAndRemovesAFriend) {
    // This test needs the real button with its menu, so its procedure is registered by name before
    // the window is opened. The other tests notify the parent directly and do without it.
    GmViewRegisterProc("GmCharActionProc", GmCharActionProc);
    World().AddFriend(u"Ann", FRIEND_CATEGORY_FRIEND, 1);
    World().AddFriend(u"Cid", FRIEND_CATEGORY_IGNORED);
    Open();
    const FrameId button = FrameGetChild(EntryFrame(0, 1), FRIEND_ENTRY_CHILD_ACTIONS);
    ASSERT_NE(button, 0u);
    Click(button);
    const FrameId menu = FrameGetChild(button, CHAR_ACTION_CHILD_MENU);
    ASSERT_NE(menu, 0u);
    std::vector<int32_t> offered;
    // Menu items are keyed by action number, so trying each number finds what is offered. The
    // result is in ascending number order, which says nothing about the order on screen.
    for (int32_t action = 0; action < int32_t(CHAR_ACTIONS); ++action)
        if (FrameGetChild(menu, action))
            offered.push_back(action);
    EXPECT_EQ(offered, (std::vector<int32_t>{FRIEND_ACTION_WHISPER, FRIEND_ACTION_REMOVE, FRIEND_ACTION_IGNORE,
                                             FRIEND_ACTION_RENAME}));
    Requests().clear();
    Click(FrameGetChild(menu, FRIEND_ACTION_REMOVE));
    // Comparing the whole list also catches a second request from the same click.
    EXPECT_EQ(Requests(), (std::vector<AvFakeCall>{{"FriendCliRemove", {1}}}));
    EXPECT_EQ(FrameGetChild(button, CHAR_ACTION_CHILD_MENU), 0u) << "the menu goes with the choice";
    GmViewClearProcs();
}

TEST_F(GmFriendsTest, AnOnlineFriendIsWhisperedByName) {
    // Set up before the action, so that the broadcast is recorded when it comes.
    Probe(UI_MSG_CHAT_WINDOW_LINE);
    World().AddFriend(u"Ann", FRIEND_CATEGORY_FRIEND, 1);
    Open();
    Action(0, 1, FRIEND_ACTION_WHISPER);
    ASSERT_EQ(BroadcastsOf(UI_MSG_CHAT_WINDOW_LINE).size(), 1u);
    // The recorded word is the address of a UTF-16 string, hence the cast before comparing the
    // name.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(BroadcastsOf(UI_MSG_CHAT_WINDOW_LINE)[0].word)),
              u"Ann");
}

TEST_F(GmFriendsTest, TheLimitsCountWhatTheServerSentToo) {
    // Two letters keep the 100 names distinct: the first cycles with i % 26, the second steps with
    // i / 26. Entry 0 is FAa, 27 is FBb and 99 is FVd. All are offline, yet the box in the online
    // group must close, because the limit spans both friend groups.
    for (uint32_t i = 0; i < 100; ++i)
        World().AddFriend(u"F" + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(1, char16_t(u'a' + i / 26)),
                          FRIEND_CATEGORY_FRIEND, 0);
    for (uint32_t i = 0; i < 19; ++i)
        World().AddFriend(u"I" + std::u16string(1, char16_t(u'a' + i)), FRIEND_CATEGORY_IGNORED);
    Open();
    EXPECT_FALSE(FrameIsEnabled(GroupItem(0, 1))) << "100 friends";
    EXPECT_TRUE(FrameIsEnabled(GroupItem(2, 2))) << "19 ignored";
    FriendCliEntry& last = World().AddFriend(u"Iz", FRIEND_CATEGORY_IGNORED);
    UiMsgFriendEntry added{&last};
    FrameBroadcastMsg(UI_MSG_FRIEND_ADDED, &added, nullptr);
    // There is no Step in between, so the box has to be disabled while the broadcast is handled.
    EXPECT_FALSE(FrameIsEnabled(GroupItem(2, 2))) << "20 ignored";
}

TEST_F(GmFriendsTest, ATypedNameIsNormalisedAndAddedOrMovedOnce) {
    World().AddFriend(u"Cid Orr", FRIEND_CATEGORY_IGNORED);
    Open();
    const FrameId box = GroupItem(0, 1);
    ASSERT_NE(box, 0u);
    CtlEditSetText(box, u"  new   guy ");
    Requests().clear();
    FrameNotifyParent(box, CTL_EDIT_NOTIFY_ENTER, 0, nullptr);
    // The recorded request holds just the category. The name is checked on the entry the scripted
    // client appended: outer spaces trimmed, inner runs reduced to one, each word capitalised.
    EXPECT_EQ(Requests(), (std::vector<AvFakeCall>{{"FriendCliAdd", {FRIEND_CATEGORY_FRIEND}}}));
    EXPECT_EQ(World().friends.back().characterName, std::u16string(u"New Guy"));
    uint32_t readOnly = 0;
    FrameSendMsg(box, CTL_EDIT_MSG_IS_READ_ONLY, nullptr, &readOnly);
    EXPECT_EQ(readOnly, 1u) << "waits for the friend client's answer";
    // A failure is an answer too and must unlock the box, which the second half of the test then
    // uses again.
    FrameBroadcastMsg(UI_MSG_FRIEND_ADD_FAILED, nullptr, nullptr);
    FrameSendMsg(box, CTL_EDIT_MSG_IS_READ_ONLY, nullptr, &readOnly);
    EXPECT_EQ(readOnly, 0u);

    CtlEditSetText(box, u"cid orr");
    Requests().clear();
    FrameNotifyParent(box, CTL_EDIT_NOTIFY_ENTER, 0, nullptr);
    // The lower-case text still finds Cid Orr, id 1, so the existing entry is moved and no second
    // one is added.
    EXPECT_EQ(Requests(), (std::vector<AvFakeCall>{{"FriendCliMove", {1, FRIEND_CATEGORY_FRIEND}}}))
        << "an ignored player typed as a friend is moved";
}

TEST_F(GmFriendsTest, ThePlayerSetsTheirOwnStatus) {
    World().playerStatus = 2;
    Open();
    const FrameId status = Item(Page(), 1);
    const FrameId list = FrameGetChild(status, FRIENDS_STATUS_CHILD_LIST);
    // Starts at a value that cannot pass for the expected 2 if the list does not answer.
    uint32_t selected = ~0u;
    FrameSendMsg(list, CTL_DROP_LIST_MSG_GET_SELECTION, nullptr, &selected);
    EXPECT_EQ(selected, 2u);
    Requests().clear();
    FrameNotifyParent(list, CTL_DROP_LIST_NOTIFY_SELECTION, 1, nullptr);
    // The number in the notification is not passed on as it is: choosing 1 asks for status 3.
    EXPECT_EQ(Requests(), (std::vector<AvFakeCall>{{"FriendCliSetPlayerStatus", {3}}}));
}

TEST_F(GmFriendsTest, WithoutAuthenticationThePromptShows) {
    GmHeroWorld world = ScriptedWorld();
    world.isAuthenticated = [] { return false; };
    GmHeroSetWorld(&world);
    Open();
    EXPECT_EQ(FrameGetChild(m_window, FRIENDS_CHILD_BODY), 0u);
    EXPECT_NE(FrameGetChild(m_window, FRIENDS_CHILD_REAUTH), 0u);
    world.isAuthenticated = nullptr;
    GmHeroSetWorld(&world);
    // The body and the prompt exclude each other. This message swaps them in the window that is
    // already open.
    FrameSendMsg(m_window, FRIENDS_MSG_AUTHENTICATED, nullptr, nullptr);
    Step();
    EXPECT_NE(FrameGetChild(m_window, FRIENDS_CHILD_BODY), 0u);
    EXPECT_EQ(FrameGetChild(m_window, FRIENDS_CHILD_REAUTH), 0u);
}

TEST_F(GmFriendsTest, RenamingChecksTheNameAsTypedAndWaitsForTheAnswer) {
    GmHeroWorld world = ScriptedWorld();
    world.friendExists = [](uint32_t friendId, const uint8_t*) { return friendId == 1; };
    world.renameFriend = [](uint32_t friendId, const char16_t* name) {
        // Records the friend id and the name's length in UTF-16 units, so renaming Ann to Annie
        // reads "renameFriend 1 5".
        Order("renameFriend", {friendId, uint32_t(std::u16string(name).size())});
    };
    GmHeroSetWorld(&world);
    World().AddFriend(u"Ann", FRIEND_CATEGORY_FRIEND, 1);
    Open();
    Action(0, 1, FRIEND_ACTION_RENAME);
    // The dialog hangs off the group, not off the entry. Its id is kept to check at the end that
    // the frame is gone.
    const FrameId dialog = FrameGetChild(Group(0), FRIENDS_GROUP_CHILD_RENAME);
    ASSERT_NE(dialog, 0u);
    const FrameId edit = FrameGetChild(dialog, FRIEND_RENAME_CHILD_NEW);
    const FrameId ok = FrameGetChild(dialog, FRIEND_RENAME_CHILD_OK);
    const FrameId warning = FrameGetChild(dialog, FRIEND_RENAME_CHILD_WARNING);
    EXPECT_FALSE(FrameIsEnabled(ok)) << "nothing typed yet";

    // U+E000 is a private use character. The text is set from code, so the change is then notified
    // by hand to make the dialog check it.
    CtlEditSetText(edit, u"Bad\uE000Name");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, nullptr);
    EXPECT_FALSE(FrameIsEnabled(ok)) << "a character the chat rules change";
    EXPECT_TRUE(FrameIsShown(warning));
    TArray<char16_t> coded;
    CtlTextGetCodedText(warning, &coded);
    // Compares the opening five characters, which pins the message number but not its arguments.
    EXPECT_EQ(uigametest::UiGameTextOf(coded.Ptr()).substr(0, 5), u"#715(");

    CtlEditSetText(edit, u"Annie");
    FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, 0, nullptr);
    EXPECT_TRUE(FrameIsEnabled(ok));
    EXPECT_FALSE(FrameIsShown(warning));
    CtlBtnClick(ok);
    // The second click falls while the first rename is unanswered and must not send another order.
    CtlBtnClick(ok);
    EXPECT_EQ(TakeOrders(), std::vector<std::string>{"renameFriend 1 5"}) << "one rename, then it waits";
    EXPECT_FALSE(FrameIsEnabled(ok));

    // The second field is the result: nonzero refuses and brings the warning back with OK enabled,
    // 0 accepts and closes the dialog.
    UiMsgFriendRenamed refused{u"Annie", 1};
    FrameBroadcastMsg(UI_MSG_FRIEND_RENAMED, &refused, nullptr);
    EXPECT_TRUE(FrameIsEnabled(ok)) << "a refused rename may be tried again";
    EXPECT_TRUE(FrameIsShown(warning));
    CtlBtnClick(ok);
    UiMsgFriendRenamed done{u"Annie", 0};
    FrameBroadcastMsg(UI_MSG_FRIEND_RENAMED, &done, nullptr);
    Step();
    EXPECT_FALSE(FrameIsValid(dialog));
}

}  // namespace
}  // namespace gmheroestest
