// Class-wide image lists: made on registration, closed on unregistration,
// a shared list counted across its classes.
#include "base/file/file.h"
#include "base/rtl/str/str.h"
#include "engine/controls/ctl_test_util.h"
#include "ui/controls/uiclassart.h"

namespace {

class UiClassArtTest : public ctltest::CtlTest {};

TEST_F(UiClassArtTest, ArtNamesAreArchivePathsOfTheirIds) {
    // Each id must survive the round trip from id to UTF-8 name to wide text and back.
    for (uint32_t id : {1u, 134733u, 344369u, 65281u}) {
        char16_t wide[8];
        StrFromUtf8(wide, UiArtName(id), 8);
        EXPECT_EQ(ExtractArchiveFileId(wide), id);
    }
}

TEST_F(UiClassArtTest, AListLivesFromRegisterToUnregister) {
    UiClassArt art{"s_testList", 0, 7, 18, {16, 16}, {64, 16}, 134733, 3};
    UiClassArtRegister(&art);
    ASSERT_NE(art.list, nullptr);
    // The assertion comes before the list is assigned, so the handle from the first call is still
    // there for the unregister below.
    EXPECT_ASSERT(UiClassArtRegister(&art), "!s_testList");
    UiClassArtUnregister(&art);
    EXPECT_EQ(art.list, nullptr);
}

TEST_F(UiClassArtTest, ASharedListStaysUntilItsLastClassUnregisters) {
    // The trailing true marks the record as shared; without it the second registration below would
    // assert.
    UiClassArt art{"s_sharedList", 0, 7, 18, {16, 16}, {64, 16}, 134733, 3, true};
    UiClassArt* arts[] = {&art};
    EXPECT_TRUE(UiClassArtHandle(FRAME_MSG_CLASS_REGISTER, arts, 1));
    const HFrameImageList first = art.list;
    // The user count runs 1, 2, 1, 0 through the four calls, and the handle must stay the same
    // until it reaches 0.
    EXPECT_TRUE(UiClassArtHandle(FRAME_MSG_CLASS_REGISTER, arts, 1));
    EXPECT_EQ(art.list, first);
    EXPECT_TRUE(UiClassArtHandle(FRAME_MSG_CLASS_UNREGISTER, arts, 1));
    EXPECT_EQ(art.list, first);
    EXPECT_TRUE(UiClassArtHandle(FRAME_MSG_CLASS_UNREGISTER, arts, 1));
    EXPECT_EQ(art.list, nullptr);
    // Messages other than the two registration ones are declined, which lets a class procedure go
    // on handling them.
    EXPECT_FALSE(UiClassArtHandle(FRAME_MSG_CREATE, arts, 1));
}

}  // namespace
