// The instance record's flag words and layouts that the model parts share.
#include "engine/model/inst/mdlmodel.h"

#include "testing/zv_test.h"

#include <cstddef>

namespace {

// The flag bits are fixed: other parts test them by value, and the creation
// flags a caller passes must land in the low byte unchanged.
static_assert(MODEL_CREATE_TEXTURE_FLAG <= MODEL_FLAG_CREATE_MASK);
static_assert(MODEL_FLAG_DIRTY == 0x4000000 && MODEL_FLAG_ORIENTED == 0x20000);
static_assert(MODEL_FLAG_VALID == 0x1000000 && MODEL_FLAG_BINARY_MTLS == 0x80000000);
// The streak end record is the emitter's seven words.
static_assert(sizeof(CModelStreakEnd) == 7 * 4);

TEST(MdlModelTest, InstanceFlagsAreDistinctBits) {
    const uint32_t flags[] = {
        MODEL_FLAG_EFFECT_POSE,    MODEL_FLAG_TEX_PROJECTION,     MODEL_FLAG_KEEP_OPAQUE_MTLS,
        MODEL_FLAG_INHERIT_FADE,   MODEL_FLAG_FOLLOW_SEQ,         MODEL_FLAG_WORLD_PLACED,
        MODEL_FLAG_BLENDING,       MODEL_FLAG_ORIENTED,           MODEL_FLAG_CONTINUOUS,
        MODEL_FLAG_TEMPORARY,      MODEL_FLAG_EMITTERS_STOPPING,  MODEL_FLAG_ALWAYS_UPDATE,
        MODEL_FLAG_SOUNDS_PLAYING, MODEL_FLAG_LINKED,             MODEL_FLAG_VALID,
        MODEL_FLAG_POSED,          MODEL_FLAG_DIRTY,              MODEL_FLAG_HAS_IMPOSTOR,
        MODEL_FLAG_CLOUDS_ALIVE,   MODEL_FLAG_COLORS_CHANGED,     MODEL_FLAG_COLOR_TRACKS,
        MODEL_FLAG_BINARY_MTLS,
    };
    uint32_t seen = MODEL_FLAG_CREATE_MASK;
    for (uint32_t flag : flags) {
        EXPECT_EQ(flag & (flag - 1), 0u) << std::hex << flag << " is one bit";
        EXPECT_EQ(seen & flag, 0u) << std::hex << flag << " is used once";
        seen |= flag;
    }
}

TEST(MdlModelTest, AbsentSoundSystemStartsNothing) {
    GrVector3 position{1, 2, 3};
    EXPECT_EQ(MdlSound()->SndPlay3d(u"a.wav", 0x811, &position, 1.0f), nullptr);
    MdlSound()->SndSetScriptParam(nullptr, 1, 2);   // ignored
}

}  // namespace
