// The loading screen's texts of the download's progress and its region
// pictures.
#include "ui/loading/ld_internal.h"

#include "core/error/error.h"
#include "engine/text/text.h"

namespace {

constexpr uint32_t s_regionArt[LD_REGIONS] = {
    134761, 134767, 134771, 134773, 134769, 134763, 134775, 134765, 164522,
    164516, 164520, 164518, 205497, 205495, 205491, 205493, 205499, 283969,
    283975, 283971, 283973, 293929, 337363, 337357, 337361, 337359, 369352,
};
static_assert(sizeof(s_regionArt) / sizeof(s_regionArt[0]) == LD_REGIONS);

constexpr uint32_t NUM1 = TEXT_PARAM_NUMBER_FIRST;
constexpr uint32_t NUM2 = TEXT_PARAM_NUMBER_FIRST + 1;
constexpr uint32_t NUM3 = TEXT_PARAM_NUMBER_FIRST + 2;

}  // namespace

uint32_t LdRegionArt(uint32_t region) { return region < LD_REGIONS ? s_regionArt[region] : LD_ART_REGION_DEFAULT; }

const char16_t* LdPhaseText(uint32_t phase, uint32_t bytes, uint32_t bytesPerSecond) {
    const uint32_t progress = phase;
    switch (progress) {
    case 0:
        return TextEncodeId(LD_TEXT_CONNECTING);
    case 2: {
        const uint32_t kb = bytes / 1024;
        // The rate is rounded to whole KB/s; the sum cannot wrap for a rate
        // the tracker can report (it is below 2^32 - 512 bytes a second).
        const uint32_t rate = uint32_t((uint64_t(bytesPerSecond) + 512) / 1024);
        if (kb < 1000)
            return TextEncode(LD_TEXT_KB, NUM1, kb, NUM2, rate, 0);
        return TextEncode(LD_TEXT_MB, NUM1, kb / 1000, NUM2, (kb / 100) % 10, NUM3, rate, 0);
    }
    case 3:
        return TextEncodeId(LD_TEXT_MORE_FILES);
    case 4:
        return TextEncodeId(LD_TEXT_LOADING);
    case 5:
        return TextEncodeId(LD_TEXT_FAILED);
    default:
        ASSERT_NO_DEFAULT(progress);
        return TextEncodeId(LD_TEXT_CONNECTING);
    }
}

const char16_t* LdFilesText(int32_t filesLeft) {
    if (filesLeft == -1)
        return TextEncodeId(LD_TEXT_EMPTY);
    return TextEncode(LD_TEXT_FILES_LEFT, NUM1, uint32_t(filesLeft), 0);
}
