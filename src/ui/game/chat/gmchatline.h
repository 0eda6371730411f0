// The chat line's rules without any window: the tabs and their channels,
// the designators, the composition of the line that goes to the server,
// the command words the client handles itself, the live check of typed text
// and the colour tables of the chat. The chat window runs on them; so does
// the fuzz target.
#pragma once

#include <cstdint>

// A composed line: designator, whisper name, comma and message.
constexpr uint32_t GM_CHAT_LINE_MAX = 122;
// The message edit alone (its designator takes the 122nd unit).
constexpr uint32_t GM_CHAT_MESSAGE_MAX = 121;
// Text taken from another window: the message and it stay within this.
constexpr uint32_t GM_CHAT_INSERT_MAX = 120;
constexpr uint32_t GM_CHAT_NAME_MAX = 20;

constexpr uint32_t GM_CHAT_TABS = 6;
constexpr uint32_t GM_CHAT_TAB_NONE = 6;
constexpr uint32_t GM_CHAT_TAB_WHISPER = 5;

// The tab's channel (comm type); COMM_TYPES for any other tab.
uint32_t GmChatTabGetCommType(uint32_t tab);
// Channels whose text the region's script rules hold to.
bool GmChatIsPublicCommType(uint32_t commType);
// The designator the server reads at the start of a line of the channel;
// 0 for a channel without one.
char16_t GmChatCommDesignator(uint32_t commType);
// The typed text's colour on a tab (ARGB).
uint32_t GmChatTabTextColor(uint32_t tab);
// The label of a tab's page (a string id).
uint32_t GmChatTabLabel(uint32_t tab, bool observer);
// Key code -> tab (the quote key and the digits 1 to 5), GM_CHAT_TAB_NONE
// for any other key.
uint32_t GmChatKeyGetTab(uint32_t key);
// Whether a typed message starts with a designator of its own (or "/").
bool GmChatStartsWithDesignator(const char16_t* message);

// The line as it goes to the server, into line (GM_CHAT_LINE_MAX + 1 units):
// the message as typed when it brings its own designator, else the tab's
// designator, on the whisper tab the name and a comma, then the message.
// Never longer than GM_CHAT_LINE_MAX; a pair of surrogates cut at the end is
// left out whole.
void GmChatComposeLine(uint32_t tab, const char16_t* message, const char16_t* whisperName, char16_t* line);

// Copies at most maxUnits units of text and a terminator into dst
// (maxUnits + 1 units); a pair cut in half loses its lead. Returns the
// count copied.
uint32_t GmChatCopyBounded(char16_t* dst, const char16_t* text, uint32_t maxUnits);

// The command words: "/" then a word up to a blank, looked up without
// regard to the case of ASCII letters.
enum GmChatWord : uint32_t {
    GM_CHAT_WORD_WIKI = 0,
    GM_CHAT_WORD_REPORT = 1,
    GM_CHAT_WORD_HELP = 2,
    GM_CHAT_WORD_DEV_EXAMINE = 1,
    GM_CHAT_WORD_DEV_TOGGLE_EXAMINE = 2,
    GM_CHAT_WORD_DEV_CHAT_DUMP = 4,
    GM_CHAT_WORD_NONE = 5,
};
enum GmChatWordTable : uint32_t {
    GM_CHAT_TABLE_SLASH,
    GM_CHAT_TABLE_DEV,
};
struct GmChatCommand {
    uint32_t word;              // GmChatWord of the table, GM_CHAT_WORD_NONE when none
    const char16_t* argument;   // inside the message: after the word and its blanks
};
// GM_CHAT_WORD_NONE when the message does not start with "/".
GmChatCommand GmChatParseCommand(const char16_t* message, GmChatWordTable table);

// What Enter does with a typed message.
enum GmChatAction : uint32_t {
    GM_CHAT_ACTION_NOTHING,        // empty: nothing sent, nothing kept
    GM_CHAT_ACTION_SEND,           // the line goes to the server
    GM_CHAT_ACTION_EXAMINE_TARGET,
    GM_CHAT_ACTION_TOGGLE_EXAMINE,
    GM_CHAT_ACTION_CHAT_DUMP,
    GM_CHAT_ACTION_WIKI,           // the wiki's start page
    GM_CHAT_ACTION_WIKI_SEARCH,    // the wiki's search for the argument
    GM_CHAT_ACTION_HELP,
    GM_CHAT_ACTION_REPORT,         // the vote window for the whisper name
};
struct GmChatLineInput {
    uint32_t tab;
    const char16_t* message;
    const char16_t* whisperName;
    bool gameMaster;
    bool manualTarget;
};
struct GmChatLineDecision {
    GmChatAction action;
    char16_t line[GM_CHAT_LINE_MAX + 1];   // the composed line
    const char16_t* argument;              // of a command, inside the message
    bool withTarget;                       // SEND: a slash line with a manual target goes with it
};
void GmChatDecide(const GmChatLineInput& input, GmChatLineDecision* out);

// The live check: the message against the chat-text rules (region,
// whether every script is allowed). marks gets one word per unit of the
// message (at most GM_CHAT_LINE_MAX): 1 where the rules changed the unit or
// cut it off, 0 elsewhere; *markCount is 0 when nothing is marked. Returns
// the rules' failure flags.
uint32_t GmChatCheckText(const char16_t* message, int region, bool allScripts, uint32_t* marks, uint32_t* markCount);
// The tip that explains the failure flags; TEXT_STRING_NONE for none.
uint32_t GmChatTipForFailure(uint32_t failureFlags);

// Colours of the chat log's lines by channel (ARGB), and the gap under a
// line by text language.
uint32_t GmChatGetCommTextColor(uint32_t commType);
uint32_t GmChatGetCommNameColor(uint32_t commType);
float GmChatGetLineSpacing(uint32_t language);
