/*
 * Turns a character name into a column of text lines and a few values that other code can ask for.
 * Show does the main work: it looks the name up, decodes the record's summary, stores the values,
 * then sets, shows or hides the lines. The lines must exist by then, so OnCreate makes them before
 * it calls Show. Stack walks the shown lines for both measuring and placing, which keeps the two
 * in step. UiCharInfoProc answers the panel's own messages from the stored values and hands the
 * rest to the instance handler.
 */
#include "ui/pregame/uicharinfo.h"

#include "base/rtl/log/log.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/const/account.h"
#include "game/const/character.h"
#include "game/const/mission.h"
#include "game/summary/charsummary.h"
#include "net/cli/gcaccount.h"
#include "ui/controls/uictlinstance.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t LINE_STYLES = 768;
constexpr uint32_t NAME_TEXT_STYLE = 8;
constexpr TextStringId TEXT_NAME = 8;
constexpr TextStringId TEXT_LEVEL = 458;
constexpr TextStringId TEXT_LOCATION = 455;
constexpr TextStringId TEXT_KIND_PVP = 457;
constexpr TextStringId TEXT_KIND_PVE = 456;
constexpr TextStringId TEXT_PROFESSIONS = 767;
constexpr TextStringId TEXT_NO_PROFESSION = 3;
constexpr TextStringId TEXT_INVALID = 460;
constexpr TextStringId TEXT_KEYED_LOCATION = 511;
// The grammatical markers every line ends with, by the appearance's value 6.
constexpr TextStringId TEXT_MARKER = 10;
constexpr TextStringId TEXT_MARKER_ALT = 11;
constexpr uint32_t APPEARANCE_MARKER = 6;
constexpr uint32_t CHAPTERS_NAMED = 5;

// Creation order, which is also the order the lines stack in.
constexpr int32_t s_lineOrder[] = {UI_CHAR_INFO_CHILD_NAME,    UI_CHAR_INFO_CHILD_PROFESSIONS,
                                   UI_CHAR_INFO_CHILD_KIND,    UI_CHAR_INFO_CHILD_CHAPTER,
                                   UI_CHAR_INFO_CHILD_LEVEL,   UI_CHAR_INFO_CHILD_LOCATION,
                                   UI_CHAR_INFO_CHILD_INVALID};

// The public fields are what UiCharInfoProc reads for its answers. Show rewrites them at each
// call, so they describe the name shown last.
class CUiCharInfo : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnLayout(const FrameMsgSize* size) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;
    void Show(const char16_t* name);

    // These four start with the values an invalid summary leaves, so a question asked before the
    // first Show gets the same answer as for a character that could not be read.
    uint32_t m_chapter = uint32_t(-1);
    uint32_t m_flags = 0;
    uint32_t m_primary = UI_CHAR_INFO_PROFESSION_NONE;
    uint32_t m_secondary = UI_CHAR_INFO_PROFESSION_NONE;

private:
    void SetLine(int32_t child, const char16_t* coded);
    // Lays the shown lines out from the top; answers the height they take.
    float Stack(float width, bool place);

    // Show's cleaned copy of the name, used both for the lookup and for the name line.
    char16_t m_name[GC_CHARACTER_NAME_CHARS + 1] = {};
    // SetLine picks the marker from this, so Show has to set it before the first line is written.
    uint32_t m_appearance = 0;
};

void CUiCharInfo::OnCreate(uintptr_t createParam) {
    for (int32_t child : s_lineOrder) {
        // The lines start without text. Show fills them and decides which are visible.
        const CtlTextCreateParam text{nullptr};
        const FrameId line = FrameCreate(m_frameId, child == UI_CHAR_INFO_CHILD_INVALID ? 0 : LINE_STYLES, child,
                                         CtlTextProc, reinterpret_cast<uintptr_t>(&text), nullptr);
        if (child == UI_CHAR_INFO_CHILD_NAME)
            FrameSetTextStyle(line, NAME_TEXT_STYLE);
    }
    Show(reinterpret_cast<const char16_t*>(createParam));
}

// Adds the marker behind the coded text: TEXT_MARKER_ALT when the appearance's value decodes to 0,
// TEXT_MARKER for anything else. Texts set past this function would lack it.
void CUiCharInfo::SetLine(int32_t child, const char16_t* coded) {
    const TextStringId marker = CharCliAppearanceDecode(APPEARANCE_MARKER, m_appearance) == 0 ? TEXT_MARKER_ALT
                                                                                                : TEXT_MARKER;
    CtlTextSetCodedText(FrameGetChild(m_frameId, child), TextAppendId(coded, marker));
}

// Can be called again for another name. A null, empty or unknown name and an unusable summary take
// the same path: the name line stays, the invalid line appears and the stored values are reset.
void CUiCharInfo::Show(const char16_t* name) {
    // Clearing first terminates the name at any length, and leaves nothing of a longer name shown
    // before.
    std::memset(m_name, 0, sizeof m_name);
    for (uint32_t i = 0; name && i < GC_CHARACTER_NAME_CHARS && name[i]; ++i)
        m_name[i] = name[i] < 0x20 ? u' ' : name[i];   // shown as a literal: no control units
    GcCharacterInfo info{};
    // An empty name skips the lookup and counts as unknown.
    const bool known = m_name[0] && GcGetCharacter(m_name, &info);
    if (!known)
        LogMsg(LOG_SEVERITY_WARNING, "CharInfo: no character record for the selected name");
    // The record's summary length comes from the server: one past its room
    // counts as no summary.
    const uint32_t bytes = info.summaryBytes <= GC_CHARACTER_SUMMARY_BYTES ? info.summaryBytes : 0;
    CCharSummary summary;
    bool converted = false;
    // Decode must answer 1 and must not have converted anything; a summary that needed conversion
    // is treated like a broken one. For an unknown name Decode is not run at all.
    const bool valid = known && summary.Decode(bytes, info.summary, &converted) == 1 && !converted;
    m_appearance = valid ? summary.m_appearance : 0;

    SetLine(UI_CHAR_INFO_CHILD_NAME, TextEncode(TEXT_NAME, TEXT_PARAM_LITERAL_FIRST, m_name, 0));
    // These five appear together and the invalid line in their place. Hidden lines are skipped by
    // Stack, so they leave no hole. The chapter line may be hidden again further down.
    for (int32_t child : {UI_CHAR_INFO_CHILD_CHAPTER, UI_CHAR_INFO_CHILD_LEVEL, UI_CHAR_INFO_CHILD_LOCATION,
                          UI_CHAR_INFO_CHILD_PROFESSIONS, UI_CHAR_INFO_CHILD_KIND})
        FrameShow(FrameGetChild(m_frameId, child), valid);
    FrameShow(FrameGetChild(m_frameId, UI_CHAR_INFO_CHILD_INVALID), !valid);
    if (!valid) {
        // Without the reset, the messages would go on answering for the character shown before.
        m_chapter = uint32_t(-1);
        m_primary = m_secondary = UI_CHAR_INFO_PROFESSION_NONE;
        m_flags = 0;
        SetLine(UI_CHAR_INFO_CHILD_INVALID, TextEncodeId(TEXT_INVALID));
        FrameInvalidate(m_frameId);
        return;
    }
    m_chapter = summary.m_chapter;
    m_primary = summary.GetPrimaryProfession();
    m_secondary = summary.m_secondaryProfession;
    // The bits add up: a valid PvP character with weapons shown gives 7, a valid one with neither
    // gives 2.
    m_flags = UI_CHAR_INFO_FLAG_VALID | (summary.m_pvp ? UI_CHAR_INFO_FLAG_PVP : 0) |
              (summary.m_showWeapons ? UI_CHAR_INFO_FLAG_WEAPONS : 0);

    // Location: a keyed place (a guild hall, an instance) has one text; a
    // known map its name; otherwise the line keeps what it said.
    if (summary.HasLocationKey()) {
        // The key is tested before the map id, so a summary with both shows the keyed text.
        SetLine(UI_CHAR_INFO_CHILD_LOCATION, TextEncode(TEXT_LOCATION, TEXT_PARAM_SEGMENT_FIRST,
                                                        TextEncodeId(TEXT_KEYED_LOCATION), 0));
    } else if (summary.m_mapId != 0) {
        const ConstMissionClientData* map = ConstMissionGetClientData(summary.m_mapId);
        if (map && map->name != TEXT_STRING_NONE)
            SetLine(UI_CHAR_INFO_CHILD_LOCATION,
                    TextEncode(TEXT_LOCATION, TEXT_PARAM_SEGMENT_FIRST, TextEncodeId(map->name), 0));
    }
    const FrameId chapterLine = FrameGetChild(m_frameId, UI_CHAR_INFO_CHILD_CHAPTER);
    // PvP characters have no chapter line. The line was shown with the others above, so both
    // branches set its visibility again.
    if (summary.m_pvp) {
        SetLine(UI_CHAR_INFO_CHILD_KIND, TextEncodeId(TEXT_KIND_PVP));
        FrameShow(chapterLine, 0);
    } else {
        SetLine(UI_CHAR_INFO_CHILD_KIND, TextEncodeId(TEXT_KIND_PVE));
        // Chapters 1 to 5 have a text. For 0 or 6 the lookup is not made and the line is hidden.
        const bool named = m_chapter >= 1 && m_chapter <= CHAPTERS_NAMED;
        if (named)
            SetLine(UI_CHAR_INFO_CHILD_CHAPTER, TextEncodeId(ConstChapterGetTextB(m_chapter)));
        FrameShow(chapterLine, named);
    }
    SetLine(UI_CHAR_INFO_CHILD_LEVEL, TextEncode(TEXT_LEVEL, TEXT_PARAM_NUMBER_FIRST, summary.m_level, 0));
    // Folds "none" (11) and anything above it into 0, so the tests below need just non-zero. The
    // members keep the raw value: a secondary of 11 is 0 here, while its message still answers 11.
    const uint32_t primary = m_primary < UI_CHAR_INFO_PROFESSION_NONE ? m_primary : 0;
    const uint32_t secondary = m_secondary < UI_CHAR_INFO_PROFESSION_NONE ? m_secondary : 0;
    const char16_t* professions;
    // Two professions share one text with two numbered segments. A secondary without a primary
    // falls through to the last branch and reads as no profession.
    if (primary && secondary)
        professions = TextEncode(TEXT_PROFESSIONS, TEXT_PARAM_SEGMENT_FIRST,
                                 TextEncodeId(ConstCharGetProfessionName(primary)), TEXT_PARAM_SEGMENT_FIRST + 1,
                                 TextEncodeId(ConstCharGetProfessionName(secondary)), 0);
    else if (primary)
        professions = TextEncodeId(ConstCharGetProfessionName(primary));
    else
        professions = TextEncodeId(TEXT_NO_PROFESSION);
    SetLine(UI_CHAR_INFO_CHILD_PROFESSIONS, professions);
    // Needed on both ways out of Show, since either may have changed which lines are visible and
    // what they say.
    FrameInvalidate(m_frameId);
}

// Puts half a text height above each shown line and none below the last. With a gap of 8 and lines
// of 20 and 16, they take 8 to 28 and 36 to 52, and the answer is 52.
float CUiCharInfo::Stack(float width, bool place) {
    const float gap = FrameGetTextStyleHeight(m_frameId) / 2;
    float top = 0;
    for (int32_t child : s_lineOrder) {
        const FrameId line = FrameGetChild(m_frameId, child);
        if (!line || !FrameIsShown(line))
            continue;
        top += gap;
        FrameSize size{0, 0};
        // The line is measured at the panel's width less the left inset: 256 gives 241, and a
        // panel narrower than the inset gives 0.
        FrameMeasure(&size, line, FrameSize{std::max(0.0f, width - UI_CHAR_INFO_INSET), 0});
        // A line that measures lower than its text style, such as an empty one, still takes one
        // row.
        const float height = std::max(size.height, FrameGetTextStyleHeight(line));
        if (place) {
            // The values are left, bottom, right, top. Anchored on both sides, the line starts 15
            // in from the left and stretches to the right edge.
            const FramePlacement at{FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_TOP, UI_CHAR_INFO_INSET,
                                    top + height, 0, top};
            FrameSetPlacement(line, &at);
        }
        top += height;
    }
    return top;
}

void CUiCharInfo::OnLayout(const FrameMsgSize* size) {
    if (size && size->width > 0 && size->height > 0)
        Stack(size->width, true);
}

void CUiCharInfo::OnMeasure(const FrameMsgMeasure* measure) {
    if (!measure || !measure->size)
        return;
    // Same walk as in OnLayout but without moving anything, so measuring has no effect on the
    // lines.
    const float height = Stack(measure->width, false);
    // An offered width of 300 has its lines measured at 285 and answers 315. The minimum of 256
    // applies below an offer of 241.
    measure->size->width = std::max(measure->width + UI_CHAR_INFO_INSET, UI_CHAR_INFO_MIN_WIDTH);
    measure->size->height = std::max(height, UI_CHAR_INFO_MIN_HEIGHT);
}

}  // namespace

int32_t UiCharInfoProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    // The range test relies on the panel's message numbers being consecutive, 70 to 75. A new
    // message has to extend the range as well as the switch.
    if (hdr->msgId >= UI_CHAR_INFO_MSG_GET_CHAPTER && hdr->msgId <= UI_CHAR_INFO_MSG_SHOW) {
        // Both the pointer and what it points to must be set before the panel is fetched.
        // Otherwise the call returns 0 and leaves the answer unwritten.
        if (!hdr->param || !*hdr->param)
            return 0;
        CUiCharInfo* panel = UiCtlInstance<CUiCharInfo>::Ptr(hdr);
        uint32_t* answer = static_cast<uint32_t*>(out);
        switch (hdr->msgId) {
        case UI_CHAR_INFO_MSG_GET_CHAPTER:
            if (answer)
                *answer = panel->m_chapter;
            return 0;
        case UI_CHAR_INFO_MSG_GET_PVP:
            // Answers the bare flag bit: 1 or 0 here, but 2 or 0 for the valid flag below, so
            // callers should test for non-zero.
            if (answer)
                *answer = panel->m_flags & UI_CHAR_INFO_FLAG_PVP;
            return 0;
        case UI_CHAR_INFO_MSG_GET_PRIMARY:
            if (answer)
                *answer = panel->m_primary;
            return 0;
        case UI_CHAR_INFO_MSG_GET_SECONDARY:
            if (answer)
                *answer = panel->m_secondary;
            return 0;
        case UI_CHAR_INFO_MSG_GET_VALID:
            if (answer)
                *answer = panel->m_flags & UI_CHAR_INFO_FLAG_VALID;
            return 0;
        case UI_CHAR_INFO_MSG_SHOW:
            panel->Show(static_cast<const char16_t*>(msg));
            return 0;
        default:
            return 0;
        }
    }
    return UiCtlInstance<CUiCharInfo>::Proc(hdr, msg, out);
}
