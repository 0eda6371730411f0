// The category and environment files: any bytes load through both loaders
// without a fault, every category keeps its values in range, and a blend of
// the environments read stays within the table's ranges, whatever indices
// and volumes the environment sounds carry.
#include "base/rtl/str/strfile_testing.h"
#include "engine/sound/sndcategory.h"
#include "engine/sound/sndenv.h"
#include "engine/sound/sndutility.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

bool Within(float value, float minimum, float maximum) { return value >= minimum && value <= maximum; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool installed = [] {
        StrFileFakeInstall();
        return true;
    }();
    (void)installed;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    StrFileFakeSet(u"snd.ini", bytes);

    SndLoadCategories(u"snd.ini");
    Check(!SndCategoryFileMissing());
    for (float fraction : {0.0f, 0.37f, 1.0f})
        SndCategoryUpdateAllLimits(fraction);
    const SndCategory* fallback = SndCategoryLookup(0x31234567);
    Check(fallback->mode3d < 3 && fallback->soundType < 5);
    Check(fallback->minSounds >= 0 && fallback->maxSounds <= SND_CATEGORY_MAX_COUNT);
    SndCategoriesDestroy();

    SndEnvironmentLoad(u"snd.ini");
    const uint32_t count = SndEnvironmentCount();
    // Indices inside, at the end and past the table, at several volumes.
    const SndEnvironmentSound sounds[] = {
        {0, 0}, {count ? count - 1 : 0, -600}, {count, 0}, {0xFFFFFFFFu, -10000}, {count / 2, 0}};
    SndEnvironment blend{};
    const bool blended = SndEnvironmentBlend(sounds, 5, &blend);
    Check(blended == (count != 0));
    if (blended) {
        const SndEnvironment& lo = SndEnvironmentMinimum();
        const SndEnvironment& hi = SndEnvironmentMaximum();
        Check(blend.room >= lo.room && blend.room <= hi.room);
        Check(blend.reflections >= lo.reflections && blend.reflections <= hi.reflections);
        Check(blend.reverb >= lo.reverb && blend.reverb <= hi.reverb);
        Check(Within(blend.decayTime, lo.decayTime, hi.decayTime));
        Check(Within(blend.airAbsorptionHF, lo.airAbsorptionHF, hi.airAbsorptionHF));
        Check(Within(blend.reverbPan[2], lo.reverbPan[2], hi.reverbPan[2]));
    }
    SndEnvironmentsFree();
    Check(StrFileFakeOpenCount() == 0);
    return 0;
}
