// Props chunks as a downloaded map holds them: a Stripped payload (first
// byte 0) through the bloat, with its collision build, and the import of
// what it wrote; a Bloated one (first byte 1) through the import alone.
// What imports is then updated, animated and intersected for a frame.
// The models are the recording model engine's, configured per name as the
// seeds were written.
#include "base/rtl/shared/handle.h"
#include "engine/gr/device/grdevice.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/props/prmodel_testing.h"
#include "engine/map/props/props.h"
#include "engine/map/props/prwrite_testing.h"
#include "engine/map/services/msprogress.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Frame(Props* props) {
    PropsUpdate(props, {3000, 3000, -800}, {3100, 3200, 0}, 1e9f, PropsVisGrid{});
    TArray<HGrModel> models(16), second(16);
    PropsRender(props, PROPS_PASS_MAIN, 0.1f, 1, &models, &second);
    PropsRender(props, PROPS_PASS_REFLECTION, 0.1f, 1, &models, nullptr);
    const uint32_t count = PropsGetCount(props);
    for (uint32_t i = 0; i < count && i < 64; ++i) {
        float distance = 20000;
        PropsIntersectCylinder(props, i, {0, 0, -100}, {0.6f, 0.8f, 0}, &distance);
        distance = 20000;
        PropsIntersectGrModels(props, i, {0, 0, -100}, {0.6f, 0.8f, 0}, &distance);
        float altitude = 0;
        PropsQueryAltitude(props, i, 0, {3000, 3000, 0}, 10, &altitude);
    }
    float distance = 20000;
    uint32_t index = 0, layer = 0;
    PropsIntersectSegment(props, {0, 0, -100}, {0.6f, 0.8f, 0}, &distance, &index, &layer);
    PropsCycleVisMode(props);
    TArray<PropsPlacement> placements(16);
    PropsGetPlacements(props, &placements);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20))
        return 0;
    GrTestFuzzDevice();
    PropsTestModelsBegin();
    PropsTestSetFuzzModels();
    const std::u16string names = PropsTestFuzzNames();
    const CRect rect = {0, 0, 6144, 6144};
    std::vector<uint8_t> payload(data + 1, data + size);
    Props* props = nullptr;
    if (data[0] == 0) {
        TArray<uint8_t> bloated(256);
        MsProgress progress;
        if (PropsBloat(uint32_t(payload.size()), payload.data(), names.c_str(), &progress, &bloated) &&
            bloated.Count())
            props = PropsImport(rect, bloated.Count(), bloated.Ptr(), names.c_str(), true);
        if (progress.m_tasks.Count() != 1)
            std::abort();
    } else {
        props = PropsImport(rect, uint32_t(payload.size()), payload.data(), names.c_str(), data[0] == 1);
    }
    if (props) {
        Frame(props);
        PropsDestroy(props);
    }
    if (PropsTestLiveModels())
        std::abort();
    PropsTestModelsEnd();
    GrDeviceFlush(nullptr);
    return 0;
}
