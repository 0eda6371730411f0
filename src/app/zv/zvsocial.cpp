// The shell starts and ends the chat log and the friend list with the game
// screen's life; the character client fetches the content files it will
// show one at a time, in the background.
#include "app/zv/zvsocial.h"

#include "download/download.h"
#include "game/char/charcli.h"
#include "game/char/charworldcli.h"
#include "game/chat/chatedit.h"
#include "game/chat/chatlog.h"
#include "game/comm/commcli.h"
#include "game/friend/friendcli.h"
#include "game/mission/missioncli.h"
#include "ui/shell/uiservices.h"

namespace {

constexpr uint32_t PRELOAD_FLAGS = 0x14;

// A whisper may come before the log exists (between a log-out and the next
// world): the gate is opened only on a log there is.
void ReleaseWhispers() {
    if (ChatLogExists())
        ChatLogReleaseWhispers();
}

void Preload(uint32_t fileId) { DownloadRequest(1, &fileId, PRELOAD_FLAGS); }

}  // namespace

void ZvInstallSocial() {
    UiShellSocial social{};
    social.chatBegin = ChatCreate;
    social.chatEnd = ChatDestroy;
    social.chatAppend = [](const char16_t* codedText, uint32_t channel) { ChatLogAdd(codedText, channel); };
    social.chatReleaseWhispers = ReleaseWhispers;
    social.chatHoldWhispers = ChatLogHoldWhispers;
    social.chatRefreshNames = ChatEditRefreshNames;
    social.clearSentLines = CommCliClearSentLines;
    social.friendStart = FriendCliStart;
    social.friendStop = FriendCliStop;
    social.friendSetStatus = FriendCliSetPlayerStatus;
    social.playerCodedName = CharCliPlayerGetName;
    social.isObserver = MissionCliIsObserver;
    UiSetShellSocial(&social);
    CharCliSetPreloadRequest(Preload);
}
