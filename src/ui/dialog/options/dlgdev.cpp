// The developer dialogs the game view's developer keys open: the sound
// tuning dialog (listener roll-off, live, and a level per sound category)
// and the text style sheet (every text style with a sample and the words
// of its font, effects, colour and height, then the markup colours).
#include "ui/dialog/options/dlgdev.h"

#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/sound/sndmain.h"
#include "engine/text/text.h"
#include "game/const/textdata.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"
#include "ui/game/gmview.h"

#include <algorithm>
#include <cstdarg>
#include <iterator>
#include <string>

namespace {

// Two independent dialogs, each a frame class reached through its own procedure. The sound dialog
// is made of label, slider and value triples with regular child codes, so a slider's notification
// is turned back into a table row by division, and its values live in static tables that outlast
// the dialog. Tuning sliders feed SndSetRolloff at once, while category levels are stored for
// DlgDevSoundGetLevel. The text sheet is filled once, in OnCreate, and afterwards only measures
// and lays out its view. DlgDevRegisterProcs makes both dialogs known to the game view.
constexpr uint32_t TEXT_LITERAL = 8;
constexpr uint32_t CLASS_STYLES = 0x20;
constexpr uint32_t LABEL_STYLES = 0x20000;
constexpr uint32_t FALL_OFF_LABEL_STYLES = 0xA0000;
constexpr uint32_t TEXT_STYLES = 0x20000;

// Wraps plain text as coded text, the form in which this file hands text to its controls and frame
// titles.
const char16_t* Literal(const char16_t* text) {
    return TextEncode(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, text, 0);
}

// ---- Sound tuning ----------------------------------------------------------------

struct Tuning {
    const char16_t* label;
    int32_t min, max;
    // A whole number, as the slider delivers it. FallOff, MinDist and MaxDist are in hundredths,
    // so 100 stands for 1.00 and 30 for 0.30, while DefDist counts whole units.
    int32_t value;
};
// Kept while the program runs, across closing and opening the dialog.
Tuning s_tuning[] = {
    {u"FallOff", 0, 1000, 100},
    {u"MinDist", 0, 100, 30},
    {u"MaxDist", 1, 10000, 1200},
    {u"DefDist", 1, 500, 90},
};
// Indices into s_tuning. The row also fixes the child codes, so reordering the table means
// changing these as well.
constexpr uint32_t FALL_OFF = 0, MIN_DIST = 1, MAX_DIST = 2, DEF_DIST = 3;

// One level per category, in the row order of DlgDevSoundCategory. The levels start at 0, which is
// LEVEL_MAX, the upper end of the slider.
int32_t s_levels[DLG_DEV_SOUND_CATEGORIES];
// Number of sound dialogs alive. The assertions in OnCreate and OnDestroy hold it to one at most.
uint32_t s_soundInstance = 0;

constexpr int32_t LEVEL_MIN = -4000;
constexpr int32_t LEVEL_MAX = 0;
// Tuning row r uses codes 3r for the label, 3r + 1 for the slider and 3r + 2 for the value, which
// fills 0 to 11. The two computed lines follow at 12 and 13, and category k then uses 14 + 3k to
// 16 + 3k.
constexpr int32_t CHILD_DEF_MIN = 12;
constexpr int32_t CHILD_DEF_MAX = 13;
constexpr int32_t CHILD_FIRST_CATEGORY = 14;
// Four tuning rows of 3, the 2 computed lines and 23 categories of 3 make 12 + 2 + 69 = 83. This
// sizes the array OnCreate fills, so it must be raised along with any added control.
constexpr uint32_t SOUND_CHILDREN = 83;
constexpr int32_t ROW_HEIGHT = 24;
constexpr int32_t DIALOG_WIDTH = 404;

// The row decides how the number reads: 100 in the FallOff row gives 1.00, 90 in the DefDist row
// gives 90', and 30 in the MinDist row gives 30%.
std::u16string TuningText(uint32_t row) {
    char16_t buffer[32];
    const int32_t v = s_tuning[row].value;
    if (row == FALL_OFF)
        StrPrintf(buffer, unsigned(std::size(buffer)), u"%.2f", double(v) / 100.0);
    else if (row == DEF_DIST)
        StrPrintf(buffer, unsigned(std::size(buffer)), u"%u'", uint32_t(v));
    else
        StrPrintf(buffer, unsigned(std::size(buffer)), u"%u%%", uint32_t(v));
    return buffer;
}

class CDevSound : public CUiFrame {
public:
    void OnCreate(uintptr_t /*createParam*/) override;
    void OnDestroy() override { ASSERT_MSG(!--s_soundInstance, "!--s_instance"); }
    void OnChildNotify(const FrameNotifyMsg* notify) override;

private:
    FrameId Child(int32_t code) const { return FrameGetChild(m_frameId, code); }
    FrameId MakeText(int32_t code, uint32_t styles, const char16_t* text) {
        const CtlTextCreateParam param{Literal(text)};
        return FrameCreate(m_frameId, styles, code, CtlTextProc, reinterpret_cast<uintptr_t>(&param), nullptr);
    }
    FrameId MakeSlider(int32_t code, int32_t min, int32_t max, int32_t value) {
        const CtlSliderRange range{min, max};
        const FrameId slider =
            FrameCreate(m_frameId, 0, code, UiCtlSliderProc, reinterpret_cast<uintptr_t>(&range), nullptr);
        // Clamped so that the slider is given a value inside the range it was created with.
        CtlSliderSetValue(slider, std::clamp(value, min, max));
        return slider;
    }
    void WriteComputed();
};

void CDevSound::OnCreate(uintptr_t /*createParam*/) {
    // Opening a second sound dialog while one is alive trips this, because the two would share the
    // static values without seeing each other's changes.
    ASSERT_MSG(!s_soundInstance++, "!s_instance++");
    FrameSetTitle(m_frameId, Literal(u"DlgDevSound"));
    FrameFormControl controls[SOUND_CHILDREN];
    uint32_t count = 0;
    // Only records the position for the form registered below; the frames themselves come from
    // MakeText and MakeSlider. Row r is offset by 24 + 24 * r from the top, so row 0 is at 24 and
    // row 4 at 120.
    auto place = [&](int32_t code, int32_t x, int32_t row, int32_t width) {
        controls[count++] = {code, x, ROW_HEIGHT + ROW_HEIGHT * row, width, ROW_HEIGHT, FRAME_FORM_ANCHOR_LEFT |
                             FRAME_FORM_ANCHOR_TOP, width, ROW_HEIGHT};
    };
    for (uint32_t row = 0; row < std::size(s_tuning); ++row) {
        const int32_t base = int32_t(row * 3);
        MakeText(base, row == FALL_OFF ? FALL_OFF_LABEL_STYLES : LABEL_STYLES, s_tuning[row].label);
        MakeSlider(base + 1, s_tuning[row].min, s_tuning[row].max, s_tuning[row].value);
        MakeText(base + 2, TEXT_STYLES, TuningText(row).c_str());
        place(base, 20, int32_t(row), 64);
        place(base + 1, 84, int32_t(row), 256);
        place(base + 2, 340, int32_t(row), 64);
    }
    // Created empty, because WriteComputed fills both at the end of this function.
    MakeText(CHILD_DEF_MIN, TEXT_STYLES, u"");
    MakeText(CHILD_DEF_MAX, TEXT_STYLES, u"");
    place(CHILD_DEF_MIN, 20, 4, 192);
    place(CHILD_DEF_MAX, 212, 4, 192);
    for (uint32_t k = 0; k < DLG_DEV_SOUND_CATEGORIES; ++k) {
        const int32_t base = CHILD_FIRST_CATEGORY + int32_t(3 * k);
        MakeText(base, LABEL_STYLES, DlgDevSoundCategory(k).name);
        MakeSlider(base + 1, LEVEL_MIN, LEVEL_MAX, s_levels[k]);
        char16_t value[16];
        // Shows the clamped level, so that the text agrees with the value MakeSlider sets.
        StrPrintf(value, unsigned(std::size(value)), u"%d", std::clamp(s_levels[k], LEVEL_MIN, LEVEL_MAX));
        MakeText(base + 2, TEXT_STYLES, value);
        // Row 4 holds the two computed lines, so the categories start at row 5.
        place(base, 20, int32_t(5 + k), 64);
        place(base + 1, 84, int32_t(5 + k), 256);
        place(base + 2, 340, int32_t(5 + k), 64);
    }
    ASSERT_MSG(count == SOUND_CHILDREN, "count == 83");
    // With 23 categories this is 24 + 24 * 27 + 48 = 720. The last row, 27, ends at 696, which
    // leaves one row height free below it.
    const int32_t height = ROW_HEIGHT + ROW_HEIGHT * int32_t(4 + DLG_DEV_SOUND_CATEGORIES) + 48;
    FrameSetPos(m_frameId, {0, 0});
    FrameSetSize(m_frameId, {float(DIALOG_WIDTH), float(height)});
    FrameRegisterForm(m_frameId, u"GmView-DlgDevSound", DIALOG_WIDTH, height, count, controls);
    // Has to come after the two computed texts are created, since it looks them up by child code.
    WriteComputed();
}

// MinDist and MaxDist are percentages of DefDist. With the initial 90, 30 and 1200 the lines read
// 27.00' and 1080.00'.
void CDevSound::WriteComputed() {
    const float def = float(s_tuning[DEF_DIST].value);
    char16_t text[48];
    StrPrintf(text, unsigned(std::size(text)), u"DefMinDist: %.2f'", double(def * float(s_tuning[MIN_DIST].value) / 100.0f));
    CtlTextSetCodedText(Child(CHILD_DEF_MIN), Literal(text));
    StrPrintf(text, unsigned(std::size(text)), u"DefMaxDist: %.2f'", double(def * float(s_tuning[MAX_DIST].value) / 100.0f));
    CtlTextSetCodedText(Child(CHILD_DEF_MAX), Literal(text));
}

void CDevSound::OnChildNotify(const FrameNotifyMsg* notify) {
    // Changes and the final release take the same path, so a value is applied while the slider
    // moves and again when it is let go.
    if (notify->notifyId != CTL_SLIDER_NOTIFY_CHANGED && notify->notifyId != CTL_SLIDER_NOTIFY_RELEASED)
        return;
    const int32_t code = notify->childCode;
    const int32_t value = int32_t(intptr_t(notify->param));
    // Within a triple the slider has remainder 1. Code 21 gives 21 - 14 = 7, which leaves
    // remainder 1 and yields category 7 / 3 = 2.
    if (code >= CHILD_FIRST_CATEGORY + 1 && (code - CHILD_FIRST_CATEGORY) % 3 == 1) {
        const uint32_t k = uint32_t(code - CHILD_FIRST_CATEGORY) / 3;
        if (k >= DLG_DEV_SOUND_CATEGORIES)
            return;
        s_levels[k] = std::clamp(value, LEVEL_MIN, LEVEL_MAX);
        char16_t text[16];
        StrPrintf(text, unsigned(std::size(text)), u"%d", s_levels[k]);
        CtlTextSetCodedText(Child(code + 1), Literal(text));
        return;
    }
    // Lets through 1, 4, 7 and 10, the tuning sliders. The upper bound is needed because 13, a
    // computed line, also leaves remainder 1; negative codes fail the remainder test.
    if (code > 10 || code % 3 != 1)
        return;
    const uint32_t row = uint32_t(code) / 3;
    s_tuning[row].value = std::clamp(value, s_tuning[row].min, s_tuning[row].max);
    CtlTextSetCodedText(Child(code + 1), Literal(TuningText(row).c_str()));
    // FallOff has no part in the computed distances, so only the other three rows refresh them.
    if (row != FALL_OFF)
        WriteComputed();
    // All four values are sent whichever slider moved. The initial ones arrive as 1.0, 0.3, 12.0
    // and 90 * 12 = 1080.
    SndSetRolloff(float(s_tuning[FALL_OFF].value) / 100.0f, float(s_tuning[MIN_DIST].value) / 100.0f,
                  float(s_tuning[MAX_DIST].value) / 100.0f, float(s_tuning[DEF_DIST].value) * 12.0f);
}

// ---- The text style sheet ------------------------------------------------------------

constexpr const char16_t* STYLE_NAMES[] = {u"BODY",     u"BODY_EMPHASIS",     u"BODY_DEEMPHASIS", u"CONTROL",
                                           u"CONTROL_DISABLED", u"CONTROL_HIGHLIGHT", u"TITLEBAR", u"HEADER_1",
                                           u"HEADER_2", u"BANNER_SUB",        u"BANNER",          u"CINECAPTION"};
// Indexed by font number, in a different order from STYLE_NAMES: index 2 is TITLEBAR here but
// BODY_DEEMPHASIS there.
constexpr const char16_t* FONT_NAMES[] = {u"BODY",     u"BODY_EMPHASIS", u"TITLEBAR",   u"HEADER_1",
                                          u"HEADER_2", u"CINECAPTION",   u"BANNER_SUB", u"BANNER"};
struct EffectName {
    uint32_t bit;
    const char16_t* name;
};
// The order here is the order in which DlgDevTextDescribe lists the names. Bits missing from the
// table show up there as a question mark.
constexpr EffectName EFFECTS[] = {{0x1, u"Bold"},   {0x2, u"Hotkey"},         {0x4, u"Inverse"},
                                  {0x8, u"Outline"}, {0x10, u"Shadow"},        {0x20, u"Shadow Inverse"},
                                  {0x40, u"Shadow Soft"}, {0x80, u"Strikeout"}, {0x100, u"Underline"}};
constexpr const char16_t* MARKUP_COLORS[] = {u"@CinName",     u"@ItemCommon", u"@ItemEnhance", u"@ItemUncommon",
                                             u"@ItemRare",    u"@ItemUnique", u"@ItemDull",    u"@ItemBasic",
                                             u"@ItemBonus",   u"@ItemAssign", u"@ItemCustom",  u"@ItemRestrict",
                                             u"@Label",       u"@Quest",      u"@Warning"};
constexpr uint32_t TEXT_SAMPLE = 41;
constexpr uint32_t DESCRIPTION_ARGB = 0xFFC7F0FE;
constexpr uint32_t MARKUP_TEXT_STYLE = 9;
constexpr uint32_t VIEW_STYLES = 0x20380;
constexpr uint32_t TEXT_SHEET_DIALOG_FLAGS = 0x59;
constexpr int32_t CHILD_VIEW = 0;

// Each call formats through a buffer of 256 characters, so a long description has to be built from
// several calls, as DlgDevTextDescribe does.
void Append(std::u16string* out, const char16_t* format, ...) {
    char16_t buffer[256];
    va_list args;
    va_start(args, format);
    StrPrintfV(buffer, unsigned(std::size(buffer)), format, args);
    va_end(args);
    *out += buffer;
}

FrameId AddItem(FrameId list, int32_t code, FrameProc proc, uintptr_t param) {
    const CtlFrameListItemDesc item{0, code, proc, param};
    return CtlFrameListAddItem(list, &item);
}

class CDevText : public CUiFrame {
public:
    void OnCreate(uintptr_t /*createParam*/) override {
        const CtlViewPageDesc page{0, CtlFrameListProc, 0};
        const FrameId view = FrameCreate(m_frameId, VIEW_STYLES, CHILD_VIEW, UiCtlViewProc,
                                         reinterpret_cast<uintptr_t>(&page), nullptr);
        const FrameId list = CtlViewGetPage(view);
        // Codes count up across the whole list: style s has its sample at 2s and its description
        // at 2s + 1, and the markup lines carry on after the last style.
        int32_t code = 0;
        for (uint32_t style = 0; style < CONST_TEXT_STYLES; ++style) {
            const CtlTextCreateParam sample{TextEncodeId(TEXT_SAMPLE)};
            FrameSetTextStyle(AddItem(list, code++, CtlTextProc, reinterpret_cast<uintptr_t>(&sample)), style);
            const std::u16string description = DlgDevTextDescribeStyle(style);
            const CtlTextCreateParam text{Literal(description.c_str())};
            CtlTextSetColor(AddItem(list, code++, CtlTextProc, reinterpret_cast<uintptr_t>(&text)), DESCRIPTION_ARGB);
        }
        for (const char16_t* name : MARKUP_COLORS) {
            char16_t markup[96];
            // The name is used both as the colour reference and as the visible text, so each line
            // shows a colour's name in that colour.
            StrPrintf(markup, unsigned(std::size(markup)), u"<c=%s>%s</c>", name, name);
            const CtlTextMlCreateParam param{Literal(markup)};
            FrameSetTextStyle(AddItem(list, code++, CtlTextMlProc, reinterpret_cast<uintptr_t>(&param)),
                              MARKUP_TEXT_STYLE);
        }
        FrameAddClass(m_frameId, UiCtlDlgProc, TEXT_SHEET_DIALOG_FLAGS);
        FrameSetTitle(m_frameId, Literal(u"DlgDevText"));
    }
    // Not an override: DlgDevTextProc calls it directly. The dialog takes the size its view asks
    // for, and the caller's size is left untouched if there is no view.
    void Measure(const FrameMsgMeasure* measure) {
        if (const FrameId view = FrameGetChild(m_frameId, CHILD_VIEW))
            FrameMeasure(measure->size, view, {measure->width, measure->height});
    }
    void OnLayout(const FrameMsgSize* size) override {
        if (const FrameId view = FrameGetChild(m_frameId, CHILD_VIEW))
            FrameSetRect(view, {0, 0}, {size->width, size->height});
    }
};

}  // namespace

int32_t DlgDevSoundProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // Class setup is answered here and returns before the instance code. It makes UiCtlTipProc the
    // base procedure, whereas DlgDevTextProc adds style bits and leaves the base as it is.
    if (hdr->msgId == FRAME_MSG_CLASS_INIT) {
        FrameClassInitMsg* init = static_cast<FrameClassInitMsg*>(msg);
        init->baseProc = UiCtlTipProc;
        *init->styles |= CLASS_STYLES;
        return 0;
    }
    return UiCtlInstance<CDevSound>::Proc(hdr, msg, out);
}

int32_t DlgDevTextProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
        *static_cast<FrameClassInitMsg*>(msg)->styles |= CLASS_STYLES;
        return 0;
    case FRAME_MSG_MEASURE:
        // The instance slot is checked first, because Measure needs an object to run on. Without
        // one, the message takes the general path below.
        if (*hdr->param && msg) {
            UiCtlInstance<CDevText>::Ptr(hdr)->Measure(static_cast<const FrameMsgMeasure*>(msg));
            return 0;
        }
        break;
    default:
        break;
    }
    return UiCtlInstance<CDevText>::Proc(hdr, msg, out);
}

// A row's position is its identity: s_levels and the dialog's child codes use the same index, so
// inserting a row shifts the ones after it. The row must be below DLG_DEV_SOUND_CATEGORIES, which
// also sizes the table.
DlgDevSoundCategoryRow DlgDevSoundCategory(uint32_t row) {
    static const DlgDevSoundCategoryRow ROWS[DLG_DEV_SOUND_CATEGORIES] = {
        {u"default", 0xD2FA8D3F}, {u"fires", 0x3049771A},   {u"watfall", 0x8C13AA79}, {u"shrine", 0x31BDB362},
        {u"skillb", 0x308ED5EF},  {u"skills", 0x36B2355F},  {u"skillw", 0x37D8D744},  {u"axehit", 0x370B4B3E},
        {u"hamhit", 0x370B57D9},  {u"swohit", 0x370B5DD1},  {u"arrhit", 0x370B6397},  {u"maghit", 0x370B4D88},
        {u"woosh", 0x302127FA},   {u"plyvoc", 0x30FEE5EE},  {u"monvoc", 0x30FED186},  {u"ambloop", 0xB0BDFF3A},
        {u"ambone", 0x31BE8251},  {u"feet", 0x30036023},    {u"chamhit", 0xD204E481}, {u"caxehit", 0xD203C294},
        {u"cmaghit", 0xD203F73A}, {u"carrhit", 0xD205F293}, {u"speech", 0x32B8CBB6},
    };
    ASSERT_MSG(row < DLG_DEV_SOUND_CATEGORIES, "row < arrsize(s_categories)");
    return ROWS[row];
}

// A row out of range reads as 0, which cannot be told apart from a level still at its initial
// value.
int32_t DlgDevSoundGetLevel(uint32_t row) { return row < DLG_DEV_SOUND_CATEGORIES ? s_levels[row] : 0; }

// Repeats the initial values of s_tuning, so the two must be changed together. Only the stored
// values are set: this does not update the controls of an open dialog or call SndSetRolloff.
void DlgDevSoundResetForTesting() {
    s_tuning[FALL_OFF].value = 100;
    s_tuning[MIN_DIST].value = 30;
    s_tuning[MAX_DIST].value = 1200;
    s_tuning[DEF_DIST].value = 90;
    std::fill(std::begin(s_levels), std::end(s_levels), 0);
}

// Points at the live counter, so a caller that keeps the pointer sees it change as the dialog
// opens and closes.
const uint32_t* DlgDevSoundInstanceCounter() { return &s_soundInstance; }

std::u16string DlgDevTextDescribe(const DlgDevTextStyle& style) {
    std::u16string text;
    // An index beyond its name table prints as a question mark followed by its number, so styles
    // and fonts without a name can still be described.
    const uint32_t index = style.index, font = style.font, effects = style.effects;
    Append(&text, u"    * Style: %s (%d)\n    * Font: %s (%d)\n", index < std::size(STYLE_NAMES) ? STYLE_NAMES[index] : u"?",
           int32_t(index), font < std::size(FONT_NAMES) ? FONT_NAMES[font] : u"?", int32_t(font));
    Append(&text, u"    * Effects: %#x", effects);
    if (effects) {
        // Each known bit by name, the last one closing the list; bits no
        // name stands for close it with "?".
        text += u" (";
        uint32_t left = effects;
        for (const EffectName& effect : EFFECTS) {
            if (!(left & effect.bit))
                continue;
            // Cleared before the name is written, because what is left picks the separator.
            // Effects 0x11 give (Bold, Shadow), while 0x201 gives (Bold, ?), as 0x200 is still set
            // when the loop ends.
            left &= ~effect.bit;
            Append(&text, left ? u"%s, " : u"%s)", effect.name);
            if (!left)
                break;
        }
        if (left)
            text += u"?)";
    }
    text += u"\n";
    Append(&text, u"    * Color (RGB): 0x%X%X%X (%u, %u, %u)\n", style.red, style.green, style.blue, style.red, style.green,
           style.blue);
    Append(&text, u"    * Height: %.1f\n\n", double(style.height));
    return text;
}

std::u16string DlgDevTextDescribeStyle(uint32_t style) {
    const ConstTextStyleData* data = ConstTextStyleGetData(style);
    // If the style has no data, the zeros stay and read as font BODY, no effects and black. The
    // height does not depend on that data.
    DlgDevTextStyle described{style, 0, 0, 0, 0, 0, FrameTextStyleHeight(style)};
    if (data) {
        described.font = data->font;
        described.effects = data->flags;
        described.red = data->red;
        described.green = data->green;
        described.blue = data->blue;
    }
    return DlgDevTextDescribe(described);
}

void DlgDevRegisterProcs() {
    // The string is what the procedure is registered under, so renaming the function alone does
    // not change it.
    GmViewRegisterProc("DlgDevSoundProc", DlgDevSoundProc);
    GmViewRegisterProc("DlgDevTextProc", DlgDevTextProc);
}
