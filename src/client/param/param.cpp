/*
 * Turns the process command line into three static arrays (flags, strings and numbers) that the
 * client reads and overrides by id. ParamParse hands the switch table to the command parser, then
 * copies each row's value into the array its kind selects. An error stops the parser but not the
 * copying, and the error callback either logs one warning or notes a request for help. Values set
 * by code for a switch's id last only if they are set after the parse, which should also be
 * finished before other threads read.
 */
#include "client/param/param.h"

#include "core/error/error.h"
#include "base/os/oscmd.h"
#include "base/rtl/program/cmd.h"
#include "base/rtl/shared/handle.h"
#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "client/param/param_internal.h"

namespace {

// The kinds are the parser's own type bits, so one value in a row tells the parser how to read the
// switch and tells ParamParse which array takes the result.
constexpr uint32_t KIND_FLAG = CMD_TYPE_BOOL;
constexpr uint32_t KIND_STRING = CMD_TYPE_STRING;
constexpr uint32_t KIND_VALUE = CMD_TYPE_UNSIGNED;

// The parser tries the names in this order.
const CmdDefinition s_switches[] = {
    {KIND_STRING, u"authsrv", PARAM_STRING_AUTHSRV},
    {KIND_FLAG, u"bmp", PARAM_FLAG_BMP},
    {KIND_STRING, u"character", PARAM_STRING_CHARACTER},
    {KIND_FLAG, u"diag", PARAM_FLAG_DIAG},
    {KIND_FLAG, u"dsound", PARAM_FLAG_DSOUND},
    {KIND_FLAG, u"dx8", PARAM_FLAG_DX8},
    {KIND_STRING, u"email", PARAM_STRING_EMAIL},
    {KIND_FLAG, u"exit", PARAM_FLAG_EXIT},
    {KIND_STRING, u"filesrv", PARAM_STRING_FILESRV},
    {KIND_VALUE, u"fps", PARAM_VALUE_FPS},
    {KIND_FLAG, u"fqdn", PARAM_FLAG_FQDN},
    {KIND_FLAG, u"lodfull", PARAM_FLAG_LODFULL},
    {KIND_FLAG, u"image", PARAM_FLAG_IMAGE},
    {KIND_STRING, u"map", PARAM_STRING_MAP},
    {KIND_FLAG, u"mce", PARAM_FLAG_MCE},
    {KIND_FLAG, u"mute", PARAM_FLAG_MUTE},
    {KIND_FLAG, u"newauth", PARAM_FLAG_NEWAUTH},
    {KIND_FLAG, u"oldauth", PARAM_FLAG_OLDAUTH},
    {KIND_FLAG, u"oldfov", PARAM_FLAG_OLDFOV},
    {KIND_STRING, u"password", PARAM_STRING_PASSWORD},
    {KIND_FLAG, u"perf", PARAM_FLAG_PERF},
    {KIND_VALUE, u"port", PARAM_VALUE_PORT},
    {KIND_STRING, u"portal", PARAM_STRING_PORTAL},
    {KIND_STRING, u"portaldll", PARAM_STRING_PORTALDLL},
    {KIND_FLAG, u"repair", PARAM_FLAG_REPAIR},
    {KIND_FLAG, u"resetmap", PARAM_FLAG_RESETMAP},
    {KIND_FLAG, u"nofqdn", PARAM_FLAG_NOFQDN},
    {KIND_FLAG, u"noshaders", PARAM_FLAG_NOSHADERS},
    {KIND_FLAG, u"nosound", PARAM_FLAG_NOSOUND},
    {KIND_FLAG, u"noui", PARAM_FLAG_NOUI},
    {KIND_FLAG, u"sndasio", PARAM_FLAG_SNDASIO},
    {KIND_FLAG, u"sndfastbuf", PARAM_FLAG_SNDFASTBUF},
    {KIND_FLAG, u"sndwinmm", PARAM_FLAG_SNDWINMM},
    {KIND_FLAG, u"uninstall", PARAM_FLAG_UNINSTALL},
    {KIND_FLAG, u"update", PARAM_FLAG_UPDATE},
    {KIND_FLAG, u"windowed", PARAM_FLAG_WINDOWED},
    {KIND_FLAG, u"prefresetlocal", PARAM_FLAG_PREFRESETLOCAL},
};
// Adding or removing a row stops the build until this count changes too. Nothing compares the
// table with s_usage, so the help text has to be brought into step by hand.
static_assert(sizeof(s_switches) / sizeof(s_switches[0]) == 37);

// What `zv --help` prints: the switches in the table's order.
const char s_usage[] =
    "Usage: zv [switches]\n"
    "\n"
    "A switch starts with - or /; its name may be written in any case. A value\n"
    "follows after = or :, or as the next word (-fps=30, /fps:30, -fps 30). A flag\n"
    "is set by its name alone or with +, and cleared with - (-mute-). @FILE reads\n"
    "more switches from FILE (UTF-16 text with a byte-order mark). The parse stops\n"
    "at the first word it does not understand: the switches after it are ignored.\n"
    "\n"
    "  -authsrv ADDRESS[:PORT]  the login server by numeric IPv4 address (port 6112)\n"
    "  -bmp                     screenshots as .bmp files instead of JPEG\n"
    "  -character NAME          the security character name of the log-in\n"
    "  -diag                    run the network diagnostic tool instead of the game\n"
    "  -dsound                  sound through the DirectSound device\n"
    "  -dx8                     accepted; changes nothing\n"
    "  -email ADDRESS           the account e-mail of the log-in\n"
    "  -exit                    end right after reading the switches\n"
    "  -filesrv ADDRESS[:PORT]  the one file server to download from, by numeric\n"
    "                           IPv4 address (port 6112), instead of its host names\n"
    "  -fps N                   cap the frame rate at N frames a second\n"
    "  -fqdn                    build server host names fully qualified\n"
    "  -lodfull                 every model at full detail and always animated\n"
    "  -image                   the content check's image flag\n"
    "  -map NAME                accepted; changes nothing\n"
    "  -mce                     always try full screen first\n"
    "  -mute                    sound device muted\n"
    "  -newauth, -oldauth       accepted; change nothing\n"
    "  -oldfov                  the older perspective of the game and pregame views\n"
    "  -password TEXT           the log-in password (prefer typing it in the game)\n"
    "  -perf                    show the performance frame\n"
    "  -port N                  accepted; changes nothing\n"
    "  -portal TEXT             given to the login portal's start-up\n"
    "  -portaldll NAME          accepted; changes nothing\n"
    "  -repair, -update         check and repair or update every content file\n"
    "  -resetmap                enter the game at the server's default place\n"
    "  -nofqdn                  keep server host names unqualified\n"
    "  -noshaders               turn the graphics device's shader capabilities off\n"
    "  -nosound                 no sound device\n"
    "  -noui                    no UI input; agent views hidden\n"
    "  -sndasio, -sndwinmm      the sound kit's ASIO or WinMM output\n"
    "  -sndfastbuf              the sound kit with short mixing buffers\n"
    "  -uninstall               go to the install-location dialog to uninstall\n"
    "  -windowed                run in a window\n"
    "  -prefresetlocal          start from the default local preferences\n"
    "  -help, -h, -?            print this and end\n"
    "\n"
    "The environment variable ZV_DISPLAY chooses the display: sdl, null (headless)\n"
    "or auto (the default: sdl when DISPLAY or WAYLAND_DISPLAY is set).\n";

// Guards the single parse. Only IParam::Reset clears it, after which ParamParse reads the command
// line again.
bool s_parsed;
// The three arrays are indexed by the id less the first id of its range. PARAM_STRING_PASSWORD is
// 45 and strings begin at 39, so the password is s_strings[6]; PARAM_VALUE_FPS is 53 and numbers
// begin at 51, so it is s_values[2].
uint32_t s_flags[PARAM_FLAGS];
char16_t s_strings[PARAM_STRINGS][PARAM_STRING_CHARS];
uint32_t s_values[PARAM_VALUES];
CmdCommandLineProc s_source = OsGetCommandLine;
// What LogAddSecret returned for the password, kept so that IParam::Reset can withdraw that secret
// from the log.
uint32_t s_passwordSecret;
bool s_helpAsked;

// The names a user tries for help, none of them a switch: asking for them
// ends the parse there like any unknown switch, but is no mistake.
bool IsHelpName(const char16_t* name) {
    // For --help the first dash marks a switch and the second stays in the name, hence the entry
    // with a dash. Entries must be in lower case, because the comparison below folds only the name
    // that was typed.
    static const char16_t* const s_names[] = {u"help", u"-help", u"h", u"?"};
    if (!name)
        return false;
    for (const char16_t* candidate : s_names) {
        size_t i = 0;
        // An ASCII capital in the name matches the small letter 0x20 above it: H is 0x48 and h is
        // 0x68. The loop stops at the first difference or at the end of either text.
        while (candidate[i] && name[i] && (name[i] == candidate[i] || (name[i] >= u'A' && name[i] <= u'Z' &&
                                                                        name[i] + 0x20 == candidate[i])))
            ++i;
        // Both texts must have ended, so neither "he" nor "helpme" passes for "help".
        if (!candidate[i] && !name[i])
            return true;
    }
    return false;
}

// The first error only: the words after it may be taken for more.
void SayWhatStoppedTheParse(const char16_t*, int code, const char16_t* text1, const char16_t* text2,
                            void* userData) {
    // The flag belongs to ParamParse, which passes its address through the parser, so each parse
    // starts afresh with one message to give.
    bool* said = static_cast<bool*>(userData);
    if (*said)
        return;
    *said = true;
    // Help counts only when it is the first error. After an earlier bad switch this line is not
    // reached, and the user gets the warning instead.
    if (code == CMD_ERROR_ARGUMENT && IsHelpName(text1)) {
        s_helpAsked = true;
        return;
    }
    static const char16_t s_ignored[] = u"it and the rest of the command line are ignored";
    switch (code) {
    case CMD_ERROR_ARGUMENT:
        // The name may be null, and a null pointer must not reach the %S format, so an empty text
        // takes its place.
        LogMsg(LOG_SEVERITY_WARNING, "The switch %S is not understood: %S", text1 ? text1 : u"", s_ignored);
        break;
    case CMD_ERROR_FILE:
        LogMsg(LOG_SEVERITY_WARNING, "The argument file %S cannot be read: %S", text1 ? text1 : u"", s_ignored);
        break;
    case CMD_ERROR_VALUE:
        LogMsg(LOG_SEVERITY_WARNING, "The switch %S does not take the value %S: %S", text1 ? text1 : u"",
               text2 ? text2 : u"", s_ignored);
        break;
    default:
        LogMsg(LOG_SEVERITY_WARNING, "The command line holds a word that is no switch: %S", s_ignored);
        break;
    }
}

}  // namespace

// Puts the module back to its state before any parse and chooses where the next one gets its line.
// Values set through ParamSetFlag and ParamSetString go as well.
void IParam::Reset(CmdCommandLineProc source) {
    s_parsed = false;
    for (uint32_t& flag : s_flags)
        flag = 0;
    // Ending the text at its first character is enough for it to read as empty; ParamWipeString is
    // the one that overwrites every character.
    for (char16_t* string : s_strings)
        string[0] = 0;
    for (uint32_t& value : s_values)
        value = 0;
    s_source = source;
    s_helpAsked = false;
    // The old secret is withdrawn before its handle is cleared, since the handle is the only
    // record of it here.
    LogRemoveSecret(s_passwordSecret);
    s_passwordSecret = 0;
}

void ParamParse() {
    if (s_parsed)
        return;
    // Set before the work starts, so a line that ends in an error is not parsed a second time
    // either.
    s_parsed = true;

    HCmdParser parser = CmdParserCreate(s_switches, sizeof(s_switches) / sizeof(s_switches[0]));
    ASSERT(parser);
    // The source has to be in place before CmdParserParse, or the parse would not read the line
    // that IParam::Reset chose.
    CmdSetCommandLineProc(s_source);
    // A bad line is no error: what came before the word that stopped the
    // parse stands. The warning names the switch it did not understand, but
    // quotes no word that is no switch (it may be part of a password).
    bool said = false;
    CmdParserParse(parser, nullptr, SayWhatStoppedTheParse, nullptr, &said);

    // Every row is copied, whether or not the line named its switch, so this overwrites anything
    // set earlier for those ids. Ids without a row, such as flag 0, are left alone.
    for (const CmdDefinition& row : s_switches) {
        uintptr_t value = CmdParserGetValue(parser, row.id);
        switch (row.flags & CMD_TYPE_MASK) {
        case KIND_FLAG:
            // Subtracting in unsigned arithmetic lets one comparison check both ends of a range:
            // an id below the first wraps to a huge number and fails like one that is too high.
            // The highest flag, PARAM_FLAG_EXIT, is 38 and fits the 39 entries.
            ASSERT_MSG(row.id - PARAM_FLAG_FIRST < PARAM_FLAGS, "ptr->id - PARAM_FLAG_FIRST < arrsize(s_flags)");
            s_flags[row.id - PARAM_FLAG_FIRST] = uint32_t(value);
            break;
        case KIND_STRING:
            ASSERT_MSG(row.id - PARAM_STRING_FIRST < PARAM_STRINGS,
                       "ptr->id - PARAM_STRING_FIRST < arrsize(s_strings)");
            // The text is copied while the parser is still open, so nothing kept here depends on
            // the parser after HandleClose. PARAM_STRING_CHARS is the size of the whole slot,
            // terminator included.
            StrCopy(s_strings[row.id - PARAM_STRING_FIRST], reinterpret_cast<const char16_t*>(value),
                    PARAM_STRING_CHARS);
            break;
        case KIND_VALUE:
            ASSERT_MSG(row.id - PARAM_VALUE_FIRST < PARAM_VALUES, "ptr->id - PARAM_VALUE_FIRST < arrsize(s_values)");
            s_values[row.id - PARAM_VALUE_FIRST] = uint32_t(value);
            break;
        default:
            ASSERT_MSG(false, "No valid case for switch variable 'ptr->flags & CMD_TYPE_MASK'");
        }
    }
    HandleClose(parser);

    // Whatever logs a line later (a failed log-in, a crash report's copy of
    // the log) never shows the password given here.
    s_passwordSecret = LogAddSecret(s_strings[PARAM_STRING_PASSWORD - PARAM_STRING_FIRST]);
}

bool ParamHelpAsked() { return s_helpAsked; }

const char* ParamGetUsage() { return s_usage; }

// Returns the stored number as it is, not reduced to 0 or 1, so callers should test it against
// zero.
uint32_t ParamGetFlag(uint32_t flag) {
    ASSERT_MSG(flag - PARAM_FLAG_FIRST < PARAM_FLAGS,
               "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    return s_flags[flag - PARAM_FLAG_FIRST];
}

// Returns the stored text itself, not a copy. A later ParamSetString or ParamWipeString on the
// same id changes what the caller's pointer shows, so a caller that needs the old text must copy
// it first.
const char16_t* ParamGetString(uint32_t string) {
    // The same wrap guards the lower end here: id 38, a flag, gives 38 - 39, which is 0xFFFFFFFF
    // and fails the check.
    ASSERT_MSG(string - PARAM_STRING_FIRST < PARAM_STRINGS,
               "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    return s_strings[string - PARAM_STRING_FIRST];
}

uint32_t ParamGetValue(uint32_t value) {
    ASSERT_MSG(value - PARAM_VALUE_FIRST < PARAM_VALUES,
               "value - PARAM_VALUE_FIRST < (sizeof(s_values) / sizeof((s_values)[0]))");
    return s_values[value - PARAM_VALUE_FIRST];
}

// Overrides what the command line gave, and works for ids that have no switch. The result is true
// on every call that returns.
bool ParamSetFlag(uint32_t flag, uint32_t value) {
    ASSERT_MSG(flag - PARAM_FLAG_FIRST < PARAM_FLAGS,
               "flag - PARAM_FLAG_FIRST < (sizeof(s_flags) / sizeof((s_flags)[0]))");
    s_flags[flag - PARAM_FLAG_FIRST] = value;
    return true;
}

bool ParamSetString(uint32_t string, const char16_t* text) {
    ASSERT_MSG(string - PARAM_STRING_FIRST < PARAM_STRINGS,
               "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    // Null is a caller's mistake; to clear a value, pass an empty text.
    ASSERT(text);
    StrCopy(s_strings[string - PARAM_STRING_FIRST], text, PARAM_STRING_CHARS);
    return true;
}

void ParamWipeString(uint32_t string) {
    ASSERT_MSG(string - PARAM_STRING_FIRST < PARAM_STRINGS,
               "string - PARAM_STRING_FIRST < (sizeof(s_strings) / sizeof((s_strings)[0]))");
    // Writing through volatile keeps the compiler from dropping these stores as useless when
    // nothing reads the text afterwards. The loop covers the whole slot and not just the current
    // text, so the tail of a longer earlier value goes too.
    volatile char16_t* text = s_strings[string - PARAM_STRING_FIRST];
    for (unsigned i = 0; i < PARAM_STRING_CHARS; ++i)
        text[i] = 0;
}
