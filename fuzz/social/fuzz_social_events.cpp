// What the login and game servers say about talking and company, through
// the handlers: the login service's client events of kinds 38 to 50
// (contacts, renames, locations, statuses, whispers and chat notices) and
// the game server's message 265 (hand a kept line on). Nothing reaches an
// assertion, a kept text runs past its room, or the friend list's counts
// part from its entries, whatever the order.
//
// Input: a flags byte (bit 0: the whisper gate open, bit 1: only friends
// may whisper), then frames of a u16 kind (265: the message's fields follow
// as the game channel carries them), a u16 length and that many bytes.
#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/context/prop.h"
#include "client/pref/pref.h"
#include "core/error/error.h"
#include "engine/event/event.h"
#include "game/chat/chatedit.h"
#include "game/chat/chatlog.h"
#include "game/chat/chatlog_internal.h"
#include "game/comm/commcli.h"
#include "game/friend/friendcli.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgfeed_testing.h"
#include "sys/shell/shell.h"
#include "testing/fuzz_input.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr uint32_t KIND_FORWARD = 265;

// The user's folder (the player's filter file) and the archive the
// preferences live in, below a folder of the run's own; then the
// communication messages.
void SetUp() {
    IoApiInit();
    // The preferences run on event timers: the run's property contexts
    // carry event state.
    EventRegisterSlot();
    static std::string s_root = "/tmp/fuzz_social_events." + std::to_string(getpid());
    SysShellSetRoot(s_root.c_str());
    FileInstallStrFileOps();
    const std::string path = s_root + ".dat";
    const std::u16string archive(path.begin(), path.end());
    HArchive handle = ArchiveOpen(archive.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (handle)
        ArchiveSetDefault(handle);
    CommMsgRegister();
}

void Quiet(uint32_t, void*) {}

void CheckFriends() {
    uint32_t counted[FRIEND_CATEGORIES] = {};
    uint32_t cursor = 0;
    while (const FriendCliEntry* entry = FriendCliEnum(&cursor)) {
        if (entry->category >= FRIEND_CATEGORIES || entry->status > FRIEND_STATUS_UNKNOWN)
            FuzzFail("fuzz_social_events", "an entry out of range", entry->category, entry->status);
        if (entry->friendName[FRIEND_NAME_CHARS] || entry->characterName[FRIEND_NAME_CHARS])
            FuzzFail("fuzz_social_events", "a name past its room", entry->friendId, 0);
        ++counted[entry->category];
    }
    for (uint32_t category = 0; category < FRIEND_CATEGORIES; ++category)
        if (counted[category] != FriendCliGetCategoryCount(category))
            FuzzFail("fuzz_social_events", "a category's count", category, counted[category]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorSetAssertHandler(FuzzAbortOnAssert);
    MsgTestFeed feed(COMM_MSG_CHANNEL, SetUp);
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TimeUseRealClock();
    PrefLoad();
    CommCliSetBroadcastWatch(Quiet);
    ChatSetEventsHeard(false);
    ChatCreate();
    ChatEditEnable();
    FriendCliClear();
    for (const char16_t* line : {u"!hello", u"\"Ana,hi", u"/roll"})
        CommCliSendText(line, 0);

    FuzzReader in{data, size};
    const uint8_t flags = in.Byte();
    PrefSetFlag(CHAT_PREF_WHISPER_RESTRICTED, flags >> 1 & 1);
    if (flags & 1)
        ChatLogReleaseWhispers();
    FuzzForEachFrame(data, size, 1, [&](uint32_t kind, const uint8_t* body, uint32_t length) {
        if (kind == KIND_FORWARD) {
            feed.Deliver(kind, body, length);
            return;
        }
        ChatLogOnClientEvent(kind, body, length);
        FriendCliOnClientEvent(kind, body, length);
        ChatEditRefreshNames();
        CheckFriends();
    });
    ChatLogReleaseWhispers();
    uint32_t position = 0, type = 0;
    uint64_t time = 0;
    while (ChatLogGetEntry(&position, &type, &time)) {
    }

    ChatEditDisable();
    ChatDestroy();
    FriendCliClear();
    CommCliGameDisconnected();
    CommCliSetBroadcastWatch(nullptr);
    PropContextDestroy(context);
    PropContextSet(nullptr);
    return 0;
}
