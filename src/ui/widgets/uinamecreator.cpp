/*
 * Builds a name entry out of child frames: a mode list, an edit field, a result line, a hint and
 * one line per naming rule. A mode change runs RefreshRules and then Validate, a text change runs
 * Validate alone, and the parent is notified after that, so a validity query it makes then reads
 * the new result. The creator does not store the mode but reads it from the list's selection,
 * while each rule line keeps its own mode and pass state, set by message. Measuring and layout
 * share Place, which keeps the two in step.
 */
#include "ui/widgets/uiwidgets.h"

#include "core/error/error.h"
#include "engine/controls/ctldroplist.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "net/cli/gcaccount.h"
#include "net/gamelib/gamelib.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int32_t CHILD_MODES = 0;
constexpr int32_t CHILD_EDIT = 1;
constexpr int32_t CHILD_HINT = 2;
constexpr int32_t CHILD_MODES_LABEL = 3;
constexpr int32_t CHILD_RESULT = 4;
constexpr int32_t CHILD_RULES_CHECK_FIRST = 5;
constexpr uint32_t RULE_CHECKS = 6;
// One past the last rule line: 5 + 6 = 11, so the rule lines use child codes 5 to 10.
constexpr int32_t CHILD_RULES_CHECK_TERM = CHILD_RULES_CHECK_FIRST + int32_t(RULE_CHECKS);

constexpr uint32_t CHILD_STYLES = 0x300;
constexpr uint32_t EDIT_STYLES_TAG = 0x922300;
constexpr uint32_t EDIT_STYLES_NAME = 0x92E300;
constexpr uint32_t PLACE = FRAME_MARGINS_CONSUME_Y | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT;   // 0x114
constexpr float TEXT_HEIGHT = 16.0f;
constexpr float EDIT_WIDTH = 250.0f;
// The limit handed to the edit read and the validators. The arrays in Validate hold one zeroed
// element more, so the text ends even if 33 characters are written.
constexpr uint32_t VALIDATE_CHARS = 33;

constexpr TextStringId TEXT_MODE_LABEL = 1165;
// Indexed by mode number, not by position in the drop list.
constexpr TextStringId TEXT_MODE[NAME_MODES] = {1166, 1167, 1168, 1169, 1170};
constexpr TextStringId TEXT_HINT_FIRST = 1175;   // modes 1 to 4
constexpr TextStringId TEXT_RESULT_BAD_CHAR = 1173;
constexpr TextStringId TEXT_RESULT_VACANT = 1171;
constexpr TextStringId TEXT_RESULT_OK = 1172;
constexpr TextStringId TEXT_NO_MODE = 3;

// Rule flags and the check line that shows each; 16 and 32 share one.
struct RuleCheck {
    uint32_t flags;
    uint32_t check;
};
// The order here is not the order of display: Place walks the child codes, so check 2, last in
// this table, still appears above check 3.
constexpr RuleCheck s_ruleChecks[] = {
    {NAME_RULE_FLAG_MAXIMUM_CHARS, 0}, {NAME_RULE_FLAG_MINIMUM_CHARS, 1}, {NAME_RULE_FLAG_NATIVE_CHARS, 3},
    {NAME_RULE_FLAG_TWO_WORDS, 4},     {NAME_RULE_FLAG_NO_SPACES, 5},
    {NAME_RULE_FLAG_NO_FOREIGN_CHARS | NAME_RULE_FLAG_NO_DIGITS, 2},
};

constexpr uint32_t IMAGE_PASS = 1;
constexpr uint32_t IMAGE_FAIL = 3;
UiClassArt s_ruleImages{"sm_imageList", 0, 7, 26, {32, 32}, {64, 64}, 157942, 4};

// The mask decides which lines RefreshRules shows and which of them Validate updates, so both have
// to take it from here.
uint32_t RuleMask(uint32_t type, int mode) {
    return type == UI_NAME_CREATOR_TAG ? NameGetTagRules(mode) : NameGetRules(mode);
}

void Limits(uint32_t type, int mode, unsigned* cchMin, unsigned* cchMax) {
    switch (type) {
    case UI_NAME_CREATOR_CHARACTER:
        NameGetCharacterLimits(mode, cchMin, cchMax);
        return;
    case UI_NAME_CREATOR_GUILD:
        NameGetGuildLimits(mode, cchMin, cchMax);
        return;
    default:
        NameGetTagLimits(mode, cchMin, cchMax);
        return;
    }
}

// The line of a rule check: the string while it fails (the next id when it
// passes) and its argument.
TextStringId RuleText(uint32_t check, uint32_t type, int mode, bool pass, int32_t* argument) {
    unsigned cchMin = 0, cchMax = 0;
    // Only checks 0 and 1 use a limit as the argument. The others leave it at -1, which tells
    // Rebuild to encode the id alone.
    Limits(type, mode, &cchMin, &cchMax);
    *argument = -1;
    TextStringId failed = TEXT_NO_MODE;
    switch (check) {
    case 0:
        failed = 1179;
        *argument = int32_t(cchMax);
        break;
    case 1:
        failed = 1181;
        *argument = int32_t(cchMin);
        break;
    case 2: {
        static constexpr TextStringId BY_MODE[] = {1193, 1195, 1197, 1199};
        // Modes 0 to 3 have their own string; past the table the type decides, so mode 4 fails
        // with 1203 for a tag and 1201 for a character or guild name.
        if (mode >= 0 && mode < 4)
            failed = BY_MODE[mode];
        else
            failed = type == UI_NAME_CREATOR_TAG ? 1203 : 1201;
        break;
    }
    case 3: {
        static constexpr TextStringId BY_MODE[] = {18430, 1185, 0, 1187, 1189};
        // Mode 2 has no string for this check, and its slot holds 0, so a rule set must not ask
        // for native characters in that mode.
        ASSERT_MSG(mode != 2, "No valid case for switch variable 'm_nameMode'");
        failed = BY_MODE[std::clamp(mode, 0, 4)];
        break;
    }
    case 4:
        failed = 1191;
        break;
    default:
        failed = 1205;
        break;
    }
    // Each passing string directly follows its failing one: check 3 in mode 1 gives 1185, and 1186
    // once it passes. A new check needs its two ids in that order.
    return pass ? failed + 1 : failed;
}

// ---- A rule line: the pass or fail icon and the rule's text.

struct RuleCreate {
    uint32_t check;
    uint32_t type;
};
constexpr uint32_t RULE_MSG_SET_MODE = 70;
constexpr uint32_t RULE_MSG_SET_PASS = 71;
constexpr int32_t RULE_CHILD_TEXT = 0;
constexpr float RULE_ICON = 32.0f;

// Decides nothing about the name itself: the creator sends the mode and whether the rule holds,
// and the line picks its text and icon from those and from the check and type fixed at creation.
class CUiNameRule : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override {
        const auto* create = reinterpret_cast<const RuleCreate*>(createParam);
        ASSERT_MSG(create, "createParam");
        // Copied out because the struct is a local of RefreshRules.
        m_check = create->check;
        m_type = create->type;
        ASSERT_MSG(m_type < UI_NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES");
        ASSERT_MSG(m_check < RULE_CHECKS, "m_rulesCheck < RULE_CHECKS");
        FrameCreate(m_frameId, CHILD_STYLES, RULE_CHILD_TEXT, UiCtlLabelProc, 0, nullptr);
    }
    void SetMode(uint32_t mode) {
        ASSERT_MSG(mode <= NAME_MODES, "nameMode <= NAME_MODES");
        // An unchanged mode needs no rebuild. The first call on a new line still gets through, as
        // m_mode starts at NAME_MODES, which no real mode equals.
        if (mode == m_mode)
            return;
        m_mode = mode;
        Rebuild();
    }
    void SetPass(bool pass) {
        if (pass == m_pass)
            return;
        m_pass = pass;
        Rebuild();
    }
    void Rebuild() {
        const FrameId text = FrameGetChild(m_frameId, RULE_CHILD_TEXT);
        if (!text)
            return;
        // SetMode admits NAME_MODES as "no mode"; it must not reach RuleText, which expects a real
        // one.
        if (m_mode >= NAME_MODES) {
            CtlTextSetCodedText(text, TextEncodeId(TEXT_NO_MODE));
        } else {
            int32_t argument = -1;
            const TextStringId id = RuleText(m_check, m_type, int(m_mode), m_pass, &argument);
            CtlTextSetCodedText(text, argument >= 0 ? TextEncode(id, 1u, uint32_t(argument), 0u) : TextEncodeId(id));
        }
        // The icon is content of this frame and not of the text child, so it needs its own redraw;
        // 1 is the layer bit OnBuildContent tests.
        FrameInvalidateLayers(m_frameId, 1);
    }
    void OnBuildContent(const FrameMsgPaintLayers* content) override {
        if (!content || !(content->layers & 1) || !s_ruleImages.list)
            return;
        // Centres the icon: a height of 48 gives y = (48 - 32) * 0.5 = 8.
        const float y = (content->height - RULE_ICON) * 0.5f;
        const FrameRect icon{0, y, RULE_ICON, y + RULE_ICON};
        FrameSetContentImage(m_frameId, &icon, s_ruleImages.list, m_pass ? IMAGE_PASS : IMAGE_FAIL, 0, nullptr);
    }
    void OnLayout(const FrameMsgSize* size) override {
        if (FrameId text = FrameGetChild(m_frameId, RULE_CHILD_TEXT)) {
            // The text starts at x = 36, the same offset OnMeasure adds, so the two must change
            // together.
            FrameRect free{RULE_ICON + 4, 0, size->width, size->height};
            FramePlaceMargins(text, FRAME_MARGINS_CENTER | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_X, &free,
                              nullptr);
        }
    }
    // The text is measured in what the icon and its gap of 4 leave: a width of 200 offers it 164.
    // The 36 is then added back. max keeps the offer from going negative in a narrow parent, and
    // the height stays at least the icon's 32.
    void OnMeasure(const FrameMsgMeasure* measure) override {
        FrameSize text{};
        if (FrameId child = FrameGetChild(m_frameId, RULE_CHILD_TEXT))
            FrameMeasure(&text, child, {std::max(0.0f, measure->width - RULE_ICON - 4), measure->height});
        *measure->size = {RULE_ICON + 4 + text.width, std::max(RULE_ICON, text.height)};
    }

    uint32_t m_check = 0;
    uint32_t m_type = 0;
    uint32_t m_mode = NAME_MODES;
    // A new line counts as failing until Validate sends it a result.
    bool m_pass = false;
};

int32_t UiNameRuleProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    UiClassArt* const arts[] = {&s_ruleImages};
    if (UiClassArtHandle(hdr->msgId, arts, 1))
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT_LAYERS:
        // Without an instance behind hdr->param the message is dropped.
        if (hdr->param && *hdr->param)
            UiCtlInstance<CUiNameRule>::Ptr(hdr)->OnBuildContent(static_cast<const FrameMsgPaintLayers*>(msg));
        return 0;
    case RULE_MSG_SET_MODE:
        // The mode travels as an integer in the pointer itself, so msg is not dereferenced.
        if (hdr->param && *hdr->param)
            UiCtlInstance<CUiNameRule>::Ptr(hdr)->SetMode(uint32_t(reinterpret_cast<uintptr_t>(msg)));
        return 0;
    case RULE_MSG_SET_PASS:
        if (hdr->param && *hdr->param)
            UiCtlInstance<CUiNameRule>::Ptr(hdr)->SetPass(reinterpret_cast<uintptr_t>(msg) != 0);
        return 0;
    default:
        return UiCtlInstance<CUiNameRule>::Proc(hdr, msg, out);
    }
}

// ---- The name creator.

class CUiNameCreator : public CUiFrame {
public:
    void OnCreate(uintptr_t createParam) override;
    void OnEnable(uint32_t enabled) override;
    void OnChildNotify(const FrameNotifyMsg* notify) override;
    void OnLayout(const FrameMsgSize* size) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;

    int Mode() const;
    void RefreshRules();
    void Validate();
    // Lays the children out in rect (or only sums their sizes).
    FrameSize Place(float width, float height, bool move);

    uint32_t m_type = UI_NAME_CREATOR_CHARACTER;
    bool m_valid = false;
};

void CUiNameCreator::OnCreate(uintptr_t createParam) {
    // The create argument is the type number itself, not a pointer.
    m_type = uint32_t(createParam);
    ASSERT_MSG(m_type < UI_NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES");
    const FrameId modes = FrameCreate(m_frameId, CHILD_STYLES, CHILD_MODES, UiCtlDropListProc, 0, u"DrpNameMode");
    FrameCreate(m_frameId, m_type == UI_NAME_CREATOR_TAG ? EDIT_STYLES_TAG : EDIT_STYLES_NAME, CHILD_EDIT,
                UiCtlEditProc, 0, u"EdtName");
    FrameCreate(m_frameId, CHILD_STYLES, CHILD_HINT, UiCtlLabelProc, 0, nullptr);
    const CtlTextCreateParam label{TextEncodeId(TEXT_MODE_LABEL)};
    FrameCreate(m_frameId, CHILD_STYLES, CHILD_MODES_LABEL, UiCtlLabelProc, reinterpret_cast<uintptr_t>(&label),
                nullptr);
    FrameCreate(m_frameId, CHILD_STYLES, CHILD_RESULT, UiCtlLabelProc, 0, nullptr);
    unsigned count = 0;
    const int region = int(GcGetHomeRegion());
    const int* list = m_type == UI_NAME_CREATOR_TAG ? NameGetTagModes(region, &count) : NameGetModes(region, &count);
    ASSERT_MSG(list, "nameModes");
    ASSERT_MSG(count, "nameModeCount");
    for (unsigned i = 0; i < count; ++i) {
        ASSERT_MSG(list[i] >= 0 && list[i] < NAME_MODES, "TEXTSTRS != nameModeTextStr");
        // The item carries its mode number as data, since a position in the region's list need not
        // equal the mode.
        CtlDropListAddCodedItem(modes, TextEncodeId(TEXT_MODE[list[i]]), uint32_t(list[i]));
    }
    // Has to come before RefreshRules and Validate, which read the mode from this selection.
    CtlDropListSetSelection(modes, 0);
    // A single mode leaves nothing to choose. The hidden list still supplies the mode through
    // Mode.
    if (count == 1) {
        FrameShow(modes, 0);
        FrameShow(FrameGetChild(m_frameId, CHILD_MODES_LABEL), 0);
    }
    // Validate can send results only to rule lines that exist, and RefreshRules creates them, so
    // it goes first.
    RefreshRules();
    Validate();
}

// Goes from the selection to the item data: if a region listed modes 0 and 3, selection 1 would
// give 3. A missing list or a selection out of range gives mode 0.
int CUiNameCreator::Mode() const {
    const FrameId modes = FrameGetChild(m_frameId, CHILD_MODES);
    const uint32_t selection = modes ? CtlDropListGetSelection(modes) : 0;
    const uint32_t mode = modes && selection < CtlDropListGetCount(modes) ? CtlDropListGetItemData(modes, selection) : 0;
    ASSERT_MSG(mode < NAME_MODES, "nameMode < NAME_MODES");
    return int(mode);
}

void CUiNameCreator::OnEnable(uint32_t enabled) {
    for (int32_t code = 0; code < CHILD_RULES_CHECK_TERM; ++code)
        if (FrameId child = FrameGetChild(m_frameId, code))
            FrameEnable(child, enabled);
}

// Hides the rule lines, then shows those the current mode asks for. A line is created the first
// time its rule applies and reused afterwards, so a child code has at most one frame.
void CUiNameCreator::RefreshRules() {
    for (int32_t code = CHILD_RULES_CHECK_FIRST; code < CHILD_RULES_CHECK_TERM; ++code)
        if (FrameId child = FrameGetChild(m_frameId, code))
            FrameShow(child, 0);
    const int mode = Mode();
    uint32_t mask = RuleMask(m_type, mode);
    for (const RuleCheck& rule : s_ruleChecks) {
        if (!(mask & rule.flags))
            continue;
        // A flag is used up by the first entry that has it, which keeps one flag from showing two
        // lines.
        mask &= ~rule.flags;
        const int32_t code = CHILD_RULES_CHECK_FIRST + int32_t(rule.check);
        FrameId line = FrameGetChild(m_frameId, code);
        if (line) {
            FrameShow(line, 1);
        } else {
            const RuleCreate create{rule.check, m_type};
            line = FrameCreate(m_frameId, CHILD_STYLES, code, UiNameRuleProc, reinterpret_cast<uintptr_t>(&create),
                               nullptr);
        }
        // Sent to reused lines as well, since their text may still be for the mode in which they
        // were last shown.
        FrameSendMsg(line, RULE_MSG_SET_MODE, reinterpret_cast<void*>(uintptr_t(mode)), nullptr);
    }
    if (FrameId hint = FrameGetChild(m_frameId, CHILD_HINT)) {
        // Mode 0 and tags have no hint. The other modes count from 1175, so mode 1 gives 1175 and
        // mode 4 gives 1178.
        const bool shown = mode != 0 && m_type != UI_NAME_CREATOR_TAG;
        if (shown)
            CtlTextSetCodedText(hint, TextEncodeId(TEXT_HINT_FIRST + uint32_t(mode) - 1));
        FrameShow(hint, shown ? 1 : 0);
    }
    // Showing and hiding lines changes both where the children go and the size OnMeasure reports.
    FrameInvalidateLayout(m_frameId);
    FrameInvalidateSize(m_frameId);
}

// Checks the text as it stands, empty included, with the validator for the type, then passes the
// outcome on to the character marks, the result line, the rule lines and m_valid.
void CUiNameCreator::Validate() {
    const FrameId edit = FrameGetChild(m_frameId, CHILD_EDIT);
    char16_t text[VALIDATE_CHARS + 1] = {};
    if (edit)
        CtlEditGetText(edit, text, VALIDATE_CHARS);
    const int mode = Mode();
    char16_t marked[VALIDATE_CHARS + 1] = {};
    uint32_t failed = 0;
    unsigned vacant = 0;
    switch (m_type) {
    case UI_NAME_CREATOR_CHARACTER:
        NameValidateCharacter(marked, text, VALIDATE_CHARS, mode, &failed, &vacant);
        break;
    case UI_NAME_CREATOR_GUILD:
        NameValidateGuild(marked, text, VALIDATE_CHARS, mode, &failed, &vacant);
        break;
    default:
        NameValidateTag(marked, text, VALIDATE_CHARS, mode, &failed, &vacant);
        break;
    }
    // One mark per typed character: the refused ones, and any the copy
    // could not hold.
    uint32_t marks[VALIDATE_CHARS] = {};
    uint32_t count = 0;
    const size_t copied = std::char_traits<char16_t>::length(marked);
    // For the text "ab1" and the copy "ab#" the marks are 0, 0, 1. A copy cut to "ab" gives the
    // same, because index 2 is past its length.
    for (; count < VALIDATE_CHARS && text[count]; ++count)
        marks[count] = count >= copied || marked[count] == u'#' ? 1 : 0;
    if (edit)
        CtlEditSetCharMarks(edit, count, marks);
    if (FrameId result = FrameGetChild(m_frameId, CHILD_RESULT)) {
        if (failed & NAME_RULE_FLAG_MAXIMUM_CHARS)
            CtlTextSetCodedText(result, TextEncodeId(TEXT_RESULT_BAD_CHAR));
        else if (vacant)
            CtlTextSetCodedText(result, TextEncode(TEXT_RESULT_VACANT, 1u, uint32_t(vacant), 0u));
        else
            CtlTextSetCodedText(result, TextEncodeId(TEXT_RESULT_OK));
    }
    uint32_t mask = RuleMask(m_type, mode);
    // The same walk as in RefreshRules, so a line hidden in this mode gets no result now; it
    // catches up when a mode that uses it is chosen.
    for (const RuleCheck& rule : s_ruleChecks) {
        if (!(mask & rule.flags))
            continue;
        mask &= ~rule.flags;
        if (FrameId line = FrameGetChild(m_frameId, CHILD_RULES_CHECK_FIRST + int32_t(rule.check)))
            FrameSendMsg(line, RULE_MSG_SET_PASS, reinterpret_cast<void*>(uintptr_t((failed & rule.flags) == 0)),
                         nullptr);
    }
    // Only failed rules make the name invalid; the vacant count affects just the result line.
    m_valid = failed == 0;
}

void CUiNameCreator::OnChildNotify(const FrameNotifyMsg* notify) {
    if (!notify || notify->notifyId != 6)
        return;
    if (notify->childCode == CHILD_MODES) {
        RefreshRules();
        Validate();
    } else if (notify->childCode == CHILD_EDIT) {
        Validate();
    } else {
        // Notifications of other children end here and do not reach the parent as a change.
        return;
    }
    FrameNotifyParent(m_frameId, UI_NAME_CREATOR_NOTIFY_CHANGED, 0, nullptr);
}

// With move the frames are placed and the returned size stays zero, which OnLayout ignores;
// without it, used collects the room they take. Both run the same steps, so a new child has to go
// through place and inset. With the label, the hint and three rule lines shown, the gaps come to 4
// + 8 + 16 + 3 * 8 = 52.
FrameSize CUiNameCreator::Place(float width, float height, bool move) {
    FrameRect margins{0, 0, width, height};
    FrameSize used{};
    auto place = [&](FrameId child, FrameMarginsParams* params) {
        // A hidden child takes no room. inset has no such test, so the optional parts check
        // visibility before adding their gap.
        if (!child || !FrameIsShown(child))
            return;
        if (move)
            FramePlaceMargins(child, PLACE, &margins, params);
        else
            FramePlaceMarginsOccupied(child, PLACE, &margins, &used, params);
    };
    auto inset = [&](float amount) {
        if (move)
            FrameMarginsInset(amount, FRAME_MARGINS_TOP, &margins);
        else
            FrameMarginsInsetOccupied(amount, FRAME_MARGINS_TOP, &margins, &used);
    };
    const FrameId label = FrameGetChild(m_frameId, CHILD_MODES_LABEL);
    // The label stands for the pair, since OnCreate hides it and the list together.
    if (label && FrameIsShown(label)) {
        place(label, nullptr);
        place(FrameGetChild(m_frameId, CHILD_MODES), nullptr);
        inset(TEXT_HEIGHT / 4);
    }
    FrameMarginsParams edit;
    edit.inputMask = FrameMarginsParams::INPUT_WIDTH;
    edit.width = EDIT_WIDTH;
    place(FrameGetChild(m_frameId, CHILD_EDIT), &edit);
    inset(TEXT_HEIGHT / 2);
    place(FrameGetChild(m_frameId, CHILD_RESULT), nullptr);
    const FrameId hint = FrameGetChild(m_frameId, CHILD_HINT);
    if (hint && FrameIsShown(hint)) {
        inset(TEXT_HEIGHT);
        place(hint, nullptr);
    }
    for (int32_t code = CHILD_RULES_CHECK_FIRST; code < CHILD_RULES_CHECK_TERM; ++code) {
        const FrameId line = FrameGetChild(m_frameId, code);
        if (!line || !FrameIsShown(line))
            continue;
        inset(TEXT_HEIGHT / 2);
        place(line, nullptr);
    }
    return used;
}

void CUiNameCreator::OnLayout(const FrameMsgSize* size) { Place(size->width, size->height, true); }

void CUiNameCreator::OnMeasure(const FrameMsgMeasure* measure) {
    *measure->size = Place(measure->width, measure->height, false);
}

}  // namespace

int32_t UiNameCreatorProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case UI_NAME_CREATOR_MSG_GET_TEXT: {
        const auto* get = static_cast<const UiNameCreatorText*>(msg);
        ASSERT_MSG(get && get->buffer, "dest");
        // Ends the buffer before the read, so a creator without an edit child returns an empty
        // string. With room for 0 characters nothing is written.
        if (get->characters)
            get->buffer[0] = 0;
        if (FrameId edit = FrameGetChild(hdr->frameId, CHILD_EDIT); edit && get->characters)
            CtlEditGetText(edit, get->buffer, get->characters);
        return 0;
    }
    case UI_NAME_CREATOR_MSG_GET_LENGTH: {
        ASSERT_MSG(out, "textLen");
        const FrameId edit = FrameGetChild(hdr->frameId, CHILD_EDIT);
        *static_cast<uint32_t*>(out) = edit ? CtlEditGetTextLength(edit) : 0;
        return 0;
    }
    case UI_NAME_CREATOR_MSG_IS_VALID:
        // Reports the outcome of the last Validate and checks nothing anew; without an instance
        // the answer is 0.
        ASSERT_MSG(out, "nameIsValid");
        *static_cast<uint32_t*>(out) = hdr->param && *hdr->param && UiCtlInstance<CUiNameCreator>::Ptr(hdr)->m_valid;
        return 0;
    // The creator has no drawing of its own, so paint messages end here.
    case FRAME_MSG_PAINT:
    case FRAME_MSG_PAINT_LAYERS:
        return 0;
    default:
        break;
    }
    if (hdr->msgId == FRAME_MSG_FOCUS && reinterpret_cast<uintptr_t>(msg) == 1) {
        // The focus passes on to the name itself.
        if (FrameId edit = FrameGetChild(hdr->frameId, CHILD_EDIT))
            return int32_t(FrameSetFocus(edit));
    }
    return UiCtlInstance<CUiNameCreator>::Proc(hdr, msg, out);
}
