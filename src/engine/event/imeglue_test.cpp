#include "engine/event/imeglue.h"

#include "base/os/ime/imelayer.h"
#include "base/rtl/mem.h"
#include "engine/event/osinput.h"
#include "engine/event/osinput_internal.h"
#include "testing/zv_test.h"

namespace {

TEST(ImeGlue, TheLayersProgramMessagesComeBackAsRecords) {
    OsInputResetState();
    ImeInstall();
    OsMessageRecord close = {nullptr, 0x8008, 0, 0, 0};
    OsInputPostRecord(&close);
    auto* inner = static_cast<OsInputRecord*>(MEM_ALLOC(sizeof(OsInputRecord)));
    *inner = {OS_INPUT_IME_SELECTION, 4, 0, 2, 6, 0};
    OsMessageRecord selection = {nullptr, 0x8004, 0, 0, uintptr_t(inner)};
    OsInputPostRecord(&selection);

    OsInputRecord record;
    ASSERT_EQ(OsInputGetRecord(&record), 1u);
    EXPECT_EQ(record.type, uint32_t(OS_INPUT_IME_CANDIDATES_CLOSE));
    ASSERT_EQ(OsInputGetRecord(&record), 1u);
    EXPECT_EQ(record.type, uint32_t(OS_INPUT_IME_SELECTION));
    EXPECT_EQ(record.x, 4);
    EXPECT_EQ(record.code, 2u);
    EXPECT_EQ(record.extra, 6u);
    EXPECT_EQ(OsInputGetRecord(&record), 0u);
    ImeUninstall();
    OsInputResetState();
}

}  // namespace
