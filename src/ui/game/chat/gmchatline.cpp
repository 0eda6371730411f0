/*
 * Turns what is typed in the chat into a line to send or a local action, and supplies the tabs'
 * types, labels and colours. GmChatDecide is the centre: it composes the outgoing line from the
 * tab and message, then parses the message for slash words, and falls back to sending when no word
 * claims it. GmChatCheckText and GmChatTipForFailure work separately, marking rejected characters
 * and choosing the tip that explains them. The functions keep no state between calls; they read
 * constant tables and write to buffers the caller owns.
 */
#include "ui/game/chat/gmchatline.h"

#include "core/error/error.h"
#include "engine/text/text.h"
#include "game/chat/chatlog.h"
#include "net/gamelib/gamelib.h"

#include <algorithm>

namespace {

struct TabRow {
    uint32_t commType;
    uint32_t textColor;
};
// Indexed by tab number, which is not the communication type: tab 1 is type 0 and tab 2 is type 9.
constexpr TabRow s_tabs[GM_CHAT_TABS] = {
    {3, 0xFFFFFFFF}, {0, 0xFFFFC060}, {9, 0xFF00FF60}, {11, 0xFF80C0FF}, {12, 0xFFFFC0C4}, {14, 0xFFE0E0E0},
};

struct ColorRow {
    uint32_t text;
    uint32_t name;
};
// Indexed by communication type. Raising COMM_TYPES without adding a row still compiles, but the
// new type gets zero for both colours.
constexpr ColorRow s_colors[COMM_TYPES] = {
    {0xFFE0E0E0, 0xFFFFC060}, {0xFFE0E0E0, 0xFF60A0FF}, {0xFFC0D0FF, 0xFFC0D0FF}, {0xFFFFFFFF, 0xFFFFFF80},
    {0xFFB0B0B0, 0xFFCCCCCC}, {0xFF50FFDF, 0xFF50FFDF}, {0xFFFFFFFF, 0xFFFFFFFF}, {0xFFCCCCCC, 0xFFCCCCCC},
    {0xFF50FFDF, 0xFFCCCCCC}, {0xFFE0E0E0, 0xFF00FF60}, {0xFF80FF80, 0xFF80FF80}, {0xFFE0E0E0, 0xFF80C0FF},
    {0xFFFFC4C0, 0xFFFFC0C4}, {0xFFFF9020, 0xFFFF9020}, {0xFFE0E0E0, 0xFF80C0FF},
};
constexpr uint32_t OTHER_COLOR = 0xFFCCCCCC;

struct WordRow {
    const char16_t* word;
    uint32_t id;
};
// The help word in the languages the game is played in.
constexpr WordRow s_slashWords[] = {
    {u"wiki", GM_CHAT_WORD_WIKI},
    {u"report", GM_CHAT_WORD_REPORT},
    {u"help", GM_CHAT_WORD_HELP},
    {u"\uB3C4\uC6C0", GM_CHAT_WORD_HELP},
    {u"\uB3C4\uC6C0\uC918", GM_CHAT_WORD_HELP},
    {u"aide", GM_CHAT_WORD_HELP},
    {u"hilfe", GM_CHAT_WORD_HELP},
    {u"aiuto", GM_CHAT_WORD_HELP},
    {u"ayuda", GM_CHAT_WORD_HELP},
    {u"\u5E6B\u52A9", GM_CHAT_WORD_HELP},
    {u"\u5E2E\u52A9", GM_CHAT_WORD_HELP},
    {u"\u30D8\u30EB\u30D7", GM_CHAT_WORD_HELP},
    {u"pomoc", GM_CHAT_WORD_HELP},
};
// These words begin with a dot after the slash is removed, so the typed form is "/.examine".
constexpr WordRow s_devWords[] = {
    {u".chatDump", GM_CHAT_WORD_DEV_CHAT_DUMP},
    {u".examine", GM_CHAT_WORD_DEV_EXAMINE},
    {u".toggleexamine", GM_CHAT_WORD_DEV_TOGGLE_EXAMINE},
};

bool IsWhite(char16_t c) { return c == u' ' || (c >= 9 && c <= 13); }
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Only A to Z are folded; accented and non-Latin letters must match the table exactly.
char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// The typed word is not terminated at length, so both ends are checked: "hel" fails because the
// table word still has a "p", and "helps" fails when the table word runs out.
bool SameWord(const char16_t* word, uint32_t length, const char16_t* tableWord) {
    uint32_t i = 0;
    for (; i < length; ++i)
        if (!tableWord[i] || AsciiLower(word[i]) != AsciiLower(tableWord[i]))
            return false;
    return tableWord[i] == 0;
}

template <size_t N>
uint32_t Lookup(const WordRow (&table)[N], const char16_t* word, uint32_t length) {
    for (const WordRow& row : table)
        if (SameWord(word, length, row.word))
            return row.id;
    return GM_CHAT_WORD_NONE;
}

// Appends text to line at *used, keeping within GM_CHAT_LINE_MAX.
void Append(char16_t* line, uint32_t* used, const char16_t* text, uint32_t maxUnits) {
    uint32_t taken = 0;
    // The limit leaves the terminator out, so line needs room for GM_CHAT_LINE_MAX + 1 units.
    while (text[taken] && taken < maxUnits && *used < GM_CHAT_LINE_MAX)
        line[(*used)++] = text[taken++];
    // When the cut falls inside a surrogate pair, the leading half is dropped so that no broken
    // character is left.
    if (text[taken] && taken && IsHighSurrogate(line[*used - 1]))
        --*used;
}

}  // namespace

// COMM_TYPES serves as the "no type" answer for a tab out of range.
uint32_t GmChatTabGetCommType(uint32_t tab) { return tab < GM_CHAT_TABS ? s_tabs[tab].commType : COMM_TYPES; }

bool GmChatIsPublicCommType(uint32_t commType) { return commType == 3 || commType == 11 || commType == 12; }

// Zero means the type has no designator. All the types in s_tabs have one, which GmChatComposeLine
// relies on.
char16_t GmChatCommDesignator(uint32_t commType) {
    switch (commType) {
    case 0:
        return u'%';
    case 3:
        return u'!';
    case 9:
        return u'@';
    case 11:
        return u'#';
    case 12:
        return u'$';
    case 14:
        return u'"';
    default:
        return 0;
    }
}

uint32_t GmChatTabTextColor(uint32_t tab) {
    switch (tab) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return s_tabs[tab].textColor;
    default:
        ErrorAssert("No valid case for switch variable 'm_tab'", __FILE__, __LINE__);
        return 0xFFFFFFFF;
    }
}

uint32_t GmChatTabLabel(uint32_t tab, bool observer) {
    switch (tab) {
    case 0:
        return 722;
    case 1:
        return 16194;
    case 2:
        return 723;
    case 3:
        return observer ? 724 : 725;
    case 4:
        return 726;
    case 5:
        return 727;
    default:
        return TEXT_STRING_NONE;
    }
}

// The digits do not follow the tab numbers: '2' to '4' pick tabs 2 to 4, but '1' picks tab 0 and
// '5' picks tab 1. The first case is the key value 3, not the digit '3'.
uint32_t GmChatKeyGetTab(uint32_t key) {
    switch (key) {
    case 3:
        return 5;
    case u'1':
        return 0;
    case u'2':
        return 2;
    case u'3':
        return 3;
    case u'4':
        return 4;
    case u'5':
        return 1;
    default:
        return GM_CHAT_TAB_NONE;
    }
}

// The slash counts as well, so commands are never given a channel prefix.
bool GmChatStartsWithDesignator(const char16_t* message) {
    switch (message[0]) {
    case u'!':
    case u'"':
    case u'#':
    case u'$':
    case u'%':
    case u'/':
    case u'@':
        return true;
    default:
        return false;
    }
}

// Returns the length without the terminator; dst must hold maxUnits + 1 units. As in Append, a
// pair split by the limit loses its first half too.
uint32_t GmChatCopyBounded(char16_t* dst, const char16_t* text, uint32_t maxUnits) {
    uint32_t used = 0;
    while (text[used] && used < maxUnits) {
        dst[used] = text[used];
        ++used;
    }
    if (text[used] && used && IsHighSurrogate(dst[used - 1]))
        --used;
    dst[used] = 0;
    return used;
}

void GmChatComposeLine(uint32_t tab, const char16_t* message, const char16_t* whisperName, char16_t* line) {
    uint32_t used = 0;
    // A designator typed by the player overrides the tab: on tab 0 "hi" becomes "!hi", while "@hi"
    // stays as it is. The whisper tab also puts the name and a comma before the message.
    if (!GmChatStartsWithDesignator(message)) {
        const uint32_t commType = GmChatTabGetCommType(tab);
        ASSERT_MSG(COMM_TYPES != commType, "COMM_TYPES != commType");
        const char16_t designator = GmChatCommDesignator(commType);
        ASSERT_MSG(designator, "commDesignator");
        line[used++] = designator;
        if (tab == GM_CHAT_TAB_WHISPER) {
            Append(line, &used, whisperName ? whisperName : u"", GM_CHAT_NAME_MAX);
            Append(line, &used, u",", 1);
        }
    }
    Append(line, &used, message, GM_CHAT_LINE_MAX);
    line[used] = 0;
}

// For "/wiki  fire" the word is the four units after the slash and the argument points at "fire".
// The argument points into message, so it lives only as long as that text. It is null without a
// slash, but points at the terminator when nothing follows the word.
GmChatCommand GmChatParseCommand(const char16_t* message, GmChatWordTable table) {
    GmChatCommand command{GM_CHAT_WORD_NONE, nullptr};
    if (message[0] != u'/')
        return command;
    const char16_t* word = message + 1;
    uint32_t length = 0;
    while (word[length] && !IsWhite(word[length]) && length < GM_CHAT_LINE_MAX)
        ++length;
    const char16_t* argument = word + length;
    while (IsWhite(*argument))
        ++argument;
    command.word = table == GM_CHAT_TABLE_DEV ? Lookup(s_devWords, word, length) : Lookup(s_slashWords, word, length);
    command.argument = argument;
    return command;
}

void GmChatDecide(const GmChatLineInput& input, GmChatLineDecision* out) {
    out->action = GM_CHAT_ACTION_NOTHING;
    out->argument = nullptr;
    out->withTarget = false;
    const char16_t* message = input.message ? input.message : u"";
    GmChatComposeLine(input.tab, message, input.whisperName, out->line);
    // The first unit is skipped as the designator, so "!" or "/" followed only by spaces ends here
    // with nothing to do, though the line has already been written.
    const char16_t* rest = out->line[0] ? out->line + 1 : out->line;
    while (IsWhite(*rest))
        ++rest;
    if (!message[0] || !*rest)
        return;

    // Developer words are tried first and only for a game master. If none takes the message, the
    // ordinary slash words are tried on the same text.
    if (input.gameMaster) {
        const GmChatCommand dev = GmChatParseCommand(message, GM_CHAT_TABLE_DEV);
        out->argument = dev.argument;
        switch (dev.word) {
        case GM_CHAT_WORD_DEV_EXAMINE:
            // Without a target, or with an argument, the word is not handled here and the message
            // can still go out as a line.
            if (input.manualTarget && !*dev.argument) {
                out->action = GM_CHAT_ACTION_EXAMINE_TARGET;
                return;
            }
            break;
        case GM_CHAT_WORD_DEV_TOGGLE_EXAMINE:
            out->action = GM_CHAT_ACTION_TOGGLE_EXAMINE;
            return;
        case GM_CHAT_WORD_DEV_CHAT_DUMP:
            out->action = GM_CHAT_ACTION_CHAT_DUMP;
            return;
        default:
            break;
        }
    }

    const GmChatCommand slash = GmChatParseCommand(message, GM_CHAT_TABLE_SLASH);
    out->argument = slash.argument;
    switch (slash.word) {
    case GM_CHAT_WORD_WIKI:
        out->action = *slash.argument ? GM_CHAT_ACTION_WIKI_SEARCH : GM_CHAT_ACTION_WIKI;
        return;
    case GM_CHAT_WORD_HELP:
        out->action = GM_CHAT_ACTION_HELP;
        return;
    case GM_CHAT_WORD_REPORT:
        // The report action needs a named whisper partner and no argument; otherwise the typed
        // line is sent like other text.
        if (!*slash.argument && input.tab == GM_CHAT_TAB_WHISPER && input.whisperName && input.whisperName[0]) {
            out->action = GM_CHAT_ACTION_REPORT;
            return;
        }
        break;
    default:
        break;
    }
    // The parse may have left an argument behind, and a line to send carries none.
    out->argument = nullptr;
    out->action = GM_CHAT_ACTION_SEND;
    out->withTarget = message[0] == u'/' && input.manualTarget;
}

// Validates into a copy and marks each unit where the copy differs from the message. If "abc" came
// back as "a?c", marks would be 0, 1, 0 and the count 3; with no difference the count is 0. The
// caller's marks array must hold GM_CHAT_LINE_MAX entries.
uint32_t GmChatCheckText(const char16_t* message, int region, bool allScripts, uint32_t* marks, uint32_t* markCount) {
    char16_t copy[GM_CHAT_LINE_MAX];
    uint32_t flags = 0;
    ChatTextValidate(copy, message, GM_CHAT_LINE_MAX, region, allScripts ? 1 : 0, &flags);
    uint32_t copyLength = 0;
    while (copy[copyLength])
        ++copyLength;
    uint32_t length = 0;
    while (message[length] && length < GM_CHAT_LINE_MAX)
        ++length;
    bool any = false;
    for (uint32_t i = 0; i < length; ++i) {
        // The length test comes first, so units beyond a shortened copy are marked without reading
        // past its end.
        marks[i] = (i >= copyLength || copy[i] != message[i]) ? 1 : 0;
        any = any || marks[i];
    }
    *markCount = any ? length : 0;
    return flags;
}

// One tip is shown even when several failures are set, and the order of the tests decides: text
// both too long and failing the region rule gives 713.
uint32_t GmChatTipForFailure(uint32_t failureFlags) {
    // Each tip goes with a failure the rules really report.
    if (failureFlags & CHAT_TEXT_FAILED_CONTROL)
        return 715;
    if (failureFlags & CHAT_TEXT_FAILED_TOO_LONG)
        return 713;
    if (failureFlags & CHAT_TEXT_FAILED_REGION)
        return 714;
    return TEXT_STRING_NONE;
}

uint32_t GmChatGetCommTextColor(uint32_t commType) {
    return commType < COMM_TYPES ? s_colors[commType].text : OTHER_COLOR;
}

uint32_t GmChatGetCommNameColor(uint32_t commType) {
    return commType < COMM_TYPES ? s_colors[commType].name : OTHER_COLOR;
}

// Languages 1, 6, 7 and 8 get the wider spacing of 6; all others, unknown values included, get 2.
float GmChatGetLineSpacing(uint32_t language) {
    return language == 1 || (language >= 6 && language <= 8) ? 6.0f : 2.0f;
}
