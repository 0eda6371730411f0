// Clip planes on the recording back end: what command 1 stores and sends,
// the update that puts them back after a reset, and the plane carried into
// a view's clip space.
#include "engine/gr/dx9/dx9_scene_fixture.h"
#include "engine/gr/dx9/dx9clip.h"
#include "engine/gr/dx9/dx9compat.h"

#include <cmath>

namespace {

// Drives the clip plane command as raw packets against a recording device and compares the call
// lines it leaves. A test makes its device first, takes a mark, sends planes or runs an update,
// then reads back the clip calls recorded since that mark. Context fields are checked beside the
// calls, since planes can be stored without being sent. The last test needs no device: it checks
// the plane transform by arithmetic alone.
class ClipTest : public Dx9SceneTest {
protected:
    // A device that clips for itself, unless inProjection.
    Dx9Context* MakeClipDevice(bool inProjection) {
        Dx9Context* context = MakeDevice();
        // Forced both ways, so a test doesn't depend on the flags MakeDevice leaves. Dx9ClipApply
        // reads the flag on each call, so changing it after creation is enough.
        if (inProjection)
            context->desc.compatFlags |= COMPAT_CLIP_PLANES_IN_PROJECTION;
        else
            context->desc.compatFlags &= ~COMPAT_CLIP_PLANES_IN_PROJECTION;
        return context;
    }
    static uint32_t SendPlanes(const std::vector<DdiPlane>& planes, uint32_t applyNow) {
        // The handler works out from this size how many planes the packet can hold, so it has to
        // cover record and planes: two planes give 16 + 32 = 48 bytes.
        const uint32_t bytes = uint32_t(sizeof(DdiCmdClipPlanes) + planes.size() * sizeof(DdiPlane));
        std::vector<uint32_t> floats(planes.size() * 4);
        // An empty vector's data() may be null, which memcpy must not be given even for zero
        // bytes.
        if (!planes.empty())
            std::memcpy(floats.data(), planes.data(), planes.size() * sizeof(DdiPlane));
        Dx9Packets packets;
        packets.Words({bytes, DDI_CMD_CLIP_PLANES, applyNow, uint32_t(planes.size())});
        // The floats travel as their bit patterns; converting them to integers would change the
        // planes.
        for (uint32_t word : floats)
            packets.Words({word});
        return packets.Send(1);
    }
    static std::vector<std::string> ClipCalls(size_t from) {
        std::vector<std::string> out;
        // Other render states are recorded through the same call, so only state 152, the clip
        // plane enable mask, is kept. Order is preserved, which lets tests check that the mask
        // follows the planes.
        for (const std::string& line :
             Calls({SYS_D3D9_CALL_SetClipPlane, SYS_D3D9_CALL_SetRenderState}, from))
            if (line.rfind("SetClipPlane", 0) == 0 || line.rfind("SetRenderState(152,", 0) == 0)
                out.push_back(line);
        return out;
    }
};

TEST_F(ClipTest, ApplyingSendsEachPlaneAndEnablesThem) {
    Dx9Context* context = MakeClipDevice(false);
    // A valid view id beforehand, so the check below shows that applying without a matrix clears
    // it.
    context->frustumId = 5;
    const size_t mark = Mark();
    EXPECT_EQ(SendPlanes({{0, 1, 0, -2}, {1, 0, 0, 3}}, 1), DDI_RESULT_OK);
    EXPECT_EQ(ClipCalls(mark), (std::vector<std::string>{"SetClipPlane(0, 0, 1, 0, -2)", "SetClipPlane(1, 1, 0, 0, 3)",
                                                         "SetRenderState(152, 3)"}));
    EXPECT_EQ(context->clipPlanes, 2u);
    EXPECT_EQ(context->clipPlanesApplied, 2u);
    EXPECT_EQ(context->frustumId, DDI_INVALID_ID) << "planes sent as they are hold for no view";

    // None: clipping off.
    const size_t none = Mark();
    // With no planes the loop sends nothing, but the mask (1 << 0) - 1 = 0 is still written;
    // without that write the earlier planes would stay enabled.
    EXPECT_EQ(SendPlanes({}, 1), DDI_RESULT_OK);
    EXPECT_EQ(ClipCalls(none), (std::vector<std::string>{"SetRenderState(152, 0)"}));
}

TEST_F(ClipTest, PlanesAreStoredWhenTheyAreNotSent) {
    struct Case {
        const char* name;
        bool inProjection;
        uint32_t applyNow;
        uint32_t lost;
    };
    // The first two cases stop in the handler before Dx9ClipApply; the third enters it and returns
    // at the projection check. Storing comes before both.
    const Case cases[] = {
        {"outside a frame", false, 0, 0},
        {"a lost device", false, 1, 1},
        {"an adapter that clips in its projection", true, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dx9Context* context = MakeClipDevice(c.inProjection);
        context->devLost = c.lost;
        const size_t mark = Mark();
        EXPECT_EQ(SendPlanes({{0, 0, 1, -4}}, c.applyNow), DDI_RESULT_OK);
        EXPECT_EQ(ClipCalls(mark).size(), 0u);
        EXPECT_EQ(context->clipPlanes, 1u);
        EXPECT_EQ(context->clipPlane[0][2], 1.0f);
        EXPECT_EQ(context->clipPlane[0][3], -4.0f);
        context->devLost = 0;
        Destroy(1);
    }
}

TEST_F(ClipTest, TheUpdateSendsTheStoredPlanes) {
    MakeClipDevice(false);
    // Sent with applyNow 0, so the calls after the mark can only come from the update.
    EXPECT_EQ(SendPlanes({{0, 1, 0, 0}}, 0), DDI_RESULT_OK);
    const size_t mark = Mark();
    EXPECT_EQ(Update(0x2), DDI_RESULT_OK);
    EXPECT_EQ(ClipCalls(mark), (std::vector<std::string>{"SetClipPlane(0, 0, 1, 0, 0)", "SetRenderState(152, 1)"}));
    // A reset (a change of size) puts them back on the new device.
    const size_t reset = Mark();
    EXPECT_EQ(Update(0x2000), DDI_RESULT_OK);
    EXPECT_EQ(ClipCalls(reset), (std::vector<std::string>{"SetClipPlane(0, 0, 1, 0, 0)", "SetRenderState(152, 1)"}));
    // The frame cap alone leaves them.
    const size_t cap = Mark();
    EXPECT_EQ(Update(0x10), DDI_RESULT_OK);
    EXPECT_EQ(ClipCalls(cap).size(), 0u);
}

TEST_F(ClipTest, MorePlanesThanAnyDeviceTakesKeepTheFirstSix) {
    Dx9Context* context = MakeClipDevice(false);
    std::vector<DdiPlane> planes;
    // The distance numbers each plane, so the sixth call shows that planes 0 to 5 were kept in
    // order.
    for (uint32_t i = 0; i < 8; ++i)
        planes.push_back({0, 0, 1, float(i)});
    const size_t mark = Mark();
    EXPECT_EQ(SendPlanes(planes, 1), DDI_RESULT_OK);
    EXPECT_EQ(context->clipPlanes, 6u);
    const std::vector<std::string> calls = ClipCalls(mark);
    // Six planes and one mask, (1 << 6) - 1 = 63. An assert, because the lines below index into
    // the list.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[5], "SetClipPlane(5, 0, 0, 1, 5)");
    EXPECT_EQ(calls[6], "SetRenderState(152, 63)");
}

TEST(ClipSpace, APlaneCarriedByTheInverseTransposeKeepsThePointsItHolds) {
    // A camera 5 back along z looking along +z, mirrored in x (a reflection
    // camera, whose determinant is negative), with a perspective projection.
    const float view[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    // Maps view depth 1 to 0 and 100 to 1: at 100, (100q - q) / 100 = 1 with q = 100/99.
    const float zn = 1, zf = 100, q = zf / (zf - zn);
    const float projection[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0};
    float vp[16];
    // View times projection for row vectors, the order Dx9ClipForView uses.
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) {
            vp[4 * r + c] = 0;
            for (uint32_t k = 0; k < 4; ++k)
                vp[4 * r + c] += view[4 * r + k] * projection[4 * k + c];
        }
    // The plane y = 1, keeping y above it.
    const float plane[4] = {0, 1, 0, -1};
    float clip[4];
    ASSERT_TRUE(Dx9ClipToClipSpace(vp, plane, clip));
    // Two points on the plane, one on the kept side and one beyond it, so both zero and the sign
    // are covered.
    const float points[][3] = {{0, 1, 0}, {3, 1, 7}, {-2, 3, 2}, {1, -4, 9}};
    for (const auto& p : points) {
        float h[4];
        // Left undivided by w, since only then does the dot product equal the world distance. For
        // (-2, 3, 2), h is (4, 6, 6q, 7) and clip is (0, 0.5, 1/q, -1), giving 3 + 6 - 7 = 2, the
        // same as 3 - 1.
        for (uint32_t c = 0; c < 4; ++c)
            h[c] = p[0] * vp[c] + p[1] * vp[4 + c] + p[2] * vp[8 + c] + vp[12 + c];
        const float world = p[0] * plane[0] + p[1] * plane[1] + p[2] * plane[2] + plane[3];
        const float inClip = h[0] * clip[0] + h[1] * clip[1] + h[2] * clip[2] + h[3] * clip[3];
        EXPECT_NEAR(inClip, world, 1e-4f) << p[0] << ", " << p[1] << ", " << p[2];
    }

    // All zeros has determinant 0. clip still holds 0.5 in its second element from above, so the
    // zero there proves the output was cleared.
    const float singular[16] = {};
    EXPECT_FALSE(Dx9ClipToClipSpace(singular, plane, clip));
    EXPECT_EQ(clip[0], 0.0f);
    EXPECT_EQ(clip[1], 0.0f);
}

}  // namespace
