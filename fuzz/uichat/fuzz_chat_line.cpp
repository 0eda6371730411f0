// The chat line's rules on anything typed: any tab, whisper name, observer,
// game-master and target bits through the composition, both command word
// tables and the live check. Enter never sends an empty line or one longer
// than the server takes, a command the client runs itself is never sent,
// and the check's marks stay inside the message.
//
// Input: a tab byte, a bits byte (1 game master, 2 manual target, 4 the
// name comes from the text), a name length byte, then the text
// (fuzz_text.h): the name's units first when bit 4 is set, then the
// message.
#include "fuzz_text.h"
#include "ui/game/chat/gmchatline.h"

#include <string>
#include <vector>

namespace {

bool IsWhite(char16_t c) { return c == u' ' || (c >= 9 && c <= 13); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const uint32_t tab = data[0] % GM_CHAT_TABS;
    const bool gameMaster = data[1] & 1;
    const bool manualTarget = data[1] & 2;
    const std::u16string text = FuzzText(data + 3, size - 3);
    std::u16string name;
    std::u16string message = text;
    if (data[1] & 4) {
        const size_t nameUnits = std::min<size_t>(data[2], text.size());
        name = text.substr(0, nameUnits);
        message = text.substr(nameUnits);
    }

    GmChatLineDecision decision{};
    GmChatDecide({tab, message.c_str(), name.c_str(), gameMaster, manualTarget}, &decision);
    std::vector<std::u16string> sent;
    size_t lineLength = 0;
    while (lineLength <= GM_CHAT_LINE_MAX && decision.line[lineLength])
        ++lineLength;
    FUZZ_CHECK(lineLength <= GM_CHAT_LINE_MAX);
    switch (decision.action) {
    case GM_CHAT_ACTION_NOTHING:
        break;
    case GM_CHAT_ACTION_SEND: {
        sent.push_back(decision.line);
        FUZZ_CHECK(!message.empty());
        const char16_t* rest = decision.line + 1;
        while (IsWhite(*rest))
            ++rest;
        FUZZ_CHECK(*rest);
        FUZZ_CHECK(!decision.withTarget || (manualTarget && message[0] == u'/'));
        break;
    }
    default:
        // A command the client runs: it starts with a slash, and its
        // argument lies inside the message.
        FUZZ_CHECK(message[0] == u'/');
        FUZZ_CHECK(decision.argument >= message.c_str() && decision.argument <= message.c_str() + message.size());
        if (decision.action >= GM_CHAT_ACTION_EXAMINE_TARGET && decision.action <= GM_CHAT_ACTION_CHAT_DUMP)
            FUZZ_CHECK(gameMaster);
        if (decision.action == GM_CHAT_ACTION_REPORT)
            FUZZ_CHECK(tab == GM_CHAT_TAB_WHISPER && !name.empty());
        break;
    }
    FUZZ_CHECK(decision.action == GM_CHAT_ACTION_SEND ? sent.size() == 1 : sent.empty());

    for (GmChatWordTable table : {GM_CHAT_TABLE_SLASH, GM_CHAT_TABLE_DEV}) {
        const GmChatCommand command = GmChatParseCommand(message.c_str(), table);
        FUZZ_CHECK(command.word <= GM_CHAT_WORD_NONE);
        if (command.word != GM_CHAT_WORD_NONE)
            FUZZ_CHECK(command.argument >= message.c_str() && command.argument <= message.c_str() + message.size());
    }

    uint32_t marks[GM_CHAT_LINE_MAX];
    uint32_t markCount = 0;
    const uint32_t flags = GmChatCheckText(message.c_str(), int(data[0] >> 3) - 4, data[2] & 1, marks, &markCount);
    FUZZ_CHECK(markCount <= GM_CHAT_LINE_MAX && markCount <= message.size());
    FUZZ_CHECK(!(flags & ~0x0Bu));
    for (uint32_t i = 0; i < markCount; ++i)
        FUZZ_CHECK(marks[i] <= 1);
    return 0;
}
