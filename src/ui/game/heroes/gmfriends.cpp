// The friends window: the player's own name and status, and the friend
// client's entries in five collapsible groups (online and offline friends,
// ignored players, players met in parties and traded with), each entry
// with the actions its group allows and two groups with a box to add a
// name. Without an authenticated connection it shows the re-login prompt.
#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/comm/commcli.h"
#include "game/friend/friendcli.h"
#include "game/mission/missioncli.h"
#include "net/gamelib/gamelib.h"
#include "ui/controls/uictlgroupheader.h"
#include "ui/art/uiartframes.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/gmcharaction.h"
#include "ui/game/gmview.h"
#include "ui/game/gmviewnotice.h"
#include "ui/game/heroes/gmheroes.h"
#include "ui/game/heroes/gmheroes_internal.h"
#include "ui/game/heroes/gmheroworld.h"
#include "ui/uimsg.h"
#include "ui/uireauth.h"

#include <algorithm>
#include <cwctype>
#include <string>

namespace {

// The window builds nested frames: a body, a scrolling list with the status bar and five groups,
// and in each group a list of entry rows keyed by friend id. Changes run down as group messages
// sent by the body. Clicks and typed names run up as notifications, which the lists wrap on the
// way. Requests go to the friend client and the rows stay as they are until it broadcasts the
// result, so the client's data decides what is shown. Which groups are open is kept outside the
// frames and outlives the window.
constexpr uint32_t FRIENDS_LIMIT = 100;
constexpr uint32_t IGNORED_LIMIT = 20;

constexpr uint32_t FLAG_WHISPER = 0x01;
constexpr uint32_t FLAG_ADD_FRIEND_BOX = 0x40;
constexpr uint32_t FLAG_ADD_IGNORE_BOX = 0x80;
// The low six bits of a group's flags, one per action number. The two box flags lie above them and
// are not passed to the action button.
constexpr uint32_t ACTION_FLAGS = 0x3F;

// What sets one group apart from the others. The group number used throughout is the index into
// s_categories.
struct Category {
    TextStringId name;
    // Bit n allows action n for n from 0 to 5; bits 0x40 and 0x80 give the group a box for adding
    // a friend or an ignored player.
    uint32_t flags;
    uint32_t targetCategory;   // where a name typed into the group's box goes
};
// The order must match the numbers GroupOf returns. The first row's 0x6D is 0x40 + 0x20 + 0x08 +
// 0x04 + 0x01, so it allows actions 0, 2, 3 and 5 and has the friend box. The second row's 0x2C
// allows 2, 3 and 5 and has no box, although both show the same friend client category.
constexpr Category s_categories[FRIENDS_GROUPS] = {
    {486, 0x6D, FRIEND_CATEGORY_FRIEND},
    {487, 0x2C, FRIEND_CATEGORY_FRIEND},
    {488, 0xB2, FRIEND_CATEGORY_IGNORED},
    {59771, 0x0B, FRIEND_CATEGORY_PARTY_MET},
    {59772, 0x0B, FRIEND_CATEGORY_TRADED},
};

// The status list's order, and back.
constexpr uint32_t s_statusOfIndex[FRIEND_STATUSES] = {1, 3, 2, 0};
// Indexed by row of the status list, like s_statusOfIndex, not by status value.
constexpr TextStringId s_statusText[FRIEND_STATUSES] = {494, 491, 492, 493};
// The inverse of s_statusOfIndex, to be changed together with it: status 3 gives row 1, and row 1
// gives status 3 again.
constexpr uint32_t s_indexOfStatus[FRIEND_STATUSES] = {3, 0, 2, 1};

constexpr TextStringId TEXT_ARGUMENT_ALONE = 8;
constexpr TextStringId TEXT_NAME_PAIR = 489;
constexpr TextStringId TEXT_STATUS_LABEL = 490;
constexpr TextStringId TEXT_AWAY = 495;
constexpr TextStringId TEXT_BUSY = 496;
constexpr TextStringId TEXT_ADD_FRIEND_HINT = 497;
constexpr TextStringId TEXT_ADD_IGNORE_HINT = 498;

// Sent by the body to a group. ADD carries a pointer to an entry, while the other three carry a
// plain word in the message pointer.
constexpr uint32_t GROUP_MSG_ADD = 70;
constexpr uint32_t GROUP_MSG_ALLOW = 71;
constexpr uint32_t GROUP_MSG_REMOVE = 72;
constexpr uint32_t GROUP_MSG_ENABLE = 73;
// Goes from a group to the body. It has the same value as GROUP_NOTIFY_ACTION, which goes from an
// entry to its group, and the two do not clash because different frames receive them.
constexpr uint32_t BODY_NOTIFY_NAME = 6;
constexpr uint32_t GROUP_NOTIFY_ACTION = 6;

// Child codes inside a group's list. GroupItem finds the parts by them, and notifications carry
// them to say which part is speaking.
constexpr int32_t GROUP_ITEM_FRIEND_BOX = 1;
constexpr int32_t GROUP_ITEM_IGNORE_BOX = 2;
constexpr int32_t GROUP_ITEM_ENTRIES = 3;
constexpr int32_t GROUP_ITEM_HEADER = 4;

// Lets GmFriendsListProc assert that one friends window exists at a time.
uint32_t s_instanceCount = 0;
// One bit per group. The start value 0x3 opens groups 0 and 1, and a window opened later finds the
// groups as they were left.
uint32_t s_openGroups = 0x3;   // which groups are open, for every friends window

// The group an entry shows in; FRIENDS_GROUPS for none.
uint32_t GroupOf(const FriendCliEntry& entry) {
    switch (entry.category) {
    case FRIEND_CATEGORY_FRIEND:
        // Friends are one category split over two groups by status: 0 and unknown go to group 1,
        // anything else to group 0. A change of status can therefore move an entry to another
        // group.
        return entry.status != 0 && entry.status != FRIEND_STATUS_UNKNOWN ? 0 : 1;
    case FRIEND_CATEGORY_IGNORED: return 2;
    case FRIEND_CATEGORY_PARTY_MET: return 3;
    case FRIEND_CATEGORY_TRADED: return 4;
    default: return FRIENDS_GROUPS;
    }
}

// Text from the server is shown as it stands, never read as coded text.
std::u16string Literal(const char16_t* text, uint32_t maxUnits) {
    std::u16string plain;
    // Stops at maxUnits as well as at the terminator, so a full array without one is not overrun.
    // A null pointer gives an empty text.
    for (uint32_t i = 0; text && text[i] && i < maxUnits; ++i)
        plain += text[i];
    return CommCliLiteral(plain.c_str());
}

std::u16string EntryNameText(const FriendCliEntry& entry, uint32_t group) {
    const std::u16string friendName = Literal(entry.friendName, FRIEND_NAME_CHARS);
    const std::u16string characterName = Literal(entry.characterName, FRIEND_NAME_CHARS);
    // The character's name is added when it is known and differs from the friend name. Groups 1
    // and 2 show the friend name by itself.
    if (group != 1 && group != 2 && !characterName.empty() && characterName != friendName)
        return TextEncode(TEXT_NAME_PAIR, TEXT_PARAM_LITERAL_FIRST, friendName.c_str(), TEXT_PARAM_LITERAL_FIRST + 1,
                          characterName.c_str(), 0);
    return TextEncode(TEXT_ARGUMENT_ALONE, TEXT_PARAM_LITERAL_FIRST, friendName.c_str(), 0);
}

uint32_t EntryColor(uint32_t group) {
    return group == 0 ? 0xFFFFEAB8 : group == 1 ? 0xFFA0A0A0 : 0xFFF0F0F0;
}

// ---- The entry

struct Entry {
    FrameId frameId;
    // A copy of its own, so the row does not depend on the lifetime of the entry it was created
    // from. FRIEND_ENTRY_MSG_GET hands out a pointer to it.
    FriendCliEntry entry;
    // Index into s_categories, limited to a valid value at creation.
    uint32_t group;
};

void EntryCreate(Entry* item) {
    const FrameId frame = item->frameId;
    const uint32_t flags = s_categories[item->group].flags;
    // The button is told which actions the group allows. GroupAction checks the chosen one against
    // the same flags.
    const GmCharActionCreate action{flags & ACTION_FLAGS, item->entry.friendName};
    if (FrameId button = FrameCreate(frame, 0, FRIEND_ENTRY_CHILD_ACTIONS, GmViewProcOrPlaceholder("GmCharActionProc"),
                                     reinterpret_cast<uintptr_t>(&action), nullptr))
        FrameAddClass(button, UiArtSmallButtonProc, 0);   // the small menu button's look
    const std::u16string name = EntryNameText(item->entry, item->group);
    CtlTextCreateParam text{name.c_str()};
    if (FrameId label = FrameCreate(frame, (flags & FLAG_WHISPER) ? 0xA0000 : 0xA0002, FRIEND_ENTRY_CHILD_NAME,
                                    CtlTextProc, reinterpret_cast<uintptr_t>(&text), nullptr))
        CtlTextSetColor(label, EntryColor(item->group));
    // Statuses 2 and 3 get a label at the right. Other rows have no such child, and EntryLayout
    // then gives its space to the name.
    if (item->entry.status == 2 || item->entry.status == 3) {
        CtlTextCreateParam status{TextEncodeId(item->entry.status == 2 ? TEXT_BUSY : TEXT_AWAY)};
        if (FrameId label = FrameCreate(frame, 0, FRIEND_ENTRY_CHILD_STATUS, CtlTextProc,
                                        reinterpret_cast<uintptr_t>(&status), nullptr))
            CtlTextSetColor(label, 0xFFF0F0F0);
    }
}

// The actions take their measured width on the left, the status takes its own on the right, and
// the name gets what is between. With a width of 200, actions of 20 and a status of 50, the status
// starts at 150 and the name is 130 wide.
void EntryLayout(FrameId frame, float width, float height) {
    float left = 0, right = width;
    if (FrameId actions = FrameGetChild(frame, FRIEND_ENTRY_CHILD_ACTIONS)) {
        FrameSize size{0, 0};
        FrameMeasure(&size, actions, {width, height});
        FrameSetRect(actions, {0, 0}, {size.width, height});
        left = size.width;
    }
    if (FrameId status = FrameGetChild(frame, FRIEND_ENTRY_CHILD_STATUS)) {
        FrameSize size{0, 0};
        FrameMeasure(&size, status, {width, height});
        // In a narrow row the status starts where the actions end instead of covering them: a
        // width of 60 gives max(20, 10) = 20, a status 40 wide and no room for the name.
        right = std::max(left, width - size.width);
        FrameSetRect(status, {right, 0}, {width - right, height});
    }
    if (FrameId name = FrameGetChild(frame, FRIEND_ENTRY_CHILD_NAME))
        FrameSetRect(name, {left, 0}, {std::max(0.0f, right - left), height});
}

// ---- The group

struct Group {
    FrameId frameId;
    // Number of the group, used as index into s_categories and as bit number in s_openGroups.
    uint32_t category;
};

FrameId GroupList(FrameId group) { return FrameGetChild(group, 0); }

FrameId GroupItem(FrameId group, int32_t code) {
    // A list's items are its children by code.
    const FrameId list = GroupList(group);
    return list ? FrameGetChild(list, code) : 0;
}

bool EntriesEmpty(FrameId group) {
    // A group whose entries list is missing counts as empty.
    bool empty = true;
    if (FrameId entries = GroupItem(group, GROUP_ITEM_ENTRIES))
        FrameSendMsg(entries, CTL_FRAME_LIST_MSG_IS_EMPTY, nullptr, &empty);
    return empty;
}

// Brings the visible parts in line with the open bit, the enabled boxes and the entries. It has to
// run after a change to one of these, which is why the add, remove, allow and toggle handlers end
// with it.
void ShowItems(const Group* group) {
    const FrameId list = GroupList(group->frameId);
    if (!list)
        return;
    const bool open = (s_openGroups >> group->category & 1) != 0;
    bool anyBox = false;
    for (int32_t code : {GROUP_ITEM_FRIEND_BOX, GROUP_ITEM_IGNORE_BOX, GROUP_ITEM_ENTRIES}) {
        const FrameId item = GroupItem(group->frameId, code);
        if (!item)
            continue;
        // For a box, enabled means that the limit still leaves room. A full list thus hides its
        // box even when the group is open.
        const bool enabled = FrameIsEnabled(item) != 0;
        if (code != GROUP_ITEM_ENTRIES)
            anyBox = anyBox || enabled;
        CtlFrameListShowItemMsg show{code, open && enabled ? 1u : 0u};
        FrameSendMsg(list, CTL_FRAME_LIST_MSG_SHOW_ITEM, &show, nullptr);
    }
    // A group disappears when it has no entries and no usable box. Group 1 has no box, so it is
    // gone while no friend is offline. Being closed does not hide it, as the header is needed to
    // open it again.
    FrameShow(group->frameId, !EntriesEmpty(group->frameId) || anyBox);
}

// Asks the row for its record's entry. The pointer is good until that row is destroyed, so copy
// the entry before doing anything that may remove the row.
const FriendCliEntry* EntryOf(FrameId item) {
    const FriendCliEntry* entry = nullptr;
    if (item)
        FrameSendMsg(item, FRIEND_ENTRY_MSG_GET, nullptr, &entry);
    return entry;
}

bool ByFriendName(FrameId a, FrameId b) {
    const FriendCliEntry* ea = EntryOf(a);
    const FriendCliEntry* eb = EntryOf(b);
    if (!ea || !eb)
        return false;
    // The list asks whether a goes after b: ascending by name, case aside.
    const std::u16string na(ea->friendName), nb(eb->friendName);
    // The arguments are swapped to answer that question: for a "bob" and b "Al", "al" sorts before
    // "bob", so the result is true. Equal names give false both ways, as a strict order needs.
    return std::lexicographical_compare(nb.begin(), nb.end(), na.begin(), na.end(), [](char16_t x, char16_t y) {
        return std::towlower(wint_t(x)) < std::towlower(wint_t(y));
    });
}

// Builds the list in the order header, box, entries. The group holds no rows yet; the body sends
// them once the groups exist.
void GroupCreate(Group* group) {
    const FrameId frame = group->frameId;
    const Category& category = s_categories[group->category];
    const FrameId list = FrameCreate(frame, 0x300, 0, CtlFrameListProc, 0, nullptr);
    if (!list)
        return;
    const std::u16string name(TextEncodeId(category.name));
    CtlFrameListItemDesc header{0, GROUP_ITEM_HEADER, UiCtlGroupHeaderProc, reinterpret_cast<uintptr_t>(name.c_str())};
    if (FrameId made = CtlFrameListAddItem(list, &header))
        FrameSendMsg(made, UI_GROUP_HEADER_MSG_SET_OPEN, UiMsgWord(s_openGroups >> group->category & 1), nullptr);
    struct Box {
        uint32_t flag;
        int32_t code;
        TextStringId hint;
    };
    // With the present table, group 0 gets the friend box, group 2 the ignore box and the others
    // none.
    for (const Box& box : {Box{FLAG_ADD_FRIEND_BOX, GROUP_ITEM_FRIEND_BOX, TEXT_ADD_FRIEND_HINT},
                           Box{FLAG_ADD_IGNORE_BOX, GROUP_ITEM_IGNORE_BOX, TEXT_ADD_IGNORE_HINT}}) {
        const uint32_t flag = box.flag;
        const int32_t code = box.code;
        const TextStringId hint = box.hint;
        if (!(category.flags & flag))
            continue;
        CtlFrameListItemDesc edit{0x92E000, code, UiCtlEditProc, 0};
        if (FrameId made = CtlFrameListAddItem(list, &edit)) {
            FrameSendMsg(made, CTL_EDIT_MSG_SET_PROMPT, const_cast<char16_t*>(TextEncodeId(hint)), nullptr);
            FrameSendMsg(made, CTL_EDIT_MSG_SET_MAX_CHARS, UiMsgWord(FRIEND_NAME_CHARS + 1), nullptr);
        }
    }
    CtlFrameListItemDesc entries{0, GROUP_ITEM_ENTRIES, CtlFrameListProc, 0};
    // Set while the entries list is empty, so that rows are placed by name from the first one on.
    if (FrameId made = CtlFrameListAddItem(list, &entries))
        FrameSendMsg(made, CTL_FRAME_LIST_MSG_SET_SORT_HANDLER, reinterpret_cast<void*>(&ByFriendName), nullptr);
    // There are no entries at this point, so a group without a box starts hidden and appears with
    // its first entry.
    ShowItems(group);
}

// Carries out an action chosen on a row. It does not touch the rows itself; they change when the
// friend client reports the result.
void GroupAction(Group* group, FrameId entryFrame, uint32_t action) {
    const FriendCliEntry* found = EntryOf(entryFrame);
    // The bound on action comes before the shift, and keeps the box flags from being taken for
    // actions. Action 1 in group 0 is refused: 0x6D shifted by 1 is 0x36, whose lowest bit is 0.
    if (!found || action > 5 || !(s_categories[group->category].flags >> action & 1))
        return;
    // Copied because found points into the row's record, and an update that arrives during the
    // calls below would destroy that row.
    const FriendCliEntry entry = *found;
    switch (action) {
    case FRIEND_ACTION_WHISPER: {
        const std::u16string name = Literal(entry.characterName, FRIEND_NAME_CHARS);
        // The game view hands it to the chat window, which starts the whisper.
        FrameBroadcastMsg(UI_MSG_CHAT_WINDOW_LINE, const_cast<char16_t*>(name.c_str()), nullptr);
        break;
    }
    case FRIEND_ACTION_ADD_FRIEND: FriendCliMove(entry.friendId, FRIEND_CATEGORY_FRIEND); break;
    case FRIEND_ACTION_REMOVE:
    case FRIEND_ACTION_UNIGNORE: FriendCliRemove(entry.friendId); break;
    case FRIEND_ACTION_IGNORE: FriendCliMove(entry.friendId, FRIEND_CATEGORY_IGNORED); break;
    case FRIEND_ACTION_RENAME:
        // A group has at most one rename dialog. An open one is replaced, as both would use the
        // same child code.
        if (FrameId open = FrameGetChild(group->frameId, FRIENDS_GROUP_CHILD_RENAME))
            FrameDestroy(open);
        // The dialog gets a pointer to the local copy, which is enough because it takes over what
        // it needs while it is created.
        if (FrameId dialog = FrameCreate(group->frameId, 0x30, FRIENDS_GROUP_CHILD_RENAME, GmFriendRenameProc,
                                         reinterpret_cast<uintptr_t>(&entry), nullptr))
            FrameSetRect(dialog, {0, 0}, {270, 170});
        break;
    default:
        break;
    }
}

// ---- The body

struct Body {
    FrameId frameId;
};

// The groups are children of the view's page, not of the body, so the page has to be asked for.
// The result is 0 if there is no view.
FrameId BodyList(FrameId body) {
    FrameId page = 0;
    if (FrameId view = FrameGetChild(body, 0))
        FrameSendMsg(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
    return page;
}

FrameId BodyGroup(FrameId body, uint32_t category) {
    const FrameId list = BodyList(body);
    // Code 1 belongs to the status bar, so the groups 0 to 4 have the codes 2 to 6.
    return list ? FrameGetChild(list, int32_t(category + 2)) : 0;
}

// Sends one message to the groups that have at least one of the flags in flagMask; groups that do
// not exist are skipped.
void ForEachGroup(FrameId body, uint32_t flagMask, uint32_t msgId, uintptr_t word) {
    for (uint32_t category = 0; category < FRIENDS_GROUPS; ++category)
        if (s_categories[category].flags & flagMask)
            if (FrameId group = BodyGroup(body, category))
                FrameSendMsg(group, msgId, UiMsgWord(word), nullptr);
}

void BodyAdd(FrameId body, const FriendCliEntry* entry) {
    // An entry whose category belongs to no group is dropped without a row.
    const uint32_t group = entry ? GroupOf(*entry) : FRIENDS_GROUPS;
    if (group >= FRIENDS_GROUPS)
        return;
    if (FrameId frame = BodyGroup(body, group))
        FrameSendMsg(frame, GROUP_MSG_ADD, const_cast<FriendCliEntry*>(entry), nullptr);
}

void BodyRemove(FrameId body, uint32_t friendId) {
    // The id alone does not tell which group holds the row, and after an update the entry may
    // already belong to another one. The mask matches every row of the table, and a group without
    // the id removes nothing.
    ForEachGroup(body, 0xFF, GROUP_MSG_REMOVE, friendId);
}

// The limits are counted on what the friend client holds, whoever added it.
void BodyLimits(FrameId body) {
    // Online and offline friends count together, since they are one category. At 99 friends the
    // box stays; at 100 it is disabled and ShowItems hides it.
    ForEachGroup(body, FLAG_ADD_FRIEND_BOX, GROUP_MSG_ALLOW,
                 FriendCliGetCategoryCount(FRIEND_CATEGORY_FRIEND) < FRIENDS_LIMIT);
    ForEachGroup(body, FLAG_ADD_IGNORE_BOX, GROUP_MSG_ALLOW,
                 FriendCliGetCategoryCount(FRIEND_CATEGORY_IGNORED) < IGNORED_LIMIT);
}

// Unlocks the boxes after an answer from the friend client. With clear as false the typed name
// stays, so that it can be corrected after a failure.
void BodyEnable(FrameId body, bool clear) {
    ForEachGroup(body, FLAG_ADD_FRIEND_BOX | FLAG_ADD_IGNORE_BOX, GROUP_MSG_ENABLE, clear ? 1 : 0);
}

// The order counts: the groups must exist before entries can be sent to them. Each step gives up
// if the frame it needs was not made.
void BodyCreate(Body* body) {
    const FrameId frame = body->frameId;
    const FrameId view = FrameCreate(frame, 0x20080, 0, UiCtlViewProc, 0, nullptr);
    if (!view)
        return;
    const CtlViewPageDesc page{0, CtlFrameListProc, 0};
    CtlViewSetPage(view, &page);
    const FrameId list = BodyList(frame);
    if (!list)
        return;
    CtlFrameListItemDesc status{0, 1, GmFriendsStatusProc, 0};
    CtlFrameListAddItem(list, &status);
    for (uint32_t category = 0; category < FRIENDS_GROUPS; ++category) {
        CtlFrameListItemDesc group{0, int32_t(category + 2), GmFriendsGroupProc, category};
        CtlFrameListAddItem(list, &group);
    }
    uint32_t cursor = 0;
    // The cursor starts at 0 and is moved on by FriendCliEnum, which ends the loop with null.
    while (const FriendCliEntry* entry = FriendCliEnum(&cursor))
        BodyAdd(frame, entry);
    BodyLimits(frame);
    for (uint32_t id : {UI_MSG_FRIEND_ADDED, UI_MSG_FRIEND_ADD_FAILED, UI_MSG_FRIEND_REMOVED, UI_MSG_FRIEND_UPDATED})
        FrameSubscribeMsg(frame, id);
}

void BodyNameSubmitted(uint32_t group, const char16_t* name) {
    if (group >= FRIENDS_GROUPS || !name || !*name)
        return;
    const uint32_t category = s_categories[group].targetCategory;
    // A name the client already holds is moved to the box's category and not added twice. Typing
    // an ignored player's name into the friend box therefore turns that entry into a friend.
    if (const FriendCliEntry* entry = FriendCliFind(name))
        FriendCliMove(entry->friendId, category);
    else
        FriendCliAdd(name, name, category);
}

// ---- The status bar

float StatusRowHeight(FrameId frame) {
    // Used for both measuring and placing, so the two agree. The row is as high as the text plus
    // 4, or as the drop list if that is higher.
    float row = FrameGetTextStyleHeight(frame) + 4;
    if (FrameId list = FrameGetChild(frame, FRIENDS_STATUS_CHILD_LIST)) {
        FrameSize measured{0, 0};
        FrameMeasure(&measured, list, {140, 0});
        row = std::max(row, measured.height);
    }
    return row;
}

// ---- The window

void MakeContent(FrameId frame) {
    // The old content goes first, so body and login prompt do not exist side by side. The function
    // can be called again whenever the authentication changes.
    FrameDestroyChildren(frame);
    if (GmHeroIsAuthenticated())
        FrameCreate(frame, 0x80, FRIENDS_CHILD_BODY, GmFriendsBodyProc, 0, nullptr);
    else
        FrameCreate(frame, 0x80, FRIENDS_CHILD_REAUTH, UiReauthProc, 0, nullptr);
}

}  // namespace

int32_t GmFriendsListProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // A second window would also share s_openGroups without being told of changes the first
        // one makes.
        ASSERT_MSG(!s_instanceCount, "!s_instanceCount");
        ++s_instanceCount;
        MakeContent(frame);
        break;
    case FRAME_MSG_DESTROY:
        // The check keeps the unsigned counter from wrapping below 0.
        if (s_instanceCount)
            --s_instanceCount;
        break;
    case FRIENDS_MSG_AUTHENTICATED:
        // The services' authentication changed: the list or the prompt again.
        MakeContent(frame);
        return 0;
    case FRAME_MSG_SIZE: {
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        // One of the two children exists, depending on the authentication, so both codes are
        // tried.
        for (int32_t code : {FRIENDS_CHILD_BODY, FRIENDS_CHILD_REAUTH})
            if (FrameId child = FrameGetChild(frame, code))
                FrameSetRect(child, {0, 0}, {size->width, size->height});
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmFriendsBodyProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        auto* body = new Body{frame};
        *hdr->param = reinterpret_cast<uintptr_t>(body);
        BodyCreate(body);
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<Body>(hdr);
        break;
    case FRAME_MSG_SIZE: {
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        if (FrameId view = FrameGetChild(frame, 0))
            FrameSetRect(view, {0, 0}, {size->width, size->height});
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        // The page's items speak through the view: a group's name.
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (notify->notifyId == CTL_FRAME_LIST_NOTIFY_ITEM && notify->param) {
            const auto* item = reinterpret_cast<const FrameNotifyMsg*>(notify->param);
            // Code 1 is the status bar. Leaving it out also keeps the subtraction from wrapping
            // for codes below 2.
            if (item->notifyId == BODY_NOTIFY_NAME && item->childCode >= 2)
                BodyNameSubmitted(uint32_t(item->childCode - 2), reinterpret_cast<const char16_t*>(item->param));
            return 0;
        }
        break;
    }
    case UI_MSG_FRIEND_ADDED: {
        // The limits are checked even if the message brings no entry, because the client's count
        // may have changed.
        const auto* added = static_cast<const UiMsgFriendEntry*>(msg);
        if (added && added->entry)
            BodyAdd(frame, added->entry);
        BodyLimits(frame);
        BodyEnable(frame, true);
        return 0;
    }
    case UI_MSG_FRIEND_ADD_FAILED:
        // The typed name is left in the box and only the lock is lifted.
        BodyEnable(frame, false);
        return 0;
    case UI_MSG_FRIEND_REMOVED: {
        const auto* removed = static_cast<const UiMsgFriendRemoved*>(msg);
        if (removed)
            BodyRemove(frame, removed->friendId);
        BodyLimits(frame);
        BodyEnable(frame, true);
        return 0;
    }
    case UI_MSG_FRIEND_UPDATED: {
        const auto* updated = static_cast<const UiMsgFriendUpdated*>(msg);
        if (updated && updated->entry) {
            // The row is removed and made again, not changed in place, because a new status may
            // put it in another group and a new name may put it elsewhere in the order.
            BodyRemove(frame, updated->entry->friendId);
            BodyAdd(frame, updated->entry);
        }
        BodyLimits(frame);
        BodyEnable(frame, true);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmFriendsStatusProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const char16_t* name = CharCliPlayerGetName(MissionCliGetPlayerId());
        CtlTextCreateParam nameText{name ? name : TextEncodeId(3)};
        if (FrameId label = FrameCreate(frame, 0xA0000, FRIENDS_STATUS_CHILD_NAME, CtlTextProc,
                                        reinterpret_cast<uintptr_t>(&nameText), u"CharName")) {
            CtlTextSetColor(label, 0xFFFFEAB8);
            FrameSetTextStyle(label, 8);
        }
        CtlTextCreateParam label{TextEncodeId(TEXT_STATUS_LABEL)};
        FrameCreate(frame, 0xA0000, FRIENDS_STATUS_CHILD_LABEL, CtlTextProc, reinterpret_cast<uintptr_t>(&label),
                    u"StatusLabel");
        if (FrameId list = FrameCreate(frame, 0, FRIENDS_STATUS_CHILD_LIST, UiCtlDropListProc, 0, u"StatusList")) {
            for (uint32_t index = 0; index < FRIEND_STATUSES; ++index) {
                // The row shows the text for its index and carries the status value found at the
                // same index.
                CtlDropListItemMsg item{TextEncodeId(s_statusText[index]), s_statusOfIndex[index]};
                FrameSendMsg(list, CTL_DROP_LIST_MSG_ADD_CODED_ITEM, &item, nullptr);
            }
            const uint32_t status = FriendCliGetPlayerStatus();
            // A status outside the table selects nothing, which also keeps the lookup within its
            // bounds.
            if (status < FRIEND_STATUSES)
                FrameSendMsg(list, CTL_DROP_LIST_MSG_SET_SELECTION, UiMsgWord(s_indexOfStatus[status]), nullptr);
        }
        FrameApplyForm(frame, u"FriendsListStatus");
        break;
    }
    case FRAME_MSG_MEASURE: {
        // Two rows and the gap of 4 between them: a row height of 20 gives 44.
        const auto* measure = static_cast<const FrameMsgMeasure*>(msg);
        *measure->size = {measure->width, 2 * StatusRowHeight(frame) + 4};
        return 0;
    }
    case FRAME_MSG_SIZE: {
        // The name on the first row; the label and the list on the second.
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        // The y coordinate grows upwards. With a height of 44 and rows of 20, the name sits at 24
        // and the second row at 0.
        const float row = StatusRowHeight(frame);
        if (FrameId name = FrameGetChild(frame, FRIENDS_STATUS_CHILD_NAME))
            FrameSetRect(name, {4, size->height - row}, {std::max(0.0f, size->width - 8), row});
        float x = 4;
        if (FrameId label = FrameGetChild(frame, FRIENDS_STATUS_CHILD_LABEL)) {
            FrameSize measured{0, 0};
            FrameMeasure(&measured, label, {size->width, row});
            FrameSetRect(label, {x, size->height - 2 * row - 4}, {measured.width, row});
            x += measured.width + 6;
        }
        // The list takes what the label leaves, up to 140, and shrinks to 0 rather than getting a
        // negative width.
        if (FrameId list = FrameGetChild(frame, FRIENDS_STATUS_CHILD_LIST))
            FrameSetRect(list, {x, size->height - 2 * row - 4}, {std::max(0.0f, std::min(140.0f, size->width - x)), row});
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (notify->childCode == FRIENDS_STATUS_CHILD_LIST && notify->notifyId == CTL_DROP_LIST_NOTIFY_SELECTION) {
            // The notification carries the row, which is checked against the table and translated:
            // row 1 sets status 3.
            if (notify->param < FRIEND_STATUSES)
                FriendCliSetPlayerStatus(s_statusOfIndex[notify->param]);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmFriendsGroupProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        const auto category = uint32_t(msg ? *static_cast<const uintptr_t*>(msg) : 0);
        // A number that is too high is limited to the last group, so later lookups in s_categories
        // stay in range.
        auto* group = new Group{frame, std::min(category, FRIENDS_GROUPS - 1)};
        *hdr->param = reinterpret_cast<uintptr_t>(group);
        GroupCreate(group);
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<Group>(hdr);
        break;
    case FRAME_MSG_SIZE: {
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        if (FrameId list = GroupList(frame))
            FrameSetRect(list, {0, 0}, {size->width, size->height});
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(msg);
        // The group is as high as its list, and has no height if the list is missing.
        FrameSize size{measure->width, 0};
        if (FrameId list = GroupList(frame))
            FrameMeasure(&size, list, {measure->width, measure->height});
        *measure->size = size;
        return 0;
    }
    case GROUP_MSG_ADD: {
        const auto* entry = static_cast<const FriendCliEntry*>(msg);
        Group* group = GmHeroRecord<Group>(hdr);
        if (FrameId entries = GroupItem(frame, GROUP_ITEM_ENTRIES); entries && entry) {
            // Rows use the friend id as child code, so an old row with this id is removed first to
            // avoid a duplicate.
            if (FrameGetChild(entries, int32_t(entry->friendId)))
                FrameSendMsg(entries, CTL_FRAME_LIST_MSG_REMOVE_ITEM, UiMsgWord(entry->friendId), nullptr);
            // The row copies the entry while it is added, so this local needs to last no longer
            // than the call.
            const GmFriendEntryCreate create{entry, group->category};
            CtlFrameListItemDesc item{0, int32_t(entry->friendId), GmFriendEntryProc,
                                      reinterpret_cast<uintptr_t>(&create)};
            CtlFrameListAddItem(entries, &item);   // placed by name
        }
        ShowItems(group);
        return 0;
    }
    case GROUP_MSG_REMOVE: {
        const auto friendId = int32_t(reinterpret_cast<uintptr_t>(msg));
        if (FrameId entries = GroupItem(frame, GROUP_ITEM_ENTRIES); entries && FrameGetChild(entries, friendId))
            FrameSendMsg(entries, CTL_FRAME_LIST_MSG_REMOVE_ITEM, msg, nullptr);
        // Removing the last row may hide the whole group.
        ShowItems(GmHeroRecord<Group>(hdr));
        return 0;
    }
    case GROUP_MSG_ALLOW: {
        const bool allowed = reinterpret_cast<uintptr_t>(msg) != 0;
        for (int32_t code : {GROUP_ITEM_FRIEND_BOX, GROUP_ITEM_IGNORE_BOX})
            if (FrameId box = GroupItem(frame, code))
                FrameEnable(box, allowed ? 1 : 0);
        ShowItems(GmHeroRecord<Group>(hdr));
        return 0;
    }
    case GROUP_MSG_ENABLE: {
        const bool clear = reinterpret_cast<uintptr_t>(msg) != 0;
        for (int32_t code : {GROUP_ITEM_FRIEND_BOX, GROUP_ITEM_IGNORE_BOX})
            if (FrameId box = GroupItem(frame, code)) {
                // Lifts the lock set when a name was submitted.
                FrameSendMsg(box, CTL_EDIT_MSG_SET_READ_ONLY, UiMsgWord(0), nullptr);
                if (clear)
                    CtlEditSetText(box, u"");
            }
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        Group* group = GmHeroRecord<Group>(hdr);
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        // The list wraps what its items send: param points to the item's own notification. For the
        // header and the boxes that is one layer; for a row there is a second one, added by the
        // entries list.
        if (notify->notifyId != CTL_FRAME_LIST_NOTIFY_ITEM || !notify->param)
            break;
        const auto* item = reinterpret_cast<const FrameNotifyMsg*>(notify->param);
        if (item->childCode == GROUP_ITEM_HEADER && item->notifyId == UI_GROUP_HEADER_NOTIFY_TOGGLED) {
            if (item->param)
                s_openGroups |= 1u << group->category;
            else
                s_openGroups &= ~(1u << group->category);
            ShowItems(group);
            return 0;
        }
        if ((item->childCode == GROUP_ITEM_FRIEND_BOX || item->childCode == GROUP_ITEM_IGNORE_BOX)) {
            const FrameId box = item->childId;
            if (item->notifyId == CTL_EDIT_NOTIFY_ENTER) {
                char16_t name[FRIEND_NAME_CHARS + 1] = {};
                CtlEditGetText(box, name, FRIEND_NAME_CHARS + 1);
                // A name that cannot be normalized stays in the box and is not sent. A good one is
                // rewritten in place, so the normalized form goes out.
                if (NameNormalize(name) != NAME_RESULT_OK)
                    return 0;
                // One request per name: the box waits for the friend client's answer.
                FrameSendMsg(box, CTL_EDIT_MSG_SET_READ_ONLY, UiMsgWord(1), nullptr);
                // Sent after the box is locked: an answer that comes back during this call unlocks
                // it, and locking afterwards would leave it stuck. The name is in a local buffer
                // and is valid only until the call returns.
                FrameNotifyParent(frame, BODY_NOTIFY_NAME, reinterpret_cast<uintptr_t>(name), nullptr);
            } else if (item->notifyId == CTL_EDIT_NOTIFY_ESCAPE) {
                CtlEditSetText(box, u"");
            }
            return 0;
        }
        // An entry's notification, passed on by the entries list.
        if (item->childCode == GROUP_ITEM_ENTRIES && item->notifyId == CTL_FRAME_LIST_NOTIFY_ITEM && item->param) {
            // The innermost layer comes from the row: childId is its frame and param the action
            // number.
            const auto* action = reinterpret_cast<const FrameNotifyMsg*>(item->param);
            if (action->notifyId == GROUP_NOTIFY_ACTION)
                GroupAction(group, action->childId, uint32_t(action->param));
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

int32_t GmFriendEntryProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_MSG(hdr->param && !*hdr->param, "!(*(hdr.param))");
        const auto* create = reinterpret_cast<const GmFriendEntryCreate*>(msg ? *static_cast<const uintptr_t*>(msg) : 0);
        ASSERT_MSG(create && create->entry, "entry");
        // Takes the copy that later pointers refer to, and limits the group number to the table.
        auto* item = new Entry{frame, *create->entry, std::min(create->group, FRIENDS_GROUPS - 1)};
        *hdr->param = reinterpret_cast<uintptr_t>(item);
        EntryCreate(item);
        break;
    }
    case FRAME_MSG_DESTROY:
        GmHeroFreeRecord<Entry>(hdr);
        break;
    case FRAME_MSG_GET_MARGINS:
        *static_cast<FrameRect*>(out) = {0, 1, 0, 1};
        return 0;
    case FRIEND_ENTRY_MSG_GET:
        *static_cast<const FriendCliEntry**>(out) = &GmHeroRecord<Entry>(hdr)->entry;
        return 0;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(msg);
        *measure->size = {measure->width, FrameGetTextStyleHeight(frame) + 2};
        // Rows have a fixed height of one text line plus 2, whatever the name or status.
        return 0;
    }
    case FRAME_MSG_SIZE: {
        const auto* size = static_cast<const FrameMsgSize*>(msg);
        EntryLayout(frame, size->width, size->height);
        break;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(msg);
        const Entry* item = GmHeroRecord<Entry>(hdr);
        // A double click is a shortcut for the whisper action and sends the same notification as
        // the menu. Groups that do not allow whispering ignore it.
        if (mouse->button == FRAME_MOUSE_BUTTON_LEFT && mouse->doubleClick &&
            (s_categories[item->group].flags & FLAG_WHISPER))
            FrameNotifyParent(frame, GROUP_NOTIFY_ACTION, FRIEND_ACTION_WHISPER, nullptr);
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* notify = static_cast<const FrameNotifyMsg*>(msg);
        if (notify->childCode == FRIEND_ENTRY_CHILD_ACTIONS && notify->notifyId == GM_CHAR_ACTION_NOTIFY_CHOSEN) {
            // Passes the chosen action number on unchanged. The row does not act itself, as the
            // group knows which actions are allowed.
            FrameNotifyParent(frame, GROUP_NOTIFY_ACTION, notify->param, nullptr);
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

