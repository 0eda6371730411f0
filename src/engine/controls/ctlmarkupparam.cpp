// Markup tag parameters: the keyword tables and the value parsers.
#include "engine/controls/ctlmarkup.h"
#include "engine/controls/ctlmarkup_internal.h"

#include "base/rtl/log/log.h"
#include "base/rtl/str/str.h"
#include "base/services/tokentable.h"
#include "core/error/error.h"

#include <iterator>

namespace CtlTextMl {
namespace {

// Longest colour or text-style name after "@" or "$".
constexpr uint32_t NAME_CHARS = 80;

// Each value selects a parser in ConvertValue. TYPE_COLOR is read by the same parser as
// TYPE_UNSIGNED and differs only in the error that is logged.
enum ParamType : uint32_t { TYPE_ALIGN, TYPE_COORD, TYPE_UNSIGNED, TYPE_COLOR, TYPE_TEXT };

// The names include their "=", so a prefix match leaves the cursor on the first character of the
// value. The bare "=" row takes a value with no name before it, which lands in params->value.
constexpr CTokenTable::Token PARAM_TOKENS[] = {
    {u"halign=", TAG_PARAM_HALIGN},        {u"artSize=", TAG_PARAM_ART_SIZE},
    {u"consumeV=", TAG_PARAM_CONSUME_V},   {u"fileId=", TAG_PARAM_FILE_ID},
    {u"color=", TAG_PARAM_COLOR},          {u"size=", TAG_PARAM_SIZE},
    {u"hoverColor=", TAG_PARAM_HOVER_COLOR}, {u"textFlow=", TAG_PARAM_TEXT_FLOW},
    {u"viewPos=", TAG_PARAM_VIEW_POS},     {u"viewSize=", TAG_PARAM_VIEW_SIZE},
    {u"=", TAG_PARAM_VALUE},               {u"text=", TAG_PARAM_TEXT},
};
static_assert(std::size(PARAM_TOKENS) == TAG_PARAMS);

// By parameter number.
constexpr ParamType PARAM_TYPES[] = {
    TYPE_ALIGN, TYPE_COORD, TYPE_UNSIGNED, TYPE_UNSIGNED, TYPE_COLOR,    TYPE_COORD,
    TYPE_COLOR, TYPE_UNSIGNED, TYPE_COORD, TYPE_COORD,    TYPE_UNSIGNED, TYPE_TEXT,
};
// The table above is indexed by parameter number, so its rows must stay in the order of the
// TAG_PARAM_ constants. This check catches a missing row but not two swapped ones.
static_assert(std::size(PARAM_TYPES) == TAG_PARAMS);

constexpr CTokenTable::Token ALIGN_TOKENS[] = {
    {u"center", ALIGN_CENTER},
    {u"left", ALIGN_LEFT},
    {u"right", ALIGN_RIGHT},
};

// Values are alpha, red, green, blue from the top byte down, all opaque. That is the layout the
// "#" form yields: "@Warning" and "#ED0002" both give 0xFFED0002.
constexpr CTokenTable::Token COLOR_TOKENS[] = {
    {u"CinName", 0xFFFFD373},      {u"ItemCommon", 0xFFFFFFFF},  {u"ItemEnhance", 0xFFA0F5F8},
    {u"ItemUncommon", 0xFFB38AEC}, {u"ItemRare", 0xFFFFD24F},    {u"ItemUnique", 0xFF00FF00},
    {u"ItemUniquePvp", 0xFFED1C24}, {u"ItemDull", 0xFFA0A0A0},   {u"ItemBasic", 0xFFFFFFFF},
    {u"ItemBonus", 0xFFA0F5F8},    {u"ItemAssign", 0xFF6CC16D},  {u"ItemCustom", 0xFFA0A0A0},
    {u"ItemRestrict", 0xFFF67D4D}, {u"ItemSell", 0xFFFFFF00},    {u"Label", 0xFFFFEAB8},
    {u"Quest", 0xFF00FF00},        {u"SkillDull", 0xFFA0A0A0},   {u"Warning", 0xFFED0002},
};
static_assert(std::size(COLOR_TOKENS) == 18);

// Built on the first call and shared afterwards, so the table doesn't depend on the order in which
// globals are initialised.
const CTokenTable& ParamTable() {
    static const CTokenTable s_table(std::size(PARAM_TOKENS), PARAM_TOKENS);
    return s_table;
}
const CTokenTable& AlignTable() {
    static const CTokenTable s_table(std::size(ALIGN_TOKENS), ALIGN_TOKENS);
    return s_table;
}
const CTokenTable& ColorTable() {
    static const CTokenTable s_table(std::size(COLOR_TOKENS), COLOR_TOKENS);
    return s_table;
}

// Setting bit 0x20 folds upper case onto lower case, so "F" (0x46) is tested as "f" (0x66).
bool IsHex(char16_t c) { return (c >= u'0' && c <= u'9') || ((c | 0x20) >= u'a' && (c | 0x20) <= u'f'); }
// Call it only for characters that passed IsHex. Digits sort below letters, so one comparison
// splits the two: "d" gives 0x64 - 0x61 + 10 = 13.
uint32_t HexValue(char16_t c) { return c <= u'9' ? uint32_t(c - u'0') : uint32_t((c | 0x20) - u'a' + 10); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// The terminator counts as an end, which is what keeps the scanning loops inside the string.
bool IsNameEnd(char16_t c) { return !c || c == u'>' || IsBlank(c); }

// A name after "@" or "$" up to the next blank or ">", into name; false when
// it is empty or longer than NAME_CHARS.
bool ReadName(const char16_t** text, char16_t (&name)[NAME_CHARS + 1]) {
    uint32_t length = 0;
    const char16_t* at = *text;
    while (!IsNameEnd(at[length])) {
        // Tested before the write: a name of exactly 80 characters fits with its terminator, and
        // an 81st fails with the caller's cursor unmoved.
        if (length == NAME_CHARS)
            return false;
        name[length] = at[length];
        ++length;
    }
    name[length] = 0;
    *text = at + length;
    return length != 0;
}

// Error recovery for ConvertParamSeries. It stops on the blank or ">" without consuming it, so the
// caller still sees the end of the tag.
void SkipToBlankOrEnd(const char16_t** text) {
    while (!IsNameEnd(**text))
        ++*text;
}

// The whole word is read before the lookup, so an unknown word has already been stepped over when
// this fails. ConvertValue therefore keeps its own start for the log.
bool ConvertAlign(const char16_t** text, uint32_t* value) {
    char16_t name[NAME_CHARS + 1];
    return ReadName(text, name) && AlignTable().Find(name, value);
}

// Only ">" or the terminator ends the text. Blanks belong to it, and so does anything that looks
// like a further parameter, so this parameter has to come last in its tag. An empty text is
// accepted.
bool ConvertText(const char16_t** text, char16_t* out) {
    const char16_t* at = *text;
    uint32_t length = 0;
    while (at[length] && at[length] != u'>') {
        // Keeps one place for the terminator. A longer text fails with the cursor unmoved, and
        // because the parameter's bit then stays unset, the partly filled buffer isn't marked as
        // given.
        if (length == LINK_TEXT_CHARS - 1)
            return false;
        out[length] = at[length];
        ++length;
    }
    out[length] = 0;
    *text = at + length;
    return true;
}

// Reads one parameter's value; false (logged) when it is bad.
bool ConvertValue(const char16_t** text, uint32_t tagParam, TagParams* params) {
    const char16_t* start = *text;
    switch (PARAM_TYPES[tagParam]) {
    case TYPE_ALIGN:
        if (ConvertAlign(text, &params->halign))
            return true;
        MarkupReport(u"CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: \"%s\".",
                     start);
        return false;
    case TYPE_COORD: {
        // The last arm serves viewSize by elimination. A new TYPE_COORD parameter needs its own
        // arm here, or it would overwrite viewSize.
        FramePoint* point = tagParam == TAG_PARAM_ART_SIZE   ? &params->artSize
                            : tagParam == TAG_PARAM_SIZE     ? &params->size
                            : tagParam == TAG_PARAM_VIEW_POS ? &params->viewPos
                                                             : &params->viewSize;
        // Parsed into locals first, so a coordinate that fails halfway leaves the target point as
        // it was.
        float values[2];
        if (ConvertParamCoordinateFloat(text, 2, values)) {
            *point = {values[0], values[1]};
            return true;
        }
        MarkupReport(u"CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: \"%s\".",
                     start);
        return false;
    }
    case TYPE_UNSIGNED:
    case TYPE_COLOR: {
        // As with the points, the final arm is the fallback, here for the unnamed "=" value.
        // Further number or colour parameters must be added before it.
        uint32_t* value = tagParam == TAG_PARAM_CONSUME_V   ? &params->consumeV
                          : tagParam == TAG_PARAM_FILE_ID   ? &params->fileId
                          : tagParam == TAG_PARAM_TEXT_FLOW ? &params->textFlow
                          : tagParam == TAG_PARAM_COLOR     ? &params->color
                          : tagParam == TAG_PARAM_HOVER_COLOR ? &params->hoverColor
                                                              : &params->value;
        if (ConvertParamUnsigned(text, value, false))
            return true;
        if (PARAM_TYPES[tagParam] == TYPE_COLOR)
            MarkupReport(u"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"%s\".", start);
        else
            MarkupReport(u"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: \"%s\".",
                         start);
        return false;
    }
    case TYPE_TEXT:
        if (ConvertText(text, params->text))
            return true;
        MarkupReport(u"CtlTextMl::ConvertParamSeries() ERROR: Invalid text param. Context: \"%s\".", start);
        return false;
    }
    return false;
}

}  // namespace

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

namespace {

// The format must hold exactly count "%u" fields followed by one "%s" for the context, because
// count decides which arguments are passed. A count above 3 is treated as 3.
void Report(const char16_t* format, const char16_t* context, uint32_t count, uint32_t a, uint32_t b, uint32_t c) {
    ASSERT_MSG(format, "format");
    // The context runs to the first ">" and is cut to what a log line holds.
    char16_t cut[LOG_LINE_CHARS / 2];
    // The bound leaves room for the terminator. A null context skips the loop and logs as an empty
    // string.
    uint32_t length = 0;
    if (context)
        while (context[length] && length + 1 < std::size(cut)) {
            cut[length] = context[length];
            // The ">" has been copied by now, so the logged context shows the tag's closing
            // bracket.
            if (context[length++] == u'>')
                break;
        }
    cut[length] = 0;
    switch (count) {
    case 0:
        LogMsg(LOG_SEVERITY_ERROR, format, cut);
        break;
    case 1:
        LogMsg(LOG_SEVERITY_ERROR, format, a, cut);
        break;
    case 2:
        LogMsg(LOG_SEVERITY_ERROR, format, a, b, cut);
        break;
    default:
        LogMsg(LOG_SEVERITY_ERROR, format, a, b, c, cut);
        break;
    }
}

}  // namespace

void MarkupReport(const char16_t* format, const char16_t* context) { Report(format, context, 0, 0, 0, 0); }

void MarkupReportNumbers(const char16_t* format, uint32_t count, uint32_t a, uint32_t b, uint32_t c,
                         const char16_t* context) {
    Report(format, context, count, a, b, c);
}

// Reads parameters until ">" or the terminator and leaves the cursor on it for the caller. A bad
// parameter is logged and skipped, so the good ones around it still count. params isn't cleared
// here: bits already set on entry count as given.
void ConvertParamSeries(const char16_t** text, TagParams* params, const char16_t* tagStart) {
    ASSERT_MSG(text && *text, "paramSeries");
    ASSERT_MSG(params, "param");
    // A reference to the caller's cursor, so each step below moves it directly.
    const char16_t*& at = *text;
    for (;;) {
        while (IsBlank(*at))
            ++at;
        if (!*at || *at == u'>')
            return;
        const char16_t* paramStart = at;
        uint32_t tagParam = 0;
        if (!ParamTable().MatchPrefix(&at, &tagParam)) {
            MarkupReport(u"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"%s\".",
                         paramStart);
            SkipToBlankOrEnd(&at);
            continue;
        }
        ASSERT(tagParam < TAG_PARAMS);
        // The first good value wins: in "size=(1,2) size=(3,4)" the second is reported and
        // dropped. A value that failed to parse left its bit unset, so a later one with the same
        // name can still supply it.
        if (params->Has(tagParam)) {
            MarkupReport(
                u"CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and ignored. Full Context: "
                u"\"%s\".",
                tagStart ? tagStart : paramStart);
            SkipToBlankOrEnd(&at);
            continue;
        }
        // The bit is set only after a successful parse, so Has() vouches for the value stored in
        // params. One bit per parameter number means the numbers must stay below 32.
        if (ConvertValue(&at, tagParam, params))
            params->specifiedParams |= 1u << tagParam;
        else
            SkipToBlankOrEnd(&at);
    }
}

// Accepts "#" with six hex digits, "@" with a colour name, "$" with a text style name, "0x" with
// up to eight hex digits, or plain decimal. On failure the cursor stays put, except in the "#"
// form, where it moves to the offending character.
bool ConvertParamUnsigned(const char16_t** text, uint32_t* value, bool inCoordinate) {
    ASSERT_MSG(text && *text, "paramSeries");
    ASSERT_MSG(value, "value");
    const char16_t* at = *text;
    if (*at == u'#') {
        uint32_t rgb = 0;
        // Digits sit at offsets 1 to 6. A terminator isn't a hex digit, so a short string ends the
        // loop before anything behind it is read. "#32F00d" becomes 0xFF32F00D.
        for (uint32_t i = 1; i <= 6; ++i) {
            if (!IsHex(at[i])) {
                MarkupReport(
                    u"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text that should "
                    u"be a set of six hex digits. Both upper and lower case letters are accepted. Example of a correct "
                    u"number: \"#32F00d\". Context: \"%s\".",
                    at);
                *text = at + i;
                return false;
            }
            rgb = rgb << 4 | HexValue(at[i]);
        }
        *value = 0xFF000000 | rgb;
        *text = at + 7;
        return true;
    }
    if (*at == u'@' || *at == u'$') {
        char16_t name[NAME_CHARS + 1];
        // A separate cursor, so an unknown name leaves the caller's position unchanged.
        const char16_t* nameAt = at + 1;
        if (!ReadName(&nameAt, name))
            return false;
        if (*at == u'@') {
            if (!ColorTable().Find(name, value))
                return false;
        } else {
            int32_t style = FrameFindTextStyle(name);
            if (style < 0)
                return false;
            *value = uint32_t(style);
        }
        *text = nameAt;
        return true;
    }
    // at[1] is read only once at[0] is known to be "0", so it is at worst the terminator. The bit
    // trick accepts "0X" as well.
    if (at[0] == u'0' && (at[1] | 0x20) == u'x') {
        uint32_t number = 0;
        uint32_t digits = 0;
        at += 2;
        // Eight digits fill 32 bits, and a ninth is left unread. Unlike the "#" form, the top byte
        // is taken as written: "0x80FFFFFF" keeps 0x80.
        while (digits < 8 && IsHex(*at)) {
            number = number << 4 | HexValue(*at++);
            ++digits;
        }
        if (!digits)
            return false;
        *value = number;
        *text = at;
        return true;
    }
    if (!IsDigit(*at))
        return false;
    // The wider type lets the overflow test run after each digit: 4294967295 passes, while
    // 4294967296 is seen and refused before it could wrap.
    uint64_t number = 0;
    while (IsDigit(*at)) {
        number = number * 10 + uint32_t(*at++ - u'0');
        if (number > UINT32_MAX)
            return false;
    }
    // Inside a coordinate the comma separates dimensions, so it is expected there. Elsewhere
    // "1,234" yields 1 with a warning and still succeeds, with the cursor left on the comma.
    if ((*at == u',' || *at == u'.') && !inCoordinate)
        MarkupReport(
            u"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found inside of text for an "
            u"unsigned integer. If this is because of a numerical substitution being made during text decoding, please "
            u"use \"[nosep]\" to remove these digit serperators. Context: \"%s\".",
            *text);
    *value = uint32_t(number);
    *text = at;
    return true;
}

// Reads "(a, b)" with dims numbers, each in a form ConvertParamUnsigned takes, so signs and
// fractions are refused. It moves the caller's cursor even when it fails, and values may then be
// partly filled.
bool ConvertParamCoordinateFloat(const char16_t** text, uint32_t dims, float* values) {
    ASSERT_MSG(text && *text, "coordinateStart");
    ASSERT_MSG(values, "value");
    const char16_t* start = *text;
    const char16_t*& at = *text;
    if (*at != u'(') {
        MarkupReport(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left "
                     u"parenthesis. Example: \"(200, 100)\" Context: \"%s\".",
                     start);
        return false;
    }
    ++at;
    for (uint32_t i = 0; i < dims; ++i) {
        while (IsBlank(*at))
            ++at;
        uint32_t value = 0;
        if (!ConvertParamUnsigned(&at, &value, true)) {
            // i is the number of dimensions already read: "(200,)" with dims of 2 reports that 2
            // were expected and 1 was parsed.
            MarkupReportNumbers(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but "
                                u"only %u dimension(s) could be parsed out. Context: \"%s\".",
                                2, dims, i, 0, start);
            return false;
        }
        values[i] = float(value);
        while (IsBlank(*at))
            ++at;
        // Leaves before a comma is demanded, since none follows the last dimension.
        if (i + 1 == dims)
            break;
        if (*at != u',') {
            MarkupReport(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was expected, but "
                         u"could not be found. Context: \"%s\".",
                         start);
            return false;
        }
        ++at;
    }
    if (*at == u')') {
        ++at;
        return true;
    }
    // The closing parenthesis may be missing at the end of the tag or text: "(200, 100>" is
    // accepted and the ">" is left for the caller. "(1,2,3)" with dims of 2 stops on the second
    // comma and fails below.
    if (!*at || *at == u'>')
        return true;
    MarkupReportNumbers(u"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but the "
                        u"coordinate's end was not found after %u dimensions were parsed out. Context: \"%s\".",
                        2, dims, dims, 0, start);
    return false;
}

}  // namespace CtlTextMl
