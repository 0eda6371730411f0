// The handlers of the account name, chat relay, assembled text and list,
// vendor and other notice messages. Texts end inside their fields; floats
// that travel as their bits are finite.
#include "engine/agent/agent.h"
#include "game/char/charmsg_internal.h"
#include "game/char/charmsgs.h"
#include "game/char/charworldmsg.h"
#include "game/char/charworldcli.h"
#include "net/msg/msgcheck.h"

#include <iterator>

using namespace CharWorldUi;

namespace {

// Turns an empty text into a null pointer for calls that take "no text" that way. It looks only at
// the first character and returns the same pointer, so the result lives no longer than the decoded
// record it points into. Handlers that pass m.text directly hand on an empty text as an empty
// string instead.
const char16_t* Text(const char16_t* text) { return text[0] ? text : nullptr; }

int OnAcctNameSet(const void* record, void*) {
    const auto m = CharRecvAcctNameSetDecode(record);
    // The check needs the array itself, since CharMsgTextOk takes the field's length from its
    // type. It comes before the call because the client function receives a bare pointer and can
    // no longer see where the field ends.
    SERVER_CHECK(m.id, CharMsgTextOk(m.text));
    // Packs the six separate fields into one array, in message order. OnAcctNameValues builds the
    // same array, so the two must keep the same order.
    const uint32_t values[6] = {m.value, m.value2, m.value3, m.value4, m.value5, m.value6};
    CharCliAcctNameSet(m.text, values);
    return 1;
}

int OnAcctNameRename(const void* record, void*) {
    const auto m = CharRecvAcctNameRenameDecode(record);
    SERVER_CHECK(m.id, CharMsgTextOk(m.text));
    CharCliAcctNameRename(m.text);
    return 1;
}

int OnAcctNameValues(const void* record, void*) {
    const auto m = CharRecvAcctNameValuesDecode(record);
    const uint32_t values[6] = {m.value, m.value2, m.value3, m.value4, m.value5, m.value6};
    CharCliAcctNameSetValues(values);
    return 1;
}

int OnAcctNameNotice(const void* record, void*) {
    const auto m = CharRecvAcctNameNoticeDecode(record);
    SERVER_CHECK(m.id, CharMsgTextOk(m.text));
    CharCliAcctNameNotice(m.text);
    return 1;
}

int OnTwoTextNotice(const void* record, void*) {
    const auto m = CharRecvTwoTextNoticeDecode(record);
    // Both texts are tested before either is passed on, so a bad second text cannot leave the
    // notice half handled.
    SERVER_CHECK(m.id, CharMsgTextOk(m.text) && CharMsgTextOk(m.text2));
    CharCliTwoTextNotice(m.text, m.text2, m.value, m.value2);
    return 1;
}

int OnCameraShake(const void* record, void*) {
    const auto m = CharRecvCameraShakeDecode(record);
    // The two floats arrive as integer bits, so they are tested through CharMsgFinite and
    // converted only afterwards. For example, 0x3F800000 becomes 1.0 and passes, while 0x7F800000
    // is an infinity and fails.
    SERVER_CHECK(m.id, CharMsgFinite(m.value) && CharMsgFinite(m.value2));
    CharCliCameraShake(CharMsgFloat(m.value), CharMsgFloat(m.value2));
    return 1;
}

int OnCameraShakeAtAgent(const void* record, void*) {
    const auto m = CharRecvCameraShakeAtAgentDecode(record);
    // Agent 0 is refused here, as the shake has to be placed at an actual agent. OnChatSayAgent,
    // OnNoticeTextShow and OnVendorSource test only the upper limit and so let 0 through.
    SERVER_CHECK(m.id, CharMsgFinite(m.value) && CharMsgFinite(m.value2) && m.agent && m.agent < AGENT_ID_LIMIT);
    CharCliCameraShakeAtAgent(CharMsgFloat(m.value), CharMsgFloat(m.value2), m.agent);
    return 1;
}

int OnCameraShakeAtPoint(const void* record, void*) {
    const auto m = CharRecvCameraShakeAtPointDecode(record);
    // Two encodings meet in this message: the first two values are float bits and need converting,
    // while the point is already stored as floats and is tested directly. The last value stays an
    // integer and is passed on as it came.
    SERVER_CHECK(m.id, CharMsgFinite(m.value) && CharMsgFinite(m.value2) && std::isfinite(m.point[0]) &&
                           std::isfinite(m.point[1]));
    CharCliCameraShakeAtPoint(CharMsgFloat(m.value), CharMsgFloat(m.value2), m.point, m.value3);
    return 1;
}

int OnChatAppend(const void* record, void*) {
    const auto m = CharRecvChatAppendDecode(record);
    SERVER_CHECK(m.id, CharMsgTextOk(m.text));
    CharCliChatAppend(m.text);
    return 1;
}

int OnChatSay(const void* record, void*) {
    const auto m = CharRecvChatSayDecode(record);
    CharCliChatSay(m.value, m.value2);
    return 1;
}

int OnChatSayAgent(const void* record, void*) {
    const auto m = CharRecvChatSayAgentDecode(record);
    // Only the upper limit is tested, so agent 0 is accepted. An empty text is also accepted and
    // reaches the client call as null.
    SERVER_CHECK(m.id, CharMsgTextOk(m.text) && m.agent < AGENT_ID_LIMIT);
    CharCliChatSayAgent(m.agent, Text(m.text), m.value);
    return 1;
}

int OnChatSayNamed(const void* record, void*) {
    const auto m = CharRecvChatSayNamedDecode(record);
    SERVER_CHECK(m.id, CharMsgTextOk(m.text) && CharMsgTextOk(m.text2));
    // The two texts are treated differently: the first is passed as it stands, even when empty,
    // while an empty second one becomes null.
    CharCliChatSayNamed(m.text, Text(m.text2), m.value);
    return 1;
}

int OnChatSayPlayer(const void* record, void*) {
    const auto m = CharRecvChatSayPlayerDecode(record);
    CharCliChatSayPlayer(m.value, m.value2);
    return 1;
}

int OnPreloadFile(const void* record, void*) {
    CharCliPreloadFile(CharRecvPreloadFileDecode(record).value);
    return 1;
}

int OnScaledNotice(const void* record, void*) {
    const auto m = CharRecvScaledNoticeDecode(record);
    CharCliScaledNotice(m.value, m.value2);
    return 1;
}

int OnUnlockNotice(const void* record, void*) {
    const auto m = CharRecvUnlockNoticeDecode(record);
    // The count comes from the message and bounds both the loop and the number handed on, so it
    // must be checked against the array first. A count equal to the array's size is still valid.
    SERVER_CHECK(m.id, m.entriesCount <= std::size(m.entries));
    // Sized for the fullest message, so no allocation is needed. Only the first entriesCount
    // elements are filled, and the receiver must read no further than that count.
    CharCliUnlockEntry entries[std::size(m.entries)];
    // Copies field by field from the message's entry type to the client's, keeping the five values
    // in order. With a count of 0 nothing is copied and the notice still goes out with its value.
    for (uint32_t k = 0; k < m.entriesCount; ++k)
        entries[k] = {{m.entries[k].value0, m.entries[k].value1, m.entries[k].value2, m.entries[k].value3,
                       m.entries[k].value4}};
    CharCliUnlockNotice(m.value, m.entriesCount, entries);
    return 1;
}

int OnHint(const void* record, void*) {
    const auto m = CharRecvHintDecode(record);
    SERVER_CHECK(m.id, CharMsgTextOk(m.text));
    // A hint without text is valid: the text goes in as null and the other values are passed
    // unchanged.
    CharCliHint(m.value, Text(m.text), m.value2, m.value3, m.value4);
    return 1;
}

int OnHintClear(const void* record, void*) {
    CharCliHintClear(CharRecvHintClearDecode(record).value);
    return 1;
}

// The server's value of an event the client shows nothing of.
int OnEventValue(const void*, void*) { return 1; }

int OnAgentDialogue(const void* record, void*) {
    const auto m = CharRecvAgentDialogueDecode(record);
    SERVER_CHECK(m.id, CharMsgTextOk(m.text));
    CharCliAgentDialogue(m.value, Text(m.text), m.value2, m.value3);
    return 1;
}

// Passes one piece of text on without an agent. The agent comes separately, in the message handled
// by OnNoticeTextShow.
int OnNoticeTextAppend(const void* record, void*) {
    const auto m = CharRecvNoticeTextAppendDecode(record);
    SERVER_CHECK(m.id, CharMsgTextOk(m.text));
    CharCliNoticeTextAppend(m.text);
    return 1;
}

int OnNoticeTextShow(const void* record, void*) {
    const auto m = CharRecvNoticeTextShowDecode(record);
    SERVER_CHECK(m.id, m.agent < AGENT_ID_LIMIT);
    CharCliNoticeTextShow(m.agent);
    return 1;
}

int OnSkillBitNotice(const void* record, void*) {
    const auto m = CharRecvSkillBitNoticeDecode(record);
    CharCliSkillBitNotice(m.agent, m.value);
    return 1;
}

int OnGameNotice(const void* record, void*) {
    const auto m = CharRecvGameNoticeDecode(record);
    CharCliGameNotice(m.agent, m.value, m.value2);
    return 1;
}

// One body for the append messages whose target list is fixed by the message id. TRecord gives the
// record's layout and so the capacity of its list; Which is the number of the list to append to.
// In the table below two messages feed list 0 and two feed list 1, with a record type for each.
template <class TRecord, uint32_t Which>
int OnIntAppend(const void* record, void*) {
    TRecord m;
    // Copies the raw record in place of calling a named decoder, which lets one template serve
    // several record types. TRecord must therefore match the record's layout exactly and be plain
    // data, and the record must hold at least sizeof m bytes.
    std::memcpy(&m, record, sizeof m);
    // The capacity is that of this TRecord's own list, so each instantiation gets its own limit.
    SERVER_CHECK(m.id, m.listCount <= std::size(m.list));
    CharCliAccumIntAppendTo(Which, m.listCount, m.list);
    return 1;
}

// Differs from OnIntAppend in that the number of the target list travels in the message itself, as
// its first value.
int OnIntAppendTo(const void* record, void*) {
    const auto m = CharRecvIntListAppendToDecode(record);
    SERVER_CHECK(m.id, m.listCount <= std::size(m.list));
    CharCliAccumIntAppendTo(m.value, m.listCount, m.list);
    return 1;
}

int OnIntNoticeA(const void* record, void*) {
    CharCliIntListNoticeA(CharRecvIntListNoticeADecode(record).value);
    return 1;
}
int OnIntNoticeB(const void* record, void*) {
    CharCliIntListNoticeB(CharRecvIntListNoticeBDecode(record).value);
    return 1;
}
// The message has nothing to read, so its arrival alone is the signal and the record is ignored.
// OnIntDone, OnPromotionWarning and OnTextListClear work the same way.
int OnIntNoticeC(const void*, void*) {
    CharCliIntListNoticeC();
    return 1;
}
int OnIntNoticeD(const void* record, void*) {
    CharCliIntListNoticeD(CharRecvIntListNoticeDDecode(record).value);
    return 1;
}
int OnIntDone(const void*, void*) {
    CharCliIntListEnd();
    return 1;
}

int OnPrefsData(const void* record, void*) {
    const auto m = CharRecvPrefsDataDecode(record);
    // The loader is given a count and a pointer, so the count has to fit the record's list before
    // the call. A count of 0 passes and loads an empty list.
    SERVER_CHECK(m.id, m.listCount <= std::size(m.list));
    CharCliPrefsLoad(m.listCount, m.list);
    return 1;
}

int OnPromotionWarning(const void*, void*) {
    CharCliPromotionWarning();
    return 1;
}

int OnTextListAdd(const void* record, void*) {
    const auto m = CharRecvTextListAddDecode(record);
    SERVER_CHECK(m.id, CharMsgTextOk(m.text));
    CharCliTextListAdd(m.text, m.value);
    return 1;
}

int OnTextListClear(const void*, void*) {
    CharCliTextListClear();
    return 1;
}

int OnFiveWordNotice(const void* record, void*) {
    const auto m = CharRecvFiveWordNoticeDecode(record);
    SERVER_CHECK(m.id, CharMsgTextOk(m.text) && CharMsgTextOk(m.text2));
    // Either text may be missing independently of the other, and each empty one becomes null. The
    // three values come first in the call, although both texts are checked before them.
    CharCliFiveWordNotice(m.value, m.value2, m.value3, Text(m.text), Text(m.text2));
    return 1;
}

int OnVendorNotice(const void* record, void*) {
    const auto m = CharRecvVendorNoticeDecode(record);
    CharCliVendorNotice(m.value, m.value2);
    return 1;
}

int OnVendorSource(const void* record, void*) {
    const auto m = CharRecvVendorSourceDecode(record);
    // Agent 0 passes this test and is handed on as the source.
    SERVER_CHECK(m.id, m.agent < AGENT_ID_LIMIT);
    CharCliVendorSetSource(m.agent);
    return 1;
}

int OnVendorQuote(const void* record, void*) {
    const auto m = CharRecvVendorQuoteDecode(record);
    SERVER_CHECK(m.id, CharMsgTextOk(m.text));
    CharCliVendorQuote(m.value, Text(m.text));
    return 1;
}

int OnVendorNotice3(const void* record, void*) {
    const auto m = CharRecvVendorNotice3Decode(record);
    SERVER_CHECK(m.id, m.listCount <= std::size(m.list));
    // The one list length fills both count arguments, so the receiver sees equal counts and a
    // single list.
    CharCliVendorNotice3(m.value, m.value2, m.listCount, m.listCount, m.list);
    return 1;
}

int OnVendorNotice2(const void* record, void*) {
    const auto m = CharRecvVendorNotice2Decode(record);
    CharCliVendorNotice2(m.value, m.value2, m.value3);
    return 1;
}

int OnVendorNotice1(const void* record, void*) {
    const auto m = CharRecvVendorNotice1Decode(record);
    CharCliVendorNotice1(m.value, m.value2);
    return 1;
}

int OnVendorItems(const void* record, void*) {
    const auto m = CharRecvVendorItemsDecode(record);
    // Only the second value holds float bits; the first is a plain integer and needs no test.
    SERVER_CHECK(m.id, CharMsgFinite(m.value2));
    CharCliVendorItems(m.value, CharMsgFloat(m.value2));
    return 1;
}

int OnVendorTransactionList(const void* record, void*) {
    CharCliVendorTransactionList(CharRecvVendorTransactionListDecode(record).value);
    return 1;
}

int OnVendorNoticeKinds(const void* record, void*) {
    const auto m = CharRecvVendorNoticeKindsDecode(record);
    CharCliVendorNoticeKinds(m.value, m.value2, m.value3, m.value4);
    return 1;
}

// Forwards a message made only of words as an interface notice, without a decoder. Msg is the
// notice to send, Count the number of words after the message id, and First an optional word to
// put in front of them. With First left at 0 only the message's own words are sent, so 0 itself
// cannot be used as a leading word.
template <class TRecord, uint32_t Msg, uint32_t Count, uint32_t First = 0>
int OnWords(const void* record, void*) {
    // One word more than Count, because the record starts with its message id. The size must match
    // the record: a Count that is too large would read past its end.
    uint32_t words[1 + Count];
    std::memcpy(words, record, sizeof words);
    // Overwrites the message id, which the notice does not carry, so the leading word can use its
    // place without moving the others.
    words[0] = First;
    // For Count 2 and First 15, a record {id, a, b} becomes {15, a, b} and three words are sent.
    // For Count 2 and First 0, sending starts at the second element and only {a, b} goes out. The
    // array is local, so the receiver may use the words only during the call.
    if (First)
        CharCliWordsNotice(Msg, Count + 1, words);
    else
        CharCliWordsNotice(Msg, Count, words + 1);
    return 1;
}

int OnTextNotice(const void* record, void*) {
    const auto m = CharRecvTextNoticeDecode(record);
    SERVER_CHECK(m.id, CharMsgTextOk(m.text));
    CharCliTextNotice(m.text, m.value);
    return 1;
}

// Pairs each message id with its handler. For the template handlers the row also settles the
// behaviour: the record type, the list number or notice, and the word count must all agree with
// the message named beside them. The compiler cannot notice a wrong list number or a wrong word
// count.
const CharMsgHandlerRow s_rows[] = {
    {CHAR_SMSG_ACCT_NAME_SET, OnAcctNameSet},
    {CHAR_SMSG_ACCT_NAME_RENAME, OnAcctNameRename},
    {CHAR_SMSG_ACCT_NAME_VALUES, OnAcctNameValues},
    {CHAR_SMSG_ACCT_NAME_NOTICE, OnAcctNameNotice},
    {CHAR_SMSG_TWO_TEXT_NOTICE, OnTwoTextNotice},
    {CHAR_SMSG_CAMERA_SHAKE, OnCameraShake},
    {CHAR_SMSG_CAMERA_SHAKE_AT_AGENT, OnCameraShakeAtAgent},
    {CHAR_SMSG_CAMERA_SHAKE_AT_POINT, OnCameraShakeAtPoint},
    {CHAR_SMSG_CHAT_APPEND, OnChatAppend},
    {CHAR_SMSG_CHAT_SAY, OnChatSay},
    {CHAR_SMSG_CHAT_SAY_AGENT, OnChatSayAgent},
    {CHAR_SMSG_CHAT_SAY_NAMED, OnChatSayNamed},
    {CHAR_SMSG_CHAT_SAY_PLAYER, OnChatSayPlayer},
    {CHAR_SMSG_PRELOAD_FILE, OnPreloadFile},
    {CHAR_SMSG_SCALED_NOTICE, OnScaledNotice},
    {CHAR_SMSG_UNLOCK_NOTICE, OnUnlockNotice},
    {CHAR_SMSG_HINT, OnHint},
    {CHAR_SMSG_HINT_CLEAR, OnHintClear},
    {CHAR_SMSG_EVENT_VALUE, OnEventValue},
    {CHAR_SMSG_AGENT_DIALOGUE, OnAgentDialogue},
    {CHAR_SMSG_NOTICE_TEXT_APPEND, OnNoticeTextAppend},
    {CHAR_SMSG_NOTICE_TEXT_SHOW, OnNoticeTextShow},
    {CHAR_SMSG_SKILL_BIT_NOTICE, OnSkillBitNotice},
    {CHAR_SMSG_GAME_NOTICE, OnGameNotice},
    {CHAR_SMSG_INT_LIST_APPEND, OnIntAppend<CharRecvIntListAppend, 0>},
    {CHAR_SMSG_INT_LIST_NOTICE_A, OnIntNoticeA},
    {CHAR_SMSG_INT_LIST_NOTICE_B, OnIntNoticeB},
    {CHAR_SMSG_PREFS_DATA, OnPrefsData},
    {CHAR_SMSG_PROMOTION_WARNING, OnPromotionWarning},
    {CHAR_SMSG_TEXT_LIST_ADD, OnTextListAdd},
    {CHAR_SMSG_TEXT_LIST_CLEAR, OnTextListClear},
    {CHAR_SMSG_FIVE_WORD_NOTICE, OnFiveWordNotice},
    {CHAR_SMSG_VENDOR_NOTICE, OnVendorNotice},
    {CHAR_SMSG_VENDOR_SOURCE, OnVendorSource},
    {CHAR_SMSG_VENDOR_QUOTE, OnVendorQuote},
    {CHAR_SMSG_VENDOR_RESULT, OnWords<CharRecvVendorResult, UI_MSG_VENDOR_RESULT, 2>},
    {CHAR_SMSG_VENDOR_NOTICE_3, OnVendorNotice3},
    {CHAR_SMSG_VENDOR_NOTICE_2, OnVendorNotice2},
    {CHAR_SMSG_VENDOR_NOTICE_1, OnVendorNotice1},
    {CHAR_SMSG_VENDOR_ITEMS, OnVendorItems},
    {CHAR_SMSG_VENDOR_TRANSACTION_LIST, OnVendorTransactionList},
    {CHAR_SMSG_VENDOR_DONE, OnWords<CharRecvVendorDone, UI_MSG_VENDOR_DONE, 1>},
    {CHAR_SMSG_VENDOR_NOTICE_KINDS, OnVendorNoticeKinds},
    {CHAR_SMSG_VENDOR_NOTICE_15, OnWords<CharRecvVendorNotice15, UI_MSG_VENDOR_NOTICE_15, 2, 15>},
    {CHAR_SMSG_INT_LIST_NOTICE_C, OnIntNoticeC},
    {CHAR_SMSG_INT_LIST_DONE, OnIntDone},
    {CHAR_SMSG_INT_LIST_APPEND_8, OnIntAppend<CharRecvIntListAppend8, 0>},
    {CHAR_SMSG_INT_LIST_APPEND_2, OnIntAppend<CharRecvIntListAppend2, 1>},
    {CHAR_SMSG_INT_LIST_APPEND_TO, OnIntAppendTo},
    {CHAR_SMSG_INT_LIST_NOTICE_D, OnIntNoticeD},
    {CHAR_SMSG_TRADE_NOTICE, OnWords<CharRecvTradeNotice, UI_MSG_TRADE_NOTICE, 2>},
    {CHAR_SMSG_INT_LIST_APPEND_2_16, OnIntAppend<CharRecvIntListAppend216, 1>},
    {CHAR_SMSG_TEXT_NOTICE, OnTextNotice},
};

}  // namespace

// Hands out a pointer into the static table with its length, in the form the other parts use. Each
// file can call its table s_rows because the unnamed namespace keeps it private.
CharMsgHandlerRows CharMsgNoticeHandlers() { return {s_rows, uint32_t(std::size(s_rows))}; }
