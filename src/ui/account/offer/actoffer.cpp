// The offer of concise skill descriptions.
#include "ui/account/offer/actoffer.h"

#include "client/pref/pref.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/text/text.h"
#include "game/const/skill.h"
#include "ui/account/screens/actscreens.h"
#include "ui/controls/uictldlg.h"
#include "ui/controls/uictlinstance.h"
#include "ui/controls/uictlskin.h"

#include <algorithm>
#include <string>

namespace {

// Builds and runs the dialog that shows one skill described both ways and stores the player's
// choice. Creation makes two buttons and three texts, the descriptions coming from a procedure
// installed from outside. Measuring finds a common width first and then the text heights at that
// width, and layout stacks the children downwards from the top. A click on either button writes
// the preferences, notifies the parent and closes the frame, in that order.
constexpr uint32_t TEXT_USE = 81865;
constexpr uint32_t TEXT_KEEP = 81866;
constexpr uint32_t TEXT_INTRO = 81867;
constexpr uint32_t TEXT_CONCISE = 81868;
constexpr uint32_t TEXT_FULL = 81869;
constexpr uint32_t BUTTON_STYLES = 0x20300;
constexpr uint32_t TEXT_STYLES = 0x300;
constexpr uint32_t PREF_FLAG_CONCISE = 50;
constexpr uint32_t PREF_FLAG_OFFER = 37;

// While this is null, the texts carry the skill's name alone. It has to be set before the offer is
// created, because the texts are built once, in OnCreate.
ActOfferDescribeProc s_describe = nullptr;

// The skill's name and one of its descriptions as the text's coded
// arguments.
std::u16string Described(uint32_t textId, bool concise) {
    const ConstSkillData* skill = ConstSkillGetData(ACT_OFFER_SKILL);
    // Falls back to text 1 when the skill has no data, so there is still a name to encode.
    const std::u16string name = TextEncodeId(skill ? skill->name : 1);
    const char16_t* described = s_describe ? s_describe(ACT_OFFER_SKILL, concise) : nullptr;
    if (!described)
        return TextEncode(textId, TEXT_PARAM_SEGMENT_FIRST, name.c_str(), 0);
    // Copied into a string of its own, so the encoding below does not depend on how long the
    // describer's pointer stays good.
    const std::u16string description = described;
    // The arguments are pairs of a segment number and its text, closed by 0; the description takes
    // the segment after the name's.
    return TextEncode(textId, TEXT_PARAM_SEGMENT_FIRST, name.c_str(), TEXT_PARAM_SEGMENT_FIRST + 1,
                      description.c_str(), 0);
}

class CActConciseOffer : public CUiFrame {
public:
    void OnCreate(uintptr_t) override {
        Button(ACT_OFFER_CHILD_USE, TEXT_USE);
        Button(ACT_OFFER_CHILD_KEEP, TEXT_KEEP);
        Text(ACT_OFFER_CHILD_INTRO, TextEncodeId(TEXT_INTRO));
        Text(ACT_OFFER_CHILD_CONCISE, Described(TEXT_CONCISE, true));
        Text(ACT_OFFER_CHILD_FULL, Described(TEXT_FULL, false));
        FrameAddClass(m_frameId, UiCtlDlgProc, 0);
    }
    void OnChildNotify(const FrameNotifyMsg* notify) override {
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        // Maps the child code to the flag value and the note for the parent. A click from a child
        // that is not an answer comes back invalid and leaves the offer open.
        const ActConciseAnswer answer = ActConciseOfferAnswer(notify->childCode);
        if (!answer.valid)
            return;
        // Both preferences are written before the parent hears of the answer, so its handler
        // already finds the new values.
        PrefSetFlag(PREF_FLAG_CONCISE, answer.useConcise);
        PrefSetFlag(PREF_FLAG_OFFER, 0);
        // The parent's handler may destroy the offer, and this object with it. From here on the
        // code uses this local id and no members, and the validity check avoids a second destroy.
        const FrameId frame = m_frameId;
        FrameNotifyParent(frame, answer.notifyId, 0, nullptr);
        if (FrameIsValid(frame))
            FrameDestroy(frame);
    }
    void OnLayout(const FrameMsgSize* size) override {
        // From the top: the introduction, two lines, the full description,
        // a line, its button, two lines, the concise one, a line, its button.
        const float line = FrameGetTextStyleHeight(m_frameId);
        float top = size->height;
        // Measures a child at the full width, puts it under the previous one and then leaves a gap
        // in text lines. With a height of 500, a line of 10 and an introduction 40 high, that
        // child lies at 460 and the next one starts below 440.
        const auto place = [&](int32_t code, float gapAfter) {
            const FrameId child = FrameGetChild(m_frameId, code);
            FrameSize measured{};
            FrameMeasure(&measured, child, {size->width, 0});
            top -= measured.height;
            FrameSetRect(child, {0, top}, {size->width, measured.height});
            top -= gapAfter * line;
        };
        place(ACT_OFFER_CHILD_INTRO, 2);
        place(ACT_OFFER_CHILD_FULL, 1);
        place(ACT_OFFER_CHILD_KEEP, 2);
        place(ACT_OFFER_CHILD_CONCISE, 1);
        // The gaps add up to 2 + 1 + 2 + 1 = 6 lines. A frame lower than its children plus these
        // lines would push this last button below the bottom edge.
        place(ACT_OFFER_CHILD_USE, 0);
    }
    void OnMeasure(const FrameMsgMeasure* measure) override {
        if (!measure->size)
            return;
        ActConciseParts parts{};
        FrameSize use{}, keep{};
        FrameMeasure(&use, FrameGetChild(m_frameId, ACT_OFFER_CHILD_USE), {measure->width, measure->height});
        FrameMeasure(&keep, FrameGetChild(m_frameId, ACT_OFFER_CHILD_KEEP), {measure->width, measure->height});
        parts.useButton = {use.width, use.height};
        parts.keepButton = {keep.width, keep.height};
        const int32_t texts[3] = {ACT_OFFER_CHILD_INTRO, ACT_OFFER_CHILD_CONCISE, ACT_OFFER_CHILD_FULL};
        // First pass: how wide each text would like to be within the offered size. The common
        // width is chosen from these and the buttons.
        for (uint32_t i = 0; i < 3; ++i) {
            FrameSize alone{};
            FrameMeasure(&alone, FrameGetChild(m_frameId, texts[i]), {measure->width, measure->height});
            parts.textWidths[i] = alone.width;
        }
        const float width = ActConciseOfferWidth(parts);
        // Second pass at the chosen width: wrapping decides how high a text is, so heights from
        // the first pass would not fit.
        for (uint32_t i = 0; i < 3; ++i) {
            FrameSize at{};
            FrameMeasure(&at, FrameGetChild(m_frameId, texts[i]), {width, 0});
            parts.textHeights[i] = at.height;
        }
        *measure->size = {width, ActConciseOfferHeight(parts, FrameGetTextStyleHeight(m_frameId))};
    }

private:
    void Button(int32_t code, uint32_t textId) {
        const CtlBtnCreateParam button{TextEncodeId(textId)};
        FrameCreate(m_frameId, BUTTON_STYLES, code, UiCtlBtnProc, reinterpret_cast<uintptr_t>(&button), nullptr);
    }
    // The callers pass temporaries, so the pointer in the create parameter is good only until
    // FrameCreate returns.
    void Text(int32_t code, const std::u16string& coded) {
        const CtlTextMlCreateParam text{coded.c_str()};
        FrameCreate(m_frameId, TEXT_STYLES, code, CtlTextMlProc, reinterpret_cast<uintptr_t>(&text), nullptr);
    }
};

}  // namespace

void ActOfferSetDescriber(ActOfferDescribeProc proc) { s_describe = proc; }

int32_t ActDlgConciseSkillTextOfferProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    return UiCtlInstance<CActConciseOffer>::Proc(hdr, msg, out);
}
