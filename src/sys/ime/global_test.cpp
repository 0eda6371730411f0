// Global memory blocks and the media that carry them.
#include "sys/ime/tsf.h"

#include "sys/ime/ime_testing.h"
#include "testing/zv_test.h"

#include <cstring>

namespace {

// Checks that blocks can be allocated, locked, sized and freed, that allocation can fail, and that
// a medium gives up its block in the right way. Each test makes its own fake input method, whose
// count of live blocks shows whether a block was really freed. That count is why the tests free
// even the blocks they no longer need.
TEST(ImeGlobal, FixedAndMoveableBlocks) {
    SysFakeInputMethod ime;
    SysHGlobal fixed = SysGlobalAlloc(SYS_GMEM_FIXED | SYS_GMEM_ZEROINIT, 6);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(SysGlobalSize(fixed), 6u);
    auto* p = static_cast<unsigned char*>(SysGlobalLock(fixed));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(p[i], 0);
    // Five letters and the terminator fill the 6 bytes exactly.
    std::memcpy(p, "hello", 6);
    EXPECT_FALSE(SysGlobalUnlock(fixed));   // no lock left
    EXPECT_FALSE(SysGlobalUnlock(fixed));   // none was there
    // The contents outlast the unlocks, and a block whose lock count fell to 0 can be locked
    // again.
    EXPECT_STREQ(static_cast<const char*>(SysGlobalLock(fixed)), "hello");
    SysGlobalUnlock(fixed);

    SysHGlobal moveable = SysGlobalAlloc(SYS_GMEM_MOVEABLE, 4);
    ASSERT_NE(moveable, nullptr);
    void* a = SysGlobalLock(moveable);
    void* b = SysGlobalLock(moveable);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(SysGlobalUnlock(moveable));   // one lock left
    EXPECT_FALSE(SysGlobalUnlock(moveable));
    // Unlocking to 0 frees nothing, so both blocks still count.
    EXPECT_EQ(ime.TsfLiveGlobals(), 2);

    // A moveable block of nothing is discarded: it cannot be locked.
    SysHGlobal discarded = SysGlobalAlloc(SYS_GMEM_MOVEABLE, 0);
    ASSERT_NE(discarded, nullptr);
    EXPECT_EQ(SysGlobalLock(discarded), nullptr);
    EXPECT_EQ(SysGlobalLock(nullptr), nullptr);
    EXPECT_EQ(SysGlobalSize(nullptr), 0u);

    SysGlobalFree(fixed);
    SysGlobalFree(moveable);
    SysGlobalFree(discarded);
    SysGlobalFree(nullptr);
    // Three blocks were counted and three freed; freeing null took nothing off.
    EXPECT_EQ(ime.TsfLiveGlobals(), 0);
}

TEST(ImeGlobal, OutOfMemory) {
    SysFakeInputMethod ime;
    // 2^33 bytes is over the limit of 2^32, so this fails while the failure switch is still off.
    EXPECT_EQ(SysGlobalAlloc(SYS_GMEM_MOVEABLE, size_t(1) << 33), nullptr);
    ime.TsfFailGlobalAlloc(true);
    EXPECT_EQ(SysGlobalAlloc(SYS_GMEM_FIXED, 2), nullptr);
    ime.TsfFailGlobalAlloc(false);
    SysHGlobal block = SysGlobalAlloc(SYS_GMEM_FIXED, 2);
    EXPECT_NE(block, nullptr);
    SysGlobalFree(block);
    // The two failed calls added nothing to the count, so freeing the one real block brings it to
    // 0.
    EXPECT_EQ(ime.TsfLiveGlobals(), 0);
}

// Only counts references and never deletes itself, so it can live on the stack and refs can be
// read after the last Release.
class Releaser final : public CSysUnknown {
public:
    SysHResult QueryInterface(const SysGuid&, void** out) override {
        *out = nullptr;
        return SYS_E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    uint32_t refs = 1;
};

TEST(ImeGlobal, ReleasingAMedium) {
    SysFakeInputMethod ime;
    SysStgMedium medium = {SYS_TYMED_HGLOBAL, SysGlobalAlloc(SYS_GMEM_MOVEABLE, 8), nullptr};
    EXPECT_EQ(ime.TsfLiveGlobals(), 1);
    SysReleaseStgMedium(&medium);
    EXPECT_EQ(ime.TsfLiveGlobals(), 0);
    EXPECT_EQ(medium.global, nullptr);
    EXPECT_EQ(medium.tymed, 0u);

    // A medium with a releaser leaves its block to it.
    Releaser releaser;
    SysHGlobal block = SysGlobalAlloc(SYS_GMEM_MOVEABLE, 8);
    medium = {SYS_TYMED_HGLOBAL, block, &releaser};
    SysReleaseStgMedium(&medium);
    EXPECT_EQ(releaser.refs, 0u);
    // The release took the one reference from 1 to 0 but left the block alive. It cleared
    // medium.global, so the block is freed through the handle kept apart.
    EXPECT_EQ(ime.TsfLiveGlobals(), 1);
    SysGlobalFree(block);
    SysReleaseStgMedium(nullptr);
}

}  // namespace
