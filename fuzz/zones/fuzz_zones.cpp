// Zones chunks as a downloaded map holds them: a Stripped payload (first
// byte 0) through the bloat and the load of what it wrote; a Bloated one
// (first byte 1) through the load alone. What loads is then populated
// round a camera position drawn from the input's last eight bytes, drawn
// for a frame, and its plants exported. Plant models are the recording
// model engine's; cards load as the built-in quad.
#include "base/rtl/shared/handle.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/props/prmodel_testing.h"
#include "engine/map/props/prwrite_testing.h"
#include "engine/map/zones/zones.h"
#include "engine/map/zones/znwrite_testing.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

void NoCards(uint32_t count, const char16_t* const*, HGrGeoset* geosets, uint32_t* textureCount,
             uint32_t* textureIndices, HGrTexture* textures, uint32_t* clusterFlags) {
    *textureCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        geosets[i] = nullptr;
        textureIndices[i] = 0;
        textures[i] = nullptr;
        clusterFlags[i] = 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 18))
        return 0;
    GrTestFuzzDevice();
    PropsTestModelsBegin();
    ZonesSetCardLoader(NoCards);
    std::vector<std::u16string> modelNames;
    for (uint32_t k = 0; k < 8; ++k)
        modelNames.push_back(PropsTestArchiveName(0x2000 + k));
    const std::u16string names = PropsTestNames(modelNames);
    // A small map keeps the coverage and the windows small.
    const CRect rect = {0, 0, 6144, 6144};
    std::vector<uint8_t> payload(data + 1, data + size);
    Zones* zones = nullptr;
    if (data[0] == 0) {
        TArray<uint8_t> bloated(1024);
        if (ZonesBloat(rect, 0, uint32_t(payload.size()), payload.data(), names.c_str(), &bloated))
            zones = ZonesLoad(rect, 0, bloated.Count(), bloated.Ptr(), names.c_str());
    } else {
        zones = ZonesLoad(rect, 0, uint32_t(payload.size()), payload.data(), names.c_str());
    }
    if (zones) {
        float at[2] = {3000, 3000};
        if (size >= 10)
            std::memcpy(at, data + size - 8, 8);
        for (float& v : at)
            if (!std::isfinite(v) || std::fabs(v) > 1e5f)
                v = 3000;
        ZonesUpdate(zones, {at[0], at[1], -300}, {at[0] + 100, at[1] + 50, 0}, nullptr);
        TArray<HGrModel> models(64);
        ZonesRender(zones, 0, 0.1f, 1, 1, &models);
        ZonesRender(zones, 1, 0.1f, 1, 1, &models);
        std::vector<ZonePlacement> placements;
        ZonesGetPlacements(zones, 2, true, &placements);
        ZonesDestroy(zones);
    }
    ZonesSetCardLoader(nullptr);
    PropsTestModelsEnd();
    return 0;
}
