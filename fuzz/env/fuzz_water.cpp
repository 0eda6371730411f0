// Water chunks with their dependency lists, through the load and one
// update on a device of the capabilities the input picks: a byte of name
// count, a byte of capabilities, a water look (11 floats, 8 colour bytes),
// then the payload.
#include "base/rtl/shared/handle.h"
#include "engine/gr/img/imgreg.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/env/envwrite_testing.h"
#include "engine/map/water/water.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Bit i of the input's second byte turns on entry i, so 0x05 gives GR_CAPS_RENDER_TARGET and
// GR_CAPS_VS_1_1; reordering the entries changes what a saved input means.
constexpr uint32_t CAPS[8] = {GR_CAPS_RENDER_TARGET, GR_CAPS_PS_1_1,      GR_CAPS_VS_1_1,  GR_CAPS_PIXEL_PROGRAMS,
                              GR_CAPS_HARDWARE_TNL,  GR_CAPS_STENCIL,     GR_CAPS_NONPOW2, GR_CAPS_TRILINEAR};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // 54 bytes come before the payload: 2 selector bytes, 44 of floats and 8 of colour. An input
    // of exactly 54 bytes still runs, with an empty payload.
    constexpr size_t HEAD = 2 + 11 * 4 + 8;
    if (size < HEAD || size > (1u << 16))
        return 0;
    static const bool s_registered = [] {
        ImgRegisterAll();
        return true;
    }();
    (void)s_registered;
    GrTestReset();
    uint32_t caps = 0;
    for (uint32_t i = 0; i < 8; ++i)
        if (data[1] & (1u << i))
            caps |= CAPS[i];
    GrTestSetCaps(caps);
    HGrDevice device = GrTestDeviceCreate();
    // The remainder keeps the name count within 0 to 47; a byte of 50 asks for 2.
    const std::u16string names = WaterFuzzNames(data[0] % 48);
    WaterParams params{};
    float numbers[11];
    // Copied because data + 2 need not be aligned for a float. The bits are not filtered, so NaNs,
    // infinities and negative values reach the water look.
    std::memcpy(numbers, data + 2, sizeof numbers);
    params.level = numbers[0];
    params.discRadius = 33941.0f;
    params.waveAmplitude = numbers[1];
    params.noiseScale = numbers[2];
    params.perturbStrength = numbers[3];
    params.perturbScrollSpeed = numbers[4];
    params.patternScale = numbers[5];
    params.patternScrollSpeed = numbers[6];
    params.fresnel = numbers[7];
    params.specularIntensity = numbers[8];
    params.specularSize = numbers[9];
    params.scrollX = 1;
    params.scrollY = 0;
    // The colours follow the floats at offsets 46 and 50, and the second ends at HEAD.
    std::memcpy(params.absorption, data + 2 + 44, 4);
    std::memcpy(params.pattern, data + 2 + 48, 4);
    std::vector<uint8_t> payload(data + HEAD, data + size);
    MapWater* water = WaterLoad(uint32_t(payload.size()), payload.data(), names.c_str());
    const uint8_t sun[3] = {200, 220, 255};
    uint32_t needed = 0;
    WaterUpdate(water, 1 / 30.0f, {100, 200, -300}, {0.7f, 0, 0.7f}, sun, params, &needed);
    TArray<HGrModel> models(4);
    WaterAddModel(water, &models);
    // The reflection is drawn only if the update asked for it; the second update then runs on
    // water that already holds state.
    if (needed)
        WaterRenderReflection(water, 0, nullptr);
    WaterUpdate(water, 1 / 30.0f, {100, 200, -300}, {0.7f, 0, 0.7f}, sun, params, &needed);
    WaterDestroy(water);
    GrDeviceFlush(device);
    HandleClose(device);
    // Counted only after the water is destroyed and the device flushed and closed, so whatever is
    // still live was leaked.
    if (GrTestLiveObjects())
        std::abort();
    GrTestReset();
    return 0;
}
