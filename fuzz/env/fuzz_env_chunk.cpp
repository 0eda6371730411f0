// Environment chunks as a downloaded map holds them, through the import,
// then blended at the camera positions the input names: a byte of count,
// that many float pairs, then the payload.
#include "base/rtl/shared/handle.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/map/env/env.h"
#include "engine/map/env/envwrite_testing.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20))
        return 0;
    GrTestFuzzDevice();
    static const std::u16string s_names = EnvFuzzNames();
    const size_t count = data[0] & 15;
    if (size < 1 + count * 8)
        return 0;
    std::vector<float> points(count * 2);
    if (count)
        std::memcpy(points.data(), data + 1, count * 8);
    std::vector<uint8_t> payload(data + 1 + count * 8, data + size);
    const CRect rect = {0, 0, 12288, 12288};
    MapEnvironment* env = EnvLoad(uint32_t(payload.size()), payload.data(), s_names.c_str(), rect, nullptr, nullptr);
    if (env) {
        const uint32_t before = uint32_t(env->tags.size());
        for (size_t i = 0; i < count; ++i) {
            const CVector3 target = {points[2 * i], points[2 * i + 1], 0};
            EnvUpdate(env, 1 / 30.0f, target, {0.6f, 0.8f, 0});
            if (!std::isfinite(env->last.fogStart) && std::isfinite(env->global.fogStart))
                std::abort();
        }
        for (const auto& [number, tag] : env->tags)
            EnvFade(env, ENV_WORLD_DAY_TAG, number, 0);
        EnvUpdate(env, 1 / 30.0f, {6000, 6000, 0}, {0, 0, 1});
        if (env->tags.size() != before)
            std::abort();
        EnvDestroy(env);
    }
    // Nothing of the chunk stays behind.
    if (EnvNameRefs(u"a.tex") || EnvNameRefs(u"b.tex") || EnvNameRefs(u"c.tex") || EnvNameRefs(u"d.tex"))
        std::abort();
    if (GrTestLiveCount(GR_TEST_LIGHT))
        std::abort();
    return 0;
}
