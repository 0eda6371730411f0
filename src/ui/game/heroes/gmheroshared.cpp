#include "engine/agentview/agentview.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "ui/game/heroes/gmheroes_internal.h"
#include "ui/uitip.h"

namespace {

constexpr uint32_t TEXT_NO_NAME = 704;
constexpr uint32_t ALLEGIANCE_FOE_FIRST = 2;
constexpr uint32_t ALLEGIANCE_FOE_LAST = 3;

}  // namespace

bool GmHeroIsFoe(uint32_t agentId) {
    if (!agentId || !AvValidate(agentId) || AvGetType(agentId) != AV_TYPE_CHARACTER)
        return false;
    const uint32_t allegiance = AvCharGetAllegiance(agentId);
    return allegiance >= ALLEGIANCE_FOE_FIRST && allegiance <= ALLEGIANCE_FOE_LAST;
}

std::u16string GmHeroCodedName(uint32_t agentId, uint32_t noneId) {
    // Names come from the server: one that is no coded text would stop the
    // text parser wherever it is shown. It is checked as the argument it
    // becomes, so that a bare literal the client made passes too.
    const char16_t* name = agentId ? CharCliAgentGetName(agentId) : nullptr;
    if (name) {
        // The encoder checks its arguments fatally: the argument form is
        // put together by hand for the gate of outside text.
        std::u16string argument(TextEncodeId(TEXT_NO_NAME));
        argument += char16_t(WORD_VALUE_BASE + TEXT_PARAM_SEGMENT_FIRST);
        argument += name;
        argument += TERM_INTERMEDIATE;
        if (TextValidateCoded(argument.c_str()))
            return name;
    }
    return TextEncodeId(noneId);
}

std::u16string GmHeroAgentName(uint32_t agentId) {
    if (agentId && AvValidate(agentId) && AvGetType(agentId) == AV_TYPE_CHARACTER)
        return GmHeroCodedName(agentId, TEXT_NO_NAME);
    return TextEncodeId(TEXT_NO_NAME);
}

void GmHeroSetTip(FrameId frame, std::u16string* kept, const char16_t* coded) {
    if (!coded) {
        kept->clear();
        FrameClearTooltip(frame);
        return;
    }
    *kept = coded;
    FrameSetTooltip(frame, 0, UiTipTextProc, kept->c_str(), uint32_t((kept->size() + 1) * sizeof(char16_t)));
}

void GmHeroDrawButton(FrameId frame, const FrameMsgPaintLayers* paint, HFrameImageList list,
                      HFrameImageList highlight, uint32_t image) {
    const float cx = paint->width / 2, cy = paint->height / 2;
    const FrameRect rect{cx - 16, cy - 16, cx + 16, cy + 16};
    if ((paint->layers & 0x1) && list)
        FrameSetContentImage(frame, &rect, list, image, 0, nullptr);
    if ((paint->layers & 0x20) && highlight && FrameIsUnderMouse(frame))
        FrameSetContentImage(frame, &rect, highlight, 0, 5, nullptr);
}
