// Shore chunks as a downloaded map holds them, through the load, then
// updated at the camera positions the input names, their models gathered:
// a byte of count, that many float pairs, then the payload.
#include "base/rtl/shared/handle.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/shores/shores.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 18))
        return 0;
    GrTestFuzzDevice();
    // Two names: a path that is not an archive's and an empty list's end.
    static const std::u16string s_names = std::u16string(u"foam.dds") + u'\0' + u"b.dds" + u'\0' + u'\0';
    const size_t count = data[0] & 15;
    if (size < 1 + count * 8)
        return 0;
    std::vector<float> points(count * 2);
    if (count)
        std::memcpy(points.data(), data + 1, count * 8);
    const std::vector<uint8_t> payload(data + 1 + count * 8, data + size);
    const CRect rect = {-6144, -6144, 30720, 30720};
    ShoreLayer* shore = ShoreLoad(rect, uint32_t(payload.size()), payload.data(), s_names.c_str());
    if (!shore)
        return 0;
    TArray<HGrModel> models(16);
    for (size_t i = 0; i < count; ++i) {
        ShoreUpdate(shore, 0.5f, -10, {points[2 * i], points[2 * i + 1], -100});
        models.SetCount(0);
        ShoreGetModels(shore, &models);
    }
    ShoreDestroy(shore);
    if (GrTestLiveObjects() > 1)   // the device
        std::abort();
    return 0;
}
