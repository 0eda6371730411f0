// The pregame's figures as player composites: a summary's appearance makes a
// built body of that sex and height, a change of sex asks for a new figure,
// and without composite data there is none (the scene shows its
// placeholder).
#include "ui/pregame/pgplayercomposite.h"

#include "base/rtl/log/log_testing.h"
#include "engine/agentview/player/compplayer.h"
#include "engine/composite/compdata.h"
#include "engine/composite/comptexture.h"
#include "engine/composite/writer/compwrite.h"
#include "engine/gr/textures/grtexture.h"
#include "engine/model/anim/mdlanim_fixture.h"
#include "engine/model/load/mdlarchive_testing.h"
#include "game/char/chardata.h"
#include "testing/zv_test.h"

#include <memory>

namespace {

// Gives each test an archive holding the sample composite files. The composite system is not
// started here: a test that needs it calls PgPlayerCompositesStartup itself.
class PgPlayerCompositeTest : public MdlModelFixture {
protected:
    void SetUp() override {
        MdlModelFixture::SetUp();
        ASSERT_TRUE(m_archive.IsOpen());
        for (const CompositeWriterFile& file : CompositeWriteSample())
            ASSERT_TRUE(m_archive.Put(file.id, file.stream, file.bytes)) << std::hex << file.id;
        GrTextureLimitModifications(0);
    }
    void TearDown() override {
        // Runs after every test, also after one that never started the composites, and before the
        // base fixture takes the model engine down.
        PgPlayerCompositesShutdown();
        CompositeDataClear();
        MdlModelFixture::TearDown();
    }
    static uint32_t Word(uint32_t sex, uint32_t profession, int32_t height) {
        // The height is cut to its four-bit field: -8 becomes 8 and 7 stays 7, so a negative
        // height can't spill into the other properties.
        return CharDataAppearanceEncode(CHAR_APPEARANCE_SEX, sex) |
               CharDataAppearanceEncode(CHAR_APPEARANCE_PROFESSION, profession) |
               CharDataAppearanceEncode(CHAR_APPEARANCE_HEIGHT, uint32_t(height) & 0xF);
    }
    CMdlTestArchive m_archive{ZvTestTempDir()};
};

TEST_F(PgPlayerCompositeTest, ASummarysAppearanceIsABuiltBody) {
    PgPlayerCompositesStartup();
    const GrVector3 at{0, 0, 0};
    HModel body = nullptr;
    std::unique_ptr<CPgComposite> figure(PgPlayerCompositeCreate(Word(1, 2, 7), &at, &body));
    ASSERT_NE(figure, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(ModelIsReady(body), 1u) << "built before the scene's first frame";
    EXPECT_EQ(CompositeUpdateCount(), 0u);
    EXPECT_NEAR(ModelGetScale(body), CICompositePlayer::GetScale(Word(1, 2, 7), 2, 1), 1e-6f);
    // Asks for the scale of another height while the body still has height 7, so the answer must
    // come from the argument and not from the model.
    EXPECT_NEAR(figure->GetBodyScale(Word(1, 2, -8)), CICompositePlayer::GetScale(Word(1, 2, -8), 2, 1), 1e-6f);

    EXPECT_TRUE(figure->SetAppearance(Word(1, 2, -8)));
    EXPECT_FALSE(figure->SetAppearance(Word(0, 2, -8))) << "another sex is another figure";
    figure->AddPart(COMPOSITE_SAMPLE_CHEST_FIRST + 1, 0, 0);   // the chest of profession 2
    figure->ClearParts();
    // Each change has run its own update, so no work may be left pending after the part calls.
    EXPECT_EQ(CompositeUpdateCount(), 0u);
    // The figure and the body are separate references. Both are given back before the count, which
    // must then be zero.
    figure.reset();
    HandleClose(body);
    EXPECT_EQ(CompositeCount(), 0u);
}

TEST_F(PgPlayerCompositeTest, WithoutCompositeDataThereIsNoFigure) {
    LogCapture log;
    const GrVector3 at{0, 0, 0};
    // Starts as a non-null dummy, so that the null checked below proves that the factory wrote to
    // it.
    HModel body = reinterpret_cast<HModel>(1);
    EXPECT_EQ(PgPlayerCompositeCreate(Word(0, 1, 0), &at, &body), nullptr);
    EXPECT_EQ(body, nullptr);
}

}  // namespace
