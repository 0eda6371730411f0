#include "base/os/osservice.h"
#include "engine/gr/dx9/dx9_fixture.h"
#include "engine/gr/dx9/dx9access.h"
#include "engine/gr/dx9/dx9compat.h"
#include "engine/gr/gr.h"
#include "sys/kernel/thread.h"

#include <string>
#include <thread>

namespace {

using DdiTest = Dx9Test;

// A device of the stand-in's, for the commands that look at one.
SysD3d9Device* MakeDevice() {
    // Direct3D has to be loaded already, so a test creates its context first. The tests store the
    // result in context->device themselves, which spares them the update that would otherwise make
    // a device.
    SysD3d9PresentParameters p{};
    p.BackBufferWidth = 64;
    p.BackBufferHeight = 32;
    p.BackBufferFormat = SYS_D3DFMT_X8R8G8B8;
    p.SwapEffect = SYS_D3DSWAPEFFECT_DISCARD;
    p.Windowed = true;
    SysD3d9Device* device = nullptr;
    EXPECT_EQ(Dx9D3dGet()->CreateDevice(0, SYS_D3DDEVTYPE_HAL, nullptr, SYS_D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                        &device),
              SYS_D3D_OK);
    return device;
}

TEST_F(DdiTest, ACallWithoutBytesRunsNothing) {
    // The log's length before the call is the reference: an unchanged length shows that no
    // Direct3D call was made. With a byte count of 0 the null packet pointer is allowed.
    const size_t mark = SysD3d9GetLog().size();
    EXPECT_EQ(Dx9DdiProcess(0, 0, nullptr), DDI_RESULT_OK);
    EXPECT_EQ(SysD3d9GetLog().size(), mark);
    EXPECT_EQ(Dx9ContextCount(), 0u);
}

TEST_F(DdiTest, CreateFillsTheContextAndDestroyGivesEverythingBack) {
    ASSERT_EQ(Create(3), DDI_RESULT_OK);
    const Dx9Context* context = Dx9ContextGet(3);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->id, 3u);
    EXPECT_EQ(context->devMode, DX9_MODE_WINDOWED);
    EXPECT_EQ(context->frameCounter, 1u);
    EXPECT_EQ(context->frustumId, DDI_INVALID_ID);
    EXPECT_EQ(context->cursorTextureId, DDI_INVALID_ID);
    EXPECT_EQ(context->devRenderTarget, DDI_INVALID_ID);
    EXPECT_EQ(context->viewport[0], 0.0f);
    EXPECT_EQ(context->viewport[3], 1.0f);
    EXPECT_EQ(context->device, nullptr) << "the first update makes the device";
    // The default adapter: vs 2.0 with 256 constants leaves room for 67 bones.
    EXPECT_EQ(context->desc.vendorId, 0x1AF4u);
    // 256 - 53 leaves 203 constants, and at 3 for each bone the division cuts to 67, with 2
    // constants left over.
    EXPECT_EQ(context->skinningLimit, (256u - 53) / 3);
    EXPECT_EQ(Dx9D3dRefCount(), 1u);
    EXPECT_EQ(SysDlLoadCount("d3d9.dll"), 1u);
    // The create binds the back end to the calling thread, and the binding lasts as long as a
    // context exists. The end of this test sees it go back to 0.
    EXPECT_EQ(Dx9DdiThreadId(), SysGetCurrentThreadId());

    EXPECT_EQ(Destroy(3), DDI_RESULT_OK);
    EXPECT_EQ(Dx9ContextGet(3), nullptr);
    EXPECT_EQ(Dx9D3dRefCount(), 0u);
    EXPECT_EQ(SysDlLoadCount("d3d9.dll"), 0u) << "the last context unloads Direct3D";
    EXPECT_EQ(Dx9DdiThreadId(), 0u) << "no context left: any thread may come next";
}

TEST_F(DdiTest, AFailedCreateLeavesItsContextForTheDestroy) {
    struct Case {
        const char* name;
        bool d3dPresent;
        uint32_t adapter;
        uint32_t result;
    };
    const Case cases[] = {
        {"no such adapter", true, 1, DDI_RESULT_NO_DEVICE},
        {"no Direct3D", false, 0, DDI_RESULT_NO_D3D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        SysDlSetPresent("d3d9.dll", c.d3dPresent);
        // A failed create still registers its context and takes its Direct3D reference. The caller
        // therefore owes a destroy even after an error result; without it the count would stay at
        // 1.
        EXPECT_EQ(Create(1, c.adapter), c.result);
        ASSERT_NE(Dx9ContextGet(1), nullptr);
        EXPECT_EQ(Dx9ContextGet(1)->devMode, DX9_MODE_HIDDEN);
        EXPECT_EQ(Dx9D3dRefCount(), 1u) << "the reference counts even when nothing loaded";
        EXPECT_EQ(Destroy(1), DDI_RESULT_OK);
        EXPECT_EQ(Dx9D3dRefCount(), 0u);
        EXPECT_EQ(Dx9ContextCount(), 0u);
    }
}

TEST_F(DdiTest, TheCreateCommandCopiesTheAccessorTable) {
    GrDdiAccessors table = *Dx9FakeFrontEndTable();
    DdiCmdCreateContext create{};
    create.accessors.Set(&table);
    ASSERT_EQ(Dx9Packets().Add(create).Send(1), DDI_RESULT_OK);
    table.IGrDeviceGetMetric = nullptr;   // the front end's table may change; the copy does not
    ASSERT_NE(Dx9Access().IGrDeviceGetMetric, nullptr);
    Dx9FakeFrontEndSetMetric(10, 640);
    uint32_t width = 0;
    EXPECT_EQ(Dx9Access().IGrDeviceGetMetric(1, 10, &width), 1u);
    EXPECT_EQ(width, 640u);
    ASSERT_EQ(Dx9FakeFrontEndCallsOf(3).size(), 1u);
    // The scripted front end records arguments as 64-bit integers, pointers by their address. The
    // accessor has to receive the context id, the metric and the caller's own pointer unchanged.
    EXPECT_EQ(Dx9FakeFrontEndCallsOf(3)[0].args, (std::vector<uint64_t>{1, 10, uint64_t(uintptr_t(&width))}));
}

TEST_F(DdiTest, TheScriptedFrontEndFillsEverySlot) {
    const GrDdiAccessors* table = Dx9FakeFrontEndTable();
    void (*slots[GR_DDI_ACCESSORS])();
    // The table is read as a plain array of GR_DDI_ACCESSORS function pointers, so a slot left
    // null shows up by its index.
    std::memcpy(slots, table, sizeof slots);
    for (uint32_t slot = 0; slot < GR_DDI_ACCESSORS; ++slot)
        EXPECT_NE(slots[slot], nullptr) << slot;

    // The outputs start with values other than zero, so that the checks below can tell a cleared
    // output from one that was never written.
    uint32_t count = 5;
    const void* vertices = &count;
    uint32_t fvf = 7;
    Dx9FakeFrontEndSetResult(36, 2);
    table->IGrGeosetGetVertices(4, &count, &vertices, &fvf);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(vertices, nullptr);
    EXPECT_EQ(fvf, 0u);
    EXPECT_EQ(table->IGrTextureGetType(9), 2u);
    EXPECT_STREQ(table->IGrMatConstGetName(77), "");
    EXPECT_EQ(table->IGrShaderGetBinary(1, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
    // Four accessors were called above, and each call leaves one record in call order. The geoset
    // call comes first and is slot 17; the texture type is slot 36, the one scripted to answer 2.
    ASSERT_EQ(Dx9FakeFrontEndCalls().size(), 4u);
    EXPECT_EQ(Dx9FakeFrontEndCalls()[0].slot, 17u);
    EXPECT_EQ(Dx9FakeFrontEndCalls()[0].args[0], 4u);
    EXPECT_EQ(Dx9FakeFrontEndCallsOf(36).size(), 1u);
}

TEST_F(DdiTest, TheFrontEndsOwnTableIsTakenWhole) {
    // The front end's own device makes the context, whose window asks the
    // front end for its title.
    HGrDevice device = GrDeviceCreate(0, 0, nullptr);
    ASSERT_NE(device, nullptr);
    // The comparison covers the whole table, so one accessor missing or out of place in the copy
    // is enough to fail it.
    EXPECT_EQ(std::memcmp(&Dx9Access(), IGrDdiGetAccessors(), sizeof(GrDdiAccessors)), 0);
    EXPECT_NE(Dx9Access().IGrIdSetDirty, nullptr);
    HandleClose(device);
}

TEST_F(DdiTest, PacketsOfACallSeeTheContextAsTheCallBegan) {
    // The create and a command for the same context in one call: the second
    // still finds no context, which for this command is fatal.
    DdiCmdCreateContext create{};
    create.accessors.Set(Dx9FakeFrontEndTable());
    DdiCmdGetVendor vendor{};
    // The context is looked up once, before the first packet runs, and that same pointer goes to
    // each handler. The create registers context 2 too late for the vendor query, which gets null.
    // The create itself still holds, as the next check shows.
    EXPECT_ASSERT(Dx9Packets().Add(create).Add(vendor).Send(2), "context");
    EXPECT_NE(Dx9ContextGet(2), nullptr);
}

TEST_F(DdiTest, EveryPacketRunsAndTheLastResultIsReturned) {
    ASSERT_EQ(Create(1), DDI_RESULT_OK);
    Dx9Context* context = Dx9ContextGet(1);
    // The device is put in place by hand and then marked lost, so that the material check has a
    // device to look at and reports it as lost.
    context->device = MakeDevice();
    context->devLost = 1;

    DdiCmdEnumAdapter noAdapter{};
    noAdapter.adapter = 7;
    DdiCmdValidateMaterial validate{};
    uint32_t flags = 0;
    DdiCmdEnumAdapter adapter{};
    adapter.capsFlags.Set(&flags);
    struct Case {
        const char* name;
        Dx9Packets packets;
        uint32_t result;
    };
    // Only the last packet's result counts. In "failure first" the missing adapter 7 answers an
    // error, yet the call returns DDI_RESULT_OK because the packet after it succeeds.
    const Case cases[] = {
        // A lost device (2) is the front end's to notice: the entry says 0.
        {"lost", Dx9Packets().Add(validate), DDI_RESULT_OK},
        {"failure last", Dx9Packets().Add(validate).Add(noAdapter), DDI_RESULT_NO_DEVICE},
        {"failure first", Dx9Packets().Add(noAdapter).Add(adapter), DDI_RESULT_OK},
        {"unknown type last", Dx9Packets().Add(adapter).Words({8, 31}), DDI_RESULT_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        flags = 0;
        EXPECT_EQ(c.packets.Send(1), c.result);
    }
    EXPECT_NE(flags, 0u) << "the packet after the failing one ran";
}

// Each packet holds 16 words and gives its size as 64 bytes, so it passes the walk's size checks
// and only its type can be the reason for the refusal.
TEST_F(DdiTest, TypesWithoutAHandlerAnswerNine) {
    ASSERT_EQ(Create(1), DDI_RESULT_OK);
    // Unused types.
    for (uint32_t type : {25u, 31u, 35u, 1000u})
        EXPECT_EQ(Dx9Packets().Words({64, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Send(1), DDI_RESULT_FAILED)
            << type;
}

TEST_F(DdiTest, ProgrammingErrorsAreFatal) {
    ASSERT_EQ(Create(1), DDI_RESULT_OK);
    // These types are valid only between a batch's header and its end. Sent on their own they are
    // a mistake of the front end's, so they assert instead of answering an error.
    for (uint32_t type : {DDI_CMD_SELECT_COLLAGE, DDI_CMD_DRAW_DYNAMIC, DDI_CMD_DRAW_STATIC})
        EXPECT_ASSERT(Dx9Packets().Words({16, type, 0, 0}).Send(1), "Encountered draw command outside of draw batch");
    DdiCmdRelease release{};
    // Models are not among the id types the back end mirrors, so the release has no handler to go
    // to.
    release.idType = DDI_ID_MODEL;
    EXPECT_ASSERT(Dx9Packets().Add(release).Send(1), "No valid case for switch variable 'cmd.type'");
    // Context 5 was never created, so the command's need for a context fails before its handler
    // runs.
    EXPECT_ASSERT(Dx9Packets().Add(DdiCmdGetVendor{}).Send(5), "context");
}

TEST_F(DdiTest, TheWindowQueryNeedsDirect3D) {
    SysDlSetPresent("d3d9.dll", false);
    ASSERT_EQ(Create(1), DDI_RESULT_NO_D3D);
    // The failed create left a context behind, so the check for a context passes and the missing
    // Direct3D object is what stops the query.
    EXPECT_ASSERT(Dx9Packets().Add(DdiCmdGetWindow{}).Send(1), "d3d");
    EXPECT_EQ(Destroy(1), DDI_RESULT_OK);

    Start();
    ASSERT_EQ(Create(1), DDI_RESULT_OK);
    // The handle starts as a made-up value that is not null, so only the comparison with devWindow
    // proves that the command wrote the real one.
    SysHwnd window = reinterpret_cast<SysHwnd>(uintptr_t(1));
    DdiCmdGetWindow get{};
    get.window.Set(&window);
    EXPECT_EQ(Dx9Packets().Add(get).Send(1), DDI_RESULT_OK);
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(window, Dx9ContextGet(1)->devWindow);
}

TEST_F(DdiTest, TheVendorQueryReportsOldDriversAndTheVendorName) {
    struct Case {
        uint64_t driver;
        uint32_t flag;
    };
    // Vendor class 6 drivers of 6.14.10.0 up to before 6.14.10.6177 are old.
    const Case cases[] = {{Dx9DriverVersion(6, 14, 10, 6176), 0}, {Dx9DriverVersion(6, 14, 10, 6177), 1}};
    for (const Case& c : cases) {
        SetIdentity(0x10DE, 0x0040, c.driver);
        Start();
        ASSERT_EQ(Create(1), DDI_RESULT_OK);
        // 7 is neither of the two answers, so an output left unwritten fails in both cases.
        uint32_t flag = 7;
        // The buffer holds no terminator at the start. The handler has room for four units and
        // must spend the last on the terminator, which leaves three letters; without it the string
        // made below would read past the array.
        char16_t name[4] = {u'x', u'x', u'x', u'x'};
        DdiCmdGetVendor vendor{};
        vendor.flags.Set(&flag);
        vendor.nameChars = 4;
        vendor.name.Set(name);
        EXPECT_EQ(Dx9Packets().Add(vendor).Send(1), DDI_RESULT_OK);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(std::u16string(name), u"nvi") << "cut to the characters given";
        EXPECT_EQ(Destroy(1), DDI_RESULT_OK);
    }
}

TEST_F(DdiTest, MaterialChecksAndPreloadsWithoutADeviceAnswerAtOnce) {
    ASSERT_EQ(Create(1), DDI_RESULT_OK);
    // The create makes no device, and these commands do not demand one: they answer for themselves
    // instead of asserting, the material check with an error and the preload with success.
    EXPECT_EQ(Dx9Packets().Add(DdiCmdValidateMaterial{}).Send(1), DDI_RESULT_NO_DEVICE);
    EXPECT_EQ(Dx9Packets().Add(DdiCmdValidateMaterial{}).Send(9), DDI_RESULT_NO_DEVICE) << "no context either";
    EXPECT_EQ(Dx9Packets().Add(DdiCmdPreloadTextures{}).Send(1), DDI_RESULT_OK);
}

TEST_F(DdiTest, ABatchWhileTheDeviceIsLostInASceneIsSkippedWhole) {
    ASSERT_EQ(Create(1), DDI_RESULT_OK);
    Dx9Context* context = Dx9ContextGet(1);
    context->device = MakeDevice();
    // The open scene matters: with the scene closed, beginning one would first try to restore the
    // lost device.
    context->inScene = 1;
    // A batch of a collage selection and a static draw: were the walk to
    // step into it, the sub-packets would be fatal.
    DdiCmdDrawBatch batch{};
    // batchBytes covers the batch's own record and both sub-packets, and this total is what the
    // walk steps over. The adapter query behind them is not counted, so it has to run as a packet
    // of its own.
    batch.batchBytes = uint32_t(sizeof batch + sizeof(DdiCmdSelectCollage) + sizeof(DdiCmdDrawStatic));
    uint32_t flags = 0;
    DdiCmdEnumAdapter after{};
    after.capsFlags.Set(&flags);
    const Dx9Packets packets =
        Dx9Packets().Add(batch).Add(DdiCmdSelectCollage{}).Add(DdiCmdDrawStatic{}).Add(after);
    // Either flag alone has to be enough to skip the batch, so they are set in turn and cleared
    // again after each round.
    for (uint32_t* lost : {&context->devLost, &context->driverError}) {
        *lost = 1;
        flags = 0;
        EXPECT_EQ(packets.Send(1), DDI_RESULT_OK);
        EXPECT_NE(flags, 0u) << "the packet after the batch ran";
        *lost = 0;
    }
    // Not lost: the batch goes to its executor, which finds nothing to
    // draw in a geoset without vertices.
    EXPECT_EQ(Dx9Packets().Add(batch).Add(DdiCmdSelectCollage{}).Add(DdiCmdDrawStatic{}).Send(1), DDI_RESULT_OK);
}

TEST_F(DdiTest, PacketsTheWalkCannotStepOverAreRefused) {
    ASSERT_EQ(Create(1), DDI_RESULT_OK);
    uint32_t flags = 0;
    DdiCmdEnumAdapter after{};
    after.capsFlags.Set(&flags);
    // A batch carries two sizes, its record's and the whole batch's. Here the record is well
    // formed and batchBytes is wrong, once too small at 4 and once past the end at 1000.
    DdiCmdDrawBatch tinyBatch{};
    tinyBatch.batchBytes = 4;
    DdiCmdDrawBatch longBatch{};
    longBatch.batchBytes = 1000;
    struct Case {
        const char* name;
        Dx9Packets packets;
    };
    const Case cases[] = {
        {"size 0", Dx9Packets().Words({0, DDI_CMD_ENUM_ADAPTER}).Add(after)},
        {"size 4", Dx9Packets().Words({4, DDI_CMD_ENUM_ADAPTER}).Add(after)},
        {"past the end", Dx9Packets().Words({64, DDI_CMD_ENUM_ADAPTER})},
        {"shorter than its record", Dx9Packets().Words({12, DDI_CMD_ENUM_ADAPTER, 0}).Add(after)},
        {"batch smaller than its header", Dx9Packets().Add(tinyBatch).Add(after)},
        {"batch past the end", Dx9Packets().Add(longBatch)},
        {"half a header", Dx9Packets().Words({8})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZvExpectUnexpected unexpected;
        EXPECT_EQ(c.packets.Send(1), DDI_RESULT_FAILED);
        // Each bad packet is reported exactly once. The walk stops there, since a packet with no
        // usable size gives no place to go on from.
        EXPECT_EQ(unexpected.Count(), 1);
        EXPECT_EQ(flags, 0u) << "nothing after it runs";
    }
}

TEST_F(DdiTest, OneThreadDrivesTheBackEndUntilTheLastContextGoes) {
    ASSERT_EQ(Create(1), DDI_RESULT_OK);
    // Context id 0 names no context here; the thread check fires all the same, because it guards
    // the entry as a whole and not one context.
    std::thread([] { EXPECT_ASSERT(Dx9Packets().Add(DdiCmdEnumMode{}).Send(0), "s_threadId == threadId"); }).join();
    EXPECT_EQ(Destroy(1), DDI_RESULT_OK);

    // Free again: an enumeration from another thread passes, and leaves the
    // back end free when it ends.
    uint32_t flags = 0;
    std::thread([&flags] {
        DdiCmdEnumAdapter adapter{};
        adapter.capsFlags.Set(&flags);
        EXPECT_EQ(Dx9Packets().Add(adapter).Send(0), DDI_RESULT_OK);
    }).join();
    EXPECT_NE(flags, 0u);
    EXPECT_EQ(Dx9DdiThreadId(), 0u);
}

TEST_F(DdiTest, TheCallerKeepsItsFloatingPointPrecision) {
    // The test changes the precision of its own thread, so the value found at the start is put
    // back at the end for the tests that follow.
    const uint32_t original = OsGetFpuPrecision();
    OsSetFpuPrecision(OS_FPU_PRECISION_DOUBLE);
    EXPECT_EQ(Create(1), DDI_RESULT_OK);
    EXPECT_EQ(OsGetFpuPrecision(), OS_FPU_PRECISION_DOUBLE);
    // The assertion leaves the entry in the middle of a command. The precision is still given back
    // because a scope object restores it, not a line at the end of the call.
    EXPECT_ASSERT(Dx9Packets().Words({16, DDI_CMD_DRAW_STATIC, 0, 0}).Send(1), "outside of draw batch");
    EXPECT_EQ(OsGetFpuPrecision(), OS_FPU_PRECISION_DOUBLE) << "also when a command fails";
    OsSetFpuPrecision(original);
}

TEST_F(DdiTest, TheStubAnswersSevenToEverything) {
    DdiCmdCreateContext create{};
    // The packet goes straight to GrDdiProcess without the builder, so its size and type are
    // filled in by hand.
    create.header = {sizeof create, DDI_CMD_CREATE_CONTEXT};
    EXPECT_EQ(GrDdiProcess(GR_INTERFACE_STUB, 1, sizeof create, &create), DDI_RESULT_UNSUPPORTED);
    EXPECT_EQ(GrDdiProcess(GR_INTERFACE_STUB, 0, 0, nullptr), DDI_RESULT_UNSUPPORTED);
    EXPECT_EQ(Dx9ContextCount(), 0u);
}

}  // namespace
