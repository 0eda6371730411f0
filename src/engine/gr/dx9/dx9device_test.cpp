/*
 * Sends the DX9 device command packets through a fixture whose Direct3D logs its calls and fails
 * on request, and whose front end is a table of metrics. A typical test makes a hidden 8 x 4
 * device with MakeHidden, arms a fault or sets a metric, sends one more packet, then compares the
 * packet's result with the context's fields, the call log and the metrics written back. Metrics,
 * faults and compatibility flags must be in place before the packet that reads them. Captures
 * report through a file-wide record, because the callback is a plain function. The last test swaps
 * in the OpenGL back end and checks real pixels.
 */
#include "base/os/errdump/errdump.h"
#include "engine/gr/dx9/dx9_fixture.h"
#include "engine/gr/dx9/dx9compat.h"
#include "engine/gr/dx9/dx9device.h"
#include "sys/d3d9/gl/d3d9_gl.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {


// What the capture callback was last given. Capture clears it before sending, so calls is the
// number of callbacks for that one packet, not a running total.
struct CaptureSeen {
    int calls = 0;
    void* dest = nullptr;
    uint32_t destFormat = 0, format = 0, width = 0, height = 0, pitch = 0;
    bool hadBits = false;
    uint32_t firstPixel = 0;
};
CaptureSeen s_seen;

// Copies the first pixel instead of keeping the bits pointer, so no test reads the surface after
// the callback has returned. Null bits are accepted and leave hadBits false and firstPixel 0.
void OnCapture(void* dest, uint32_t destFormat, uint32_t, uint32_t, const void* bits, uint32_t format, uint32_t width,
               uint32_t height, uint32_t pitch) {
    ++s_seen.calls;
    s_seen.dest = dest;
    s_seen.destFormat = destFormat;
    s_seen.format = format;
    s_seen.width = width;
    s_seen.height = height;
    s_seen.pitch = pitch;
    s_seen.hadBits = bits != nullptr;
    if (bits)
        std::memcpy(&s_seen.firstPixel, bits, 4);
}

// Wraps each packet in a helper that sends it to context 1 and returns the command's result, so a
// test can check the answer and then the side effects.
class DeviceTest : public Dx9Test {
protected:
    // A hidden device of 8 x 4, made by the update the front end sends
    // first.
    uint32_t MakeHidden(uint32_t compatFlags = 0) {
        // The order matters: the context must exist before its description can be altered, and the
        // size metrics 10 and 11 must be set before the update that creates the device from them.
        EXPECT_EQ(Create(1), DDI_RESULT_OK);
        Dx9FakeFrontEndSetMode(DX9_MODE_HIDDEN);
        Dx9FakeFrontEndSetMetric(10, 8);
        Dx9FakeFrontEndSetMetric(11, 4);
        // Added after Create has made the description and before the update, so the very first
        // CreateDevice attempt already follows the flags.
        Dx9ContextGet(1)->desc.compatFlags |= compatFlags;
        return Update(EVERY_BIT);
    }
    uint32_t Update(uint32_t flags) {
        DdiCmdApplySettings update{};
        update.changeMask = flags;
        return Dx9Packets().Add(update).Send(1);
    }
    uint32_t Clear(uint32_t argb) {
        DdiCmdClear clear{};
        clear.flags = DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH;
        clear.argb = argb;
        return Dx9Packets().Add(clear).Send(1);
    }
    uint32_t Present() { return Dx9Packets().Add(DdiCmdPresent{}).Send(1); }
    // The format 77 is just a recognisable value: the tests expect it, and the address of m_dest,
    // to reach the callback unchanged.
    uint32_t Capture() {
        s_seen = {};
        DdiCmdCapture capture{};
        capture.callback.Set(&OnCapture);
        capture.format = 77;
        capture.bits.Set(&m_dest);
        return Dx9Packets().Add(capture).Send(1);
    }
    // A missing metric records a failure but does not stop the test; the caller then compares
    // against 0.
    static uint32_t Metric(uint32_t metric) {
        uint32_t value = 0;
        EXPECT_TRUE(Dx9FakeFrontEndGetMetric(metric, &value)) << metric;
        return value;
    }

    // Only its address is used, to show that the destination pointer is passed through; OnCapture
    // never writes to it.
    uint32_t m_dest = 0;
};

// Creation walks two nested lists: the behaviour flags inside, the depth formats outside. Each
// injected failure moves it one step on, so the number of CreateDevice calls and the final context
// fields show where it stopped.
TEST_F(DeviceTest, CreationFallsBackThroughBehaviourFlagsAndDepthFormats) {
    struct Case {
        uint32_t failures;         // CreateDevice calls that fail first
        uint32_t compatFlags;
        uint32_t result;
        // Every CreateDevice call logged, failed ones included. With three failures the whole
        // D24S8 round is used up and the fourth call succeeds with D16, back at hardware
        // processing; six failures use up 3 flag choices x 2 formats.
        size_t creates;
        uint32_t depthFormat;
        uint32_t software;
    };
    const Case cases[] = {
        {0, 0, DDI_RESULT_OK, 1, SYS_D3DFMT_D24S8, 0},   // pure device, hardware processing
        {1, 0, DDI_RESULT_OK, 2, SYS_D3DFMT_D24S8, 0},   // hardware processing alone
        {2, 0, DDI_RESULT_OK, 3, SYS_D3DFMT_D24S8, 1},   // software processing
        {3, 0, DDI_RESULT_OK, 4, SYS_D3DFMT_D16, 0},     // no stencil: D16 from the top again
        {6, 0, DDI_RESULT_APPLY_FAILED, 6, 0, 0},        // nothing works: lost
        {0, COMPAT_NO_WINDOWED_STENCIL, DDI_RESULT_OK, 1, SYS_D3DFMT_D16, 0},
        {0, COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING, DDI_RESULT_OK, 2, SYS_D3DFMT_D24S8, 1},   // no pure device in software
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "failures " << c.failures << " compat 0x" << std::hex << c.compatFlags);
        // The counts below are totals for one row, so each row needs a fresh start and not what
        // the row before it logged.
        Start();
        if (c.failures)
            SysD3d9AddFault(SYS_D3D9_CALL_CreateDevice, SYS_D3DERR_NOTAVAILABLE, -1, 0, 0, c.failures);
        EXPECT_EQ(MakeHidden(c.compatFlags), c.result);
        const Dx9Context* context = Dx9ContextGet(1);
        EXPECT_EQ(SysD3d9LogCount(SYS_D3D9_CALL_CreateDevice), c.creates);
        if (c.result == DDI_RESULT_OK) {
            ASSERT_NE(context->device, nullptr);
            EXPECT_EQ(context->devLost, 0u);
            EXPECT_EQ(context->depthFormat, c.depthFormat);
            // Stencil must agree with the format actually obtained: D24S8 carries 8 stencil bits,
            // D16 none.
            EXPECT_EQ(context->stencil, c.depthFormat == SYS_D3DFMT_D24S8);
            EXPECT_EQ(context->softwareVertexProcessing, c.software);
        } else {
            EXPECT_EQ(context->device, nullptr);
            EXPECT_EQ(context->devLost, 1u);
        }
        Destroy(1);
    }
}

// Looks at the flags passed on each attempt, not just their number. With hardware processing
// forbidden the hardware step becomes a second software attempt, so two injected failures are
// needed to see all three.
TEST_F(DeviceTest, TheBehaviourFlagsTriedFollowTheAdapter) {
    // Hardware processing forbidden: pure + software, software, software.
    SysD3d9AddFault(SYS_D3D9_CALL_CreateDevice, SYS_D3DERR_NOTAVAILABLE, -1, 0, 0, 2);
    EXPECT_EQ(MakeHidden(COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING), DDI_RESULT_OK);
    const std::vector<std::string> lines = SysD3d9LogLines({SYS_D3D9_CALL_CreateDevice});
    ASSERT_EQ(lines.size(), 3u);
    // 0x30 is the pure device flag 0x10 together with software vertex processing 0x20; the later
    // attempts drop the pure device and keep 0x20.
    EXPECT_NE(lines[0].find("0x30"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("0x20"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("0x20"), std::string::npos) << lines[2];
    EXPECT_EQ(Dx9ContextGet(1)->softwareVertexProcessing, 1u);
}

TEST_F(DeviceTest, CreationWritesTheMetricsTheFrontEndReads) {
    ASSERT_EQ(MakeHidden(), DDI_RESULT_OK);
    const Dx9Context* context = Dx9ContextGet(1);
    EXPECT_EQ(Metric(10), 8u);
    EXPECT_EQ(Metric(11), 4u);
    EXPECT_EQ(Metric(17), context->desc.deviceId);
    EXPECT_EQ(Metric(18), context->desc.vendorId);
    EXPECT_EQ(Metric(19), context->desc.caps | DX9_CAPS_STENCIL);
    EXPECT_EQ(Metric(25), Dx9VideoMemory32(context->desc.videoMemory));
    // Collects one bit for each mode that had metric 25 written: args[1] is the mode and args[2]
    // the metric. Modes 0, 1 and 2 give 1 + 2 + 4 = 7.
    uint32_t modesOf25 = 0;
    for (const Dx9FakeCall& call : Dx9FakeFrontEndCallsOf(SLOT_SET_MODE_METRIC))
        if (call.args[2] == 25)
            modesOf25 |= 1u << call.args[1];
    EXPECT_EQ(modesOf25, 7u) << "every mode gets the description's figures";
    EXPECT_TRUE(Dx9FakeFrontEndCallsOf(SLOT_NOTIFY_RESET).empty()) << "a first creation is no reset";
}

TEST_F(DeviceTest, ALostDeviceIsResetAtTheNextSceneAndRecovers) {
    // The number of TestCooperativeLevel answers that still say lost before a reset becomes
    // possible. With 1, the first scene after the loss gives up and the second one recovers.
    m_config.lostTests = 1;
    Start();
    ASSERT_EQ(MakeHidden(), DDI_RESULT_OK);
    Dx9Context* context = Dx9ContextGet(1);
    EXPECT_EQ(Clear(0xff000000), DDI_RESULT_OK);
    SysD3d9AddFault(SYS_D3D9_CALL_Present, SYS_D3DERR_DEVICELOST);
    // The loss is not an error to the sender: the packet still answers OK, and only devLost tells
    // that the frame was not shown.
    EXPECT_EQ(Present(), DDI_RESULT_OK);
    EXPECT_EQ(context->devLost, 1u);
    // While lost a present neither presents nor resets.
    const size_t mark = SysD3d9GetLog().size();
    EXPECT_EQ(Present(), DDI_RESULT_OK);
    // The two are the call that was made to fail and one logged before it; the present sent while
    // lost adds none. The 3 at the end of the test is therefore the first present after recovery.
    EXPECT_EQ(SysD3d9LogCount(SYS_D3D9_CALL_Present), 2u);
    EXPECT_EQ(SysD3d9LogCount(SYS_D3D9_CALL_Reset), 0u);

    // First scene: the device still answers lost, nothing is reset.
    EXPECT_EQ(Clear(0xff000000), DDI_RESULT_OK);
    EXPECT_EQ(context->devLost, 1u);
    EXPECT_EQ(SysD3d9LogCount(SYS_D3D9_CALL_Reset), 0u);
    // Second: it can be reset; the scene begins and clears.
    EXPECT_EQ(Clear(0xff000000), DDI_RESULT_OK);
    EXPECT_EQ(context->devLost, 0u);
    EXPECT_EQ(context->inScene, 1u);
    std::vector<std::string> names;
    // Keeps only the calls whose order matters, from the mark on. The first TestCooperativeLevel
    // belongs to the scene that gave up, the second to the one that went on to reset, begin and
    // clear; a Clear while lost never reaches the device.
    for (const std::string& name : SysD3d9LogNames(mark))
        if (name == "TestCooperativeLevel" || name == "Reset" || name == "BeginScene" || name == "Clear")
            names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"TestCooperativeLevel", "TestCooperativeLevel", "Reset", "BeginScene",
                                               "Clear"}));
    EXPECT_EQ(Dx9FakeFrontEndCallsOf(SLOT_NOTIFY_RESET).size(), 1u);
    EXPECT_EQ(Present(), DDI_RESULT_OK);
    EXPECT_EQ(SysD3d9LogCount(SYS_D3D9_CALL_Present), 3u);
}

TEST_F(DeviceTest, AFailedResetLeavesTheDeviceLostAndTheUpdateFails) {
    ASSERT_EQ(MakeHidden(), DDI_RESULT_OK);
    // Two failures are needed because a reset also falls back from D24S8 to D16; with one, the
    // second format would succeed and the update with it.
    SysD3d9AddFault(SYS_D3D9_CALL_Reset, SYS_D3DERR_NOTAVAILABLE, -1, 0, 0, 2);
    EXPECT_EQ(Update(0x2000), DDI_RESULT_APPLY_FAILED);
    EXPECT_EQ(Dx9ContextGet(1)->devLost, 1u);
    EXPECT_EQ(SysD3d9LogCount(SYS_D3D9_CALL_Reset), 2u) << "D24S8, then D16";
    // The injected failures are used up, so the same update now resets the device: a failed reset
    // is not final and a later update can recover from it.
    EXPECT_EQ(Update(0x2000), DDI_RESULT_OK);
    EXPECT_EQ(Dx9ContextGet(1)->devLost, 0u);
}

TEST_F(DeviceTest, ReadBackHandsTheBackBufferToTheCallback) {
    ASSERT_EQ(MakeHidden(), DDI_RESULT_OK);
    EXPECT_EQ(Clear(0xff336699), DDI_RESULT_OK);
    EXPECT_EQ(Capture(), DDI_RESULT_OK);
    EXPECT_EQ(s_seen.calls, 1);
    EXPECT_EQ(s_seen.dest, &m_dest);
    EXPECT_EQ(s_seen.destFormat, 77u);
    EXPECT_EQ(s_seen.format, 0u) << "ARGB 8888";
    EXPECT_EQ(s_seen.width, 8u);
    EXPECT_EQ(s_seen.height, 4u);
    EXPECT_TRUE(s_seen.hadBits);
    // A row of 8 pixels at 4 bytes takes 32 bytes; the pitch may be larger, since a surface may
    // pad its rows.
    EXPECT_GE(s_seen.pitch, 32u);
    // The read-back surface is kept for the next one.
    EXPECT_EQ(Capture(), DDI_RESULT_OK);
    EXPECT_EQ(SysD3d9LogCount(SYS_D3D9_CALL_CreateOffscreenPlainSurface), 1u);

    // A failed copy still calls back, with the old contents, and answers
    // the failure.
    SysD3d9AddFault(SYS_D3D9_CALL_GetRenderTargetData, SYS_D3DERR_NOTAVAILABLE);
    EXPECT_EQ(Capture(), DDI_RESULT_UNSUPPORTED);
    EXPECT_EQ(s_seen.calls, 1);

    // Lost: no read, no call.
    Dx9ContextGet(1)->devLost = 1;
    EXPECT_EQ(Capture(), DDI_RESULT_OK) << "the entry answers a lost device with 0";
    EXPECT_EQ(s_seen.calls, 0);
    // The flag was raised by hand on a working device, so it is put back before the fixture takes
    // the context down.
    Dx9ContextGet(1)->devLost = 0;
}

// Metric 3 is in frames per second and the cap is kept as the shortest frame in milliseconds: 1000
// / 50 = 20. Zero means no cap and has to be kept out of that division.
TEST_F(DeviceTest, TheFrameCapFollowsMetric3) {
    ASSERT_EQ(MakeHidden(), DDI_RESULT_OK);
    Dx9FakeFrontEndSetMetric(3, 50);
    EXPECT_EQ(Update(DX9_UPDATE_FRAME_CAP), DDI_RESULT_OK);
    EXPECT_EQ(Dx9ContextGet(1)->minFrameMs, 20u);
    Dx9FakeFrontEndSetMetric(3, 0);
    EXPECT_EQ(Update(DX9_UPDATE_FRAME_CAP), DDI_RESULT_OK);
    EXPECT_EQ(Dx9ContextGet(1)->minFrameMs, 0u) << "0 removes the cap";
}

TEST_F(DeviceTest, AnUpdateDuringAnUpdateWaitsInThePendingFlags) {
    ASSERT_EQ(MakeHidden(), DDI_RESULT_OK);
    Dx9Context* context = Dx9ContextGet(1);
    // Puts the flag where a waiting update leaves it, then sends an update with no flags of its
    // own. The cap can only change through the pending flag: 1000 / 100 = 10 ms. The field must be
    // cleared afterwards, or the same work would be repeated by the next update.
    context->pendingFlags = DX9_UPDATE_FRAME_CAP;
    Dx9FakeFrontEndSetMetric(3, 100);
    EXPECT_EQ(Update(0), DDI_RESULT_OK);
    EXPECT_EQ(context->minFrameMs, 10u) << "the pending flags join the next update";
    EXPECT_EQ(context->pendingFlags, 0u);
}

// The fractions count from the bottom left, while Direct3D counts rows from the top. On 8 x 4, X
// is 0.25 x 8 = 2 and the width 0.75 x 8 = 6; Y is (1 - 1.0) x 4 = 0 and the height (1.0 - 0.5) x
// 4 = 2.
TEST_F(DeviceTest, TheViewportIsSetFromItsFractions) {
    ASSERT_EQ(MakeHidden(), DDI_RESULT_OK);
    DdiCmdSetViewport viewport{};
    viewport.x0 = 0.25f;   // left
    viewport.y0 = 0.5f;    // bottom
    viewport.x1 = 1.0f;    // right
    viewport.y1 = 1.0f;    // top
    viewport.applyNow = 1;
    EXPECT_EQ(Dx9Packets().Add(viewport).Send(1), DDI_RESULT_OK);
    SysD3d9Viewport set{};
    ASSERT_EQ(Dx9ContextGet(1)->device->GetViewport(&set), SYS_D3D_OK);
    EXPECT_EQ(set.X, 2u);
    EXPECT_EQ(set.Y, 0u);
    EXPECT_EQ(set.Width, 6u);
    EXPECT_EQ(set.Height, 2u) << "the top half of 8 x 4";
    // Stored without applying, and without a device.
    viewport.applyNow = 0;
    viewport.x0 = 0;
    EXPECT_EQ(Dx9Packets().Add(viewport).Send(1), DDI_RESULT_OK);
    EXPECT_EQ(Dx9ContextGet(1)->viewport[0], 0.0f);
}

TEST_F(DeviceTest, ASecondIdenticalGammaRampDiffersInTheLastEntrysLowBit) {
    ASSERT_EQ(MakeHidden(), DDI_RESULT_OK);
    Dx9Context* context = Dx9ContextGet(1);
    // Set by hand so that the test does not depend on whether the adapter described by the fixture
    // offers full-screen gamma.
    context->desc.caps |= DX9_CAPS_FULLSCREEN_GAMMA;
    Dx9FakeFrontEndSetMetric(4, 0x10000);
    EXPECT_EQ(Update(0x20), DDI_RESULT_OK);
    SysD3d9GammaRamp first;
    context->device->GetGammaRamp(0, &first);
    EXPECT_EQ(first.red[0], 0);
    // At this metric the ramp is linear: entry i is i / 255 of 65535. The floor is taken on the
    // floating-point product, so the expected value is computed the same way instead of being
    // written as 128 x 257.
    EXPECT_EQ(first.red[128], uint16_t(std::floor(128 / 255.0 * 65535)));
    EXPECT_EQ(Update(0x20), DDI_RESULT_OK);
    SysD3d9GammaRamp second;
    context->device->GetGammaRamp(0, &second);
    // The exclusive or flips the lowest bit whichever way it stood, so the two ramps differ by one
    // step in 65535 in each channel.
    EXPECT_EQ(second.red[255], first.red[255] ^ 1);
    EXPECT_EQ(second.green[255], first.green[255] ^ 1);
    EXPECT_EQ(second.blue[255], first.blue[255] ^ 1);
    // The length is 255 entries of two bytes, which leaves out entry 255, the one that is meant to
    // change.
    EXPECT_EQ(std::memcmp(first.red, second.red, 255 * 2), 0) << "only the last entry changes";
}

// The crash report's notes so far.
std::string Notes() {
    // Asks for the length first, with no buffer, then fetches the text with room for a terminator;
    // the second result trims the string to what was written.
    std::string notes(ErrorReportGetNotes(nullptr, 0) + 1, '\0');
    notes.resize(ErrorReportGetNotes(notes.data(), uint32_t(notes.size())));
    return notes;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    // The search resumes one character after each match, so overlapping matches would count as
    // well.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

TEST_F(DeviceTest, TheFirstDeviceMadeInTheProcessGoesIntoTheCrashReport) {
    // The driver version packs four 16-bit parts, highest first: 6, 14, 10 and 42 are reported as
    // 6.14.0010.0042, the last two padded to four digits.
    SetIdentity(Adapter().identifier.VendorId, Adapter().identifier.DeviceId,
                6ull << 48 | 14ull << 32 | 10ull << 16 | 42);
    std::strcpy(Adapter().identifier.Description, "Zavrenne Test Adapter");
    Start();
    // An earlier test in the same process may already have used up the one report, so it is armed
    // again here.
    Dx9DeviceForgetReport();
    const std::string title = "*--> DirectX Device Info <--*\r\n";
    // The notes last as long as the process and may hold earlier reports, so the test checks the
    // increase and not an absolute count.
    const size_t before = Count(Notes(), title);
    ASSERT_EQ(MakeHidden(), DDI_RESULT_OK);
    const Dx9DeviceDesc& desc = Dx9ContextGet(1)->desc;
    char expected[512];
    // The memory figure is rounded to the nearest megabyte by adding half of one, 0x80000, before
    // the shift: 0x180000 bytes, or 1.5 MB, becomes 0x200000 >> 20 = 2.
    std::snprintf(expected, sizeof expected,
                  "%sVendorId    = 0x%04x\r\nDeviceId    = 0x%04x\r\nVersion     = 6.14.0010.0042\r\n"
                  "Description = Zavrenne Test Adapter\r\nCompat      = 0x%08x\r\nVidMem      = %u MB\r\n\r\n",
                  title.c_str(), desc.vendorId, desc.deviceId, desc.compatFlags,
                  unsigned((desc.videoMemory + 0x80000) >> 20));
    const std::string notes = Notes();
    EXPECT_EQ(Count(notes, title), before + 1);
    // Compares the end of the notes, so the device block must be the latest note and match to the
    // last blank line.
    EXPECT_EQ(notes.substr(notes.size() - std::strlen(expected)), expected);

    // A reset, and a device made again, add nothing.
    EXPECT_EQ(Dx9Packets().Add(DdiCmdResetDevice{}).Send(1), DDI_RESULT_OK);
    Destroy(1);
    ASSERT_EQ(MakeHidden(), DDI_RESULT_OK);
    EXPECT_EQ(Count(Notes(), title), before + 1);
}

TEST_F(DeviceTest, DialogBoxModeFollowsMetric2InFullScreenOnly) {
    struct Case {
        uint32_t mode;
        uint32_t metric2;
        // Null asks for no call at all: outside full screen even a call with 0 would fail the
        // test.
        const char* call;   // the SetDialogBoxMode seen, or null
    };
    const Case cases[] = {{DX9_MODE_FULLSCREEN, 1, "(1)"},
                          {DX9_MODE_FULLSCREEN, 0, "(0)"},
                          {DX9_MODE_WINDOWED, 1, nullptr},
                          {DX9_MODE_HIDDEN, 1, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " metric 2 " << c.metric2);
        Start();
        // Set before the context is made, because the dialog box call is expected during creation
        // and not from a later update.
        Dx9FakeFrontEndSetMetric(2, c.metric2);
        ASSERT_EQ(MakeContext(1, c.mode, 640, 480), DDI_RESULT_OK);
        const std::vector<std::string> lines = SysD3d9LogLines({SYS_D3D9_CALL_SetDialogBoxMode});
        if (!c.call) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(c.call), std::string::npos) << lines[0];
        }
        Destroy(1);
    }
}

TEST_F(DeviceTest, TheBackBufferIsLockableOnlyOnTheOldSystemsThatAskForIt) {
    struct Case {
        SysOsVersion os;
        uint32_t metric2;
        bool lockable;
    };
    const Case cases[] = {
        {{4, 10, 2222, SYS_VER_PLATFORM_WIN32_WINDOWS}, 1, true},   // the 9x family
        {{5, 1, 2600, SYS_VER_PLATFORM_WIN32_NT}, 1, true},         // up to 5.x
        {{5, 1, 2600, SYS_VER_PLATFORM_WIN32_NT}, 0, false},
        {{6, 1, 7601, SYS_VER_PLATFORM_WIN32_NT}, 1, false},        // later systems never
    };
    // Locking what cannot be locked is refused rather than reported.
    m_config.strict = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.os.major << "." << c.os.minor << " metric 2 " << c.metric2);
        // The system version and metric 2 both have to be in place before the device is made,
        // since Direct3D fixes whether a back buffer can be locked when it creates the swap chain.
        SysSetOsVersion(&c.os);
        Start();
        Dx9FakeFrontEndSetMetric(2, c.metric2);
        ASSERT_EQ(MakeHidden(), DDI_RESULT_OK);
        SysD3d9Surface* back = nullptr;
        ASSERT_GE(Dx9ContextGet(1)->device->GetBackBuffer(0, 0, SYS_D3DBACKBUFFER_TYPE_MONO, &back), 0);
        SysD3d9LockedRect locked{};
        const bool didLock = back->LockRect(&locked, nullptr, SYS_D3DLOCK_READONLY) >= 0;
        EXPECT_EQ(didLock, c.lockable);
        if (didLock)
            back->UnlockRect();
        // GetBackBuffer adds a reference to the surface, which must be given back before the
        // device is destroyed.
        back->Release();
        Destroy(1);
    }
}

// Removing the base vertex shader bit also removes the usable bit that depends on it, but not the
// other way round. Bits outside the permitted set are ignored as long as the mask holds at least
// one permitted bit.
TEST_F(DeviceTest, Command6TakesShaderCapabilitiesAway) {
    struct Case {
        uint32_t mask;
        uint32_t removed;
    };
    const uint32_t shaders = DX9_CAPS_VS_1_1 | DX9_CAPS_VS_USABLE | DX9_CAPS_PS_1_1;
    const Case cases[] = {
        {DX9_CAPS_VS_1_1, DX9_CAPS_VS_1_1 | DX9_CAPS_VS_USABLE},   // usable goes with them
        {DX9_CAPS_VS_USABLE, DX9_CAPS_VS_USABLE},
        {DX9_CAPS_PS_1_1, DX9_CAPS_PS_1_1},
        {DX9_CAPS_PS_1_1 | DX9_CAPS_TRILINEAR, DX9_CAPS_PS_1_1},   // only what may be taken
    };
    ASSERT_EQ(MakeHidden(), DDI_RESULT_OK);
    Dx9Context* context = Dx9ContextGet(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask);
        // Puts back what the previous row took away, so each row starts with all the shader bits
        // present and its removal can be seen.
        context->desc.caps |= shaders | DX9_CAPS_TRILINEAR;
        const uint32_t caps = context->desc.caps;
        DdiCmdDisableCaps disable{};
        disable.mask = c.mask;
        EXPECT_EQ(Dx9Packets().Add(disable).Send(1), DDI_RESULT_OK);
        EXPECT_EQ(context->desc.caps, caps & ~c.removed);
        // The change must also reach the front end: metric 19 is written again from the reduced
        // capabilities, with the stencil bit still added.
        EXPECT_EQ(Metric(19), context->desc.caps | DX9_CAPS_STENCIL);
    }
    DdiCmdDisableCaps disable{};
    // A mask with no permitted bit leaves nothing to disable and trips the assertion, whereas the
    // same bit next to DX9_CAPS_PS_1_1 in the table passes.
    disable.mask = DX9_CAPS_TRILINEAR;
    EXPECT_ASSERT(Dx9Packets().Add(disable).Send(1), "cmd.disabledDevCaps & allowDisable");
}

// On the OpenGL back end, without a window: a hidden device clears,
// presents and reads back the colour it cleared to.
TEST_F(DeviceTest, OnOpenGlAHiddenDeviceReadsBackItsClearColour) {
    // Limits the threads of Mesa's software rasteriser. The final 0 keeps a value already in the
    // environment, and it is set before any OpenGL context is asked for so that it can take
    // effect.
    setenv("LP_NUM_THREADS", "2", 0);
    const char* why = "";
    if (!SysD3d9GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL context without a window on this machine: " << why;
    SysD3d9GlRegister(false);
    // The back end must be registered before it can be chosen by name, and chosen before
    // MakeHidden creates the device on it.
    ASSERT_TRUE(SysD3d9UseBackend("gl"));
    ASSERT_EQ(MakeHidden(), DDI_RESULT_OK);
    EXPECT_EQ(Clear(0xff336699), DDI_RESULT_OK);
    EXPECT_EQ(Present(), DDI_RESULT_OK);
    EXPECT_EQ(Capture(), DDI_RESULT_OK);
    ASSERT_EQ(s_seen.calls, 1);
    ASSERT_TRUE(s_seen.hadBits);
    // The top byte is masked off because only the colour is being checked, not what the format
    // holds in its alpha or unused bits.
    EXPECT_EQ(s_seen.firstPixel & 0xffffff, 0x336699u);
    std::vector<uint32_t> frame;
    uint32_t width = 0, height = 0;
    // Reads the frame a second way, straight from the OpenGL back end, so the colour is confirmed
    // without relying on the capture command.
    ASSERT_TRUE(SysD3d9GlFrame(Dx9ContextGet(1)->device, &frame, &width, &height));
    EXPECT_EQ(width, 8u);
    EXPECT_EQ(height, 4u);
    EXPECT_EQ(frame.at(0) & 0xffffff, 0x336699u);
}

}  // namespace
