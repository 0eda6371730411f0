// The map thumbnail: its children by style, the caption, the square size,
// and the picture it hands the image control.
#include "ui/icons/uimapthumb.h"

#include "base/rtl/mem/array.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "game/const/table.h"
#include "ui/controls/uictlskin.h"
#include "ui/icons/uiicons_test_util.h"

#include <vector>

namespace {

// The image records the picture child received.
std::vector<CtlImgImage> s_images;
// Grows in step with s_images, so the same index in both describes the same image message.
std::vector<GrTestMaterialInfo> s_imageMaterials;

// Sits on top of the picture child's own procedure, records each image set, and then passes the
// message on so that the image control still handles it.
int32_t PictureSpyProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == CTL_IMG_MSG_SET_IMAGE && msg) {
        const auto* image = static_cast<const CtlImgImage*>(msg);
        // Copies the struct without duplicating its material handle, which Show closes afterwards.
        // Tests should read only the numbers from these records and take material details from
        // s_imageMaterials.
        s_images.push_back(*image);
        const GrRectF rect = {0, 0, 1, 1};
        // The test reads a material's details through a model, so a throwaway quad carries the
        // material just long enough to be inspected.
        HGrModel quad = GrModelCreateQuad(&rect, 0, 0, image->material);
        s_imageMaterials.push_back(GrTestModelMaterial(quad));
        HandleClose(quad);
    }
    return FrameCallBaseProc(hdr, msg, out);
}

class UiMapThumbTest : public uiiconstest::IconsTest {
protected:
    void SetUp() override {
        // The base set-up starts the frame system, so it has to run before the host frame is
        // created.
        IconsTest::SetUp();
        s_images.clear();
        s_imageMaterials.clear();
        m_host = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 1, FrameDefProc, 0, nullptr);
    }
    // Destroying the host here, ahead of the frame system's shutdown, takes the thumbnails made
    // under it along.
    void BeforeShutdown() override { FrameDestroy(m_host); }
    FrameId Thumb(uint32_t styles, uint32_t map) {
        const FrameId thumb =
            FrameCreate(m_host, styles, 2, UiCtlMapThumbProc, reinterpret_cast<uintptr_t>(&map), nullptr);
        // The spy joins after FrameCreate has returned, so an image set during creation is not
        // recorded; only later map changes are.
        FrameAddClass(FrameGetChild(thumb, UI_CTL_MAP_THUMB_PICTURE), PictureSpyProc, 0);
        return thumb;
    }
    FrameId m_host = 0;
};

TEST_F(UiMapThumbTest, ChildrenByStyle) {
    struct Case {
        uint32_t styles;
        bool border, caption;
    } cases[] = {
        {0, true, true},
        {UI_CTL_MAP_THUMB_STYLE_NO_BORDER, false, true},
        {UI_CTL_MAP_THUMB_STYLE_NO_CAPTION, true, false},
        {UI_CTL_MAP_THUMB_STYLE_NO_BORDER | UI_CTL_MAP_THUMB_STYLE_NO_CAPTION, false, false},
    };
    for (const Case& c : cases) {
        // MISSIONS makes OnCreate skip Show, so this test looks at the children alone.
        const FrameId thumb = Thumb(c.styles, MISSIONS);
        const FrameId picture = FrameGetChild(thumb, UI_CTL_MAP_THUMB_PICTURE);
        ASSERT_NE(picture, 0u);
        EXPECT_EQ(bool(FrameHasClass(picture, UiCtlBackgroundProc)), c.border) << c.styles;
        const FrameId caption = FrameGetChild(thumb, UI_CTL_MAP_THUMB_CAPTION);
        EXPECT_EQ(caption != 0, c.caption) << c.styles;
        if (caption) {
            EXPECT_EQ(CtlTextGetColor(caption), 0xFFE6E6E6u);
            TArray<char16_t> coded;
            CtlTextGetCodedText(caption, &coded);
            EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(TextEncodeId(UI_CTL_MAP_THUMB_CAPTION_TEXT)));
        }
        // With both masks zero the call changes nothing and serves to read the flags, which
        // OnCreate has cleared.
        EXPECT_EQ(FrameSetMouseFlags(thumb, 0, 0), 0u);
        Step();
        FrameDestroy(thumb);
    }
    // Created without a map, no picture was set.
    EXPECT_TRUE(s_images.empty());
}

TEST_F(UiMapThumbTest, PicturesOfMaps) {
    const FrameId thumb = Thumb(0, MISSIONS);
    UiCtlMapThumbSetMap(thumb, 0);   // map 0: its fixed picture
    UiCtlMapThumbSetMap(thumb, 5);   // a row without a thumbnail: magenta
    // Empties the log so that the warning found below can only come from the out-of-range id.
    m_log->Clear();
    UiCtlMapThumbSetMap(thumb, MISSIONS + 3);
    EXPECT_TRUE(m_log->Saw(u"Map thumbnail"));
    // Three map changes give three images: the thumbnail began with no map, and the out-of-range
    // id sets a picture despite its warning.
    ASSERT_EQ(s_images.size(), 3u);
    for (const CtlImgImage& image : s_images) {
        EXPECT_EQ(image.width, 256);
        EXPECT_EQ(image.height, 256);
        EXPECT_EQ(image.texExtent.x, 1);
        EXPECT_EQ(image.texOrigin.x, 0);
    }
    EXPECT_EQ(s_imageMaterials[0].texOps, (std::vector<uint32_t>{7}));
    EXPECT_EQ(s_imageMaterials[0].flags, GR_MATERIAL_OVERLAY_FLAGS);
    EXPECT_EQ(s_imageMaterials[1].textures.size(), 1u);
    // The solid colour material also has one texture, so the count alone could not tell it from
    // map 0's picture; the handles must differ.
    EXPECT_NE(s_imageMaterials[1].textures, s_imageMaterials[0].textures);
    EXPECT_EQ(s_imageMaterials[1].flags, GR_MATERIAL_OVERLAY_FLAGS);
    // A thumbnail made with a map shows it at once: its picture holds a
    // material from the start.
    const uint32_t materials = GrTestLiveCount(GR_TEST_MATERIAL);
    // The spy misses images set during creation, so the count of live materials is what shows that
    // map 0 got its picture at once.
    Thumb(UI_CTL_MAP_THUMB_STYLE_NO_CAPTION, 0);
    EXPECT_GT(GrTestLiveCount(GR_TEST_MATERIAL), materials);
    Step();
}

TEST_F(UiMapThumbTest, AsksForASquare) {
    const FrameId thumb = Thumb(0, MISSIONS);
    FrameSize size = {};
    // Wide and tall offers are both tried, so each side gets its turn as the limit.
    FrameMeasure(&size, thumb, {300, 100});
    EXPECT_EQ(size.width, 100);
    EXPECT_EQ(size.height, 100);
    FrameMeasure(&size, thumb, {80, 200});
    EXPECT_EQ(size.width, 80);
    EXPECT_EQ(size.height, 80);
}

}  // namespace
