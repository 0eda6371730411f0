/*
 * Sends typed chat lines, keeps copies of them, and turns coded text into UI broadcasts. A typed
 * line goes into the ring s_sentLines first and then out through the installed connection; the
 * server can later name a slot, and OnForwardSentLine passes that copy on. Shown text goes through
 * the optional name resolver and CommCliBroadcast to the watch and the frames. Connection,
 * resolver, watch and fake are file-wide pointers set from outside, and a fake's member takes over
 * its call before the rest runs.
 */
#include "game/comm/commcli.h"

#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/comm/commmsgs.h"
#include "net/cli/gclogin.h"
#include "net/msg/msgchannel.h"

#include <iterator>
#include <memory>

namespace {

const CommCliFake* s_fake = nullptr;
CommCliNameResolver s_resolver = nullptr;
CommCliBroadcastWatch s_watch = nullptr;
MsgConn* s_conn = nullptr;
CommMsgSendFunc s_connSend = nullptr;

// The lines the player sent, newest at the slot before s_nextSlot.
std::unique_ptr<char16_t[]> s_sentLines[COMM_SENT_LINES];
uint32_t s_nextSlot = 0;

// CommCliSendText bounds its copy by the constant, so the array has to have that very size.
static_assert(std::size(CommSendChatText{}.text) == COMM_SEND_TEXT_UNITS);

struct CodeString {
    uint32_t code;
    uint32_t stringId;
};
constexpr CodeString CODE_STRINGS[] = {
    {2, 1646},   {23, 501},   {28, 715},   {31, 1275},  {36, 499},   {37, 500},   {44, 1268},  {52, 1922},
    {53, 1920},  {54, 1921},  {55, 1918},  {65, 1924},  {91, 502},   {117, 1919}, {118, 1646}, {123, 1294},
    {231, 83574},
};

std::unique_ptr<char16_t[]> Copy(const char16_t* text) {
    const uint32_t units = StrLen(text) + 1;
    auto copy = std::make_unique<char16_t[]>(units);
    StrCopy(copy.get(), text, units);
    return copy;
}

// Message 265: the game server has a kept line handed on to the login
// server. The line itself is never logged.
int OnForwardSentLine(const void* record, void*) {
    const CommRecvForwardSentLine msg = CommRecvForwardSentLineDecode(record);
    // The slot comes from the server, so it is checked against the ring before use; a slot never
    // filled or since cleared is null and is skipped.
    if (msg.slot < COMM_SENT_LINES && s_sentLines[msg.slot])
        GcSendClientText(s_sentLines[msg.slot].get());
    return 1;
}

}  // namespace

void CommCliDisplayText(uint32_t channel, const char16_t* codedText) {
    if (s_fake && s_fake->displayText) {
        s_fake->displayText(channel, codedText);
        return;
    }
    ASSERT_MSG(codedText && TextValidateCoded(codedText), "TextValidateCoded(codedText)");
    const char16_t* shown = s_resolver
                                ? TextResolveIds(codedText, TEXT_PARAM_ID_FIRST, TEXT_PARAM_ID_LAST, s_resolver)
                                : codedText;
    UiMsgChatMessage msg{channel, shown};
    CommCliBroadcast(UI_MSG_CHAT_MESSAGE, &msg);
}

std::u16string CommCliLiteral(const char16_t* text) {
    std::u16string out;
    // Null text gives an empty string. Units below STRING_CHAR_FIRST are replaced one for one, so
    // the length stays the same.
    for (; text && *text; ++text)
        out += *text < STRING_CHAR_FIRST ? u'\uFFFD' : *text;
    return out;
}

void CommCliSendText(const char16_t* text, uint32_t agentId) {
    if (s_fake && s_fake->sendText) {
        s_fake->sendText(text, agentId);
        return;
    }
    ASSERT_MSG(text, "text");
    // Kept whole, and even without a connection; only the message's copy is cut. After slot 15 the
    // next line takes slot 0, and the assignment frees the copy that was there.
    s_sentLines[s_nextSlot] = Copy(text);
    s_nextSlot = (s_nextSlot + 1) % COMM_SENT_LINES;
    CommSendChatText msg{};
    msg.agent = agentId;
    StrCopy(msg.text, text, COMM_SEND_TEXT_UNITS);
    if (s_conn && s_connSend)
        s_connSend(s_conn, sizeof msg, &msg);
}

uint32_t CommCliCodeGetStringId(uint32_t code) {
    for (const CodeString& entry : CODE_STRINGS)
        if (entry.code == code)
            return entry.stringId;
    return 0;
}

void CommCliClearSentLines() {
    for (auto& line : s_sentLines)
        line.reset();
}

void CommCliGameDisconnected() {
    if (s_fake && s_fake->onGameLeft) {
        s_fake->onGameLeft();
        return;
    }
    // CommCliClearSentLines leaves the slot counter where it is, so leaving the game has to reset
    // it as well.
    s_nextSlot = 0;
    CommCliClearSentLines();
}

void CommCliSetNameResolver(CommCliNameResolver resolver) { s_resolver = resolver; }

void CommMsgRegister() {
    MsgChannelRegisterModule(COMM_MSG_CHANNEL, CommMsgSendTable(), CommMsgRecvTable(), CommMsgHandler);
}

void CommCliSetMsgConn(MsgConn* conn, CommMsgSendFunc send) {
    s_conn = send ? conn : nullptr;
    s_connSend = send;
}

MsgHandler CommMsgHandler(uint32_t id) { return id == COMM_SMSG_FORWARD_SENT_LINE ? OnForwardSentLine : nullptr; }

void CommCliBroadcast(uint32_t msgId, void* msg) {
    // The watch sees the record first, and the broadcast still goes out after it.
    if (s_watch)
        s_watch(msgId, msg);
    FrameBroadcastMsg(msgId, msg, nullptr);
}

void CommCliSetBroadcastWatch(CommCliBroadcastWatch watch) { s_watch = watch; }

void CommCliSetFake(const CommCliFake* fake) { s_fake = fake; }
