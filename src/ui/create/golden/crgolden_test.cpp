// Character creation at 1024 x 768 over the pregame scene: the name page
// (the state bar along the top with the name state current, the title, the
// creation model at the centre, the name typed and judged by the name entry
// with its rule lines, Back and Create in the bottom corners), the
// profession page (the first chapter's six profession cards on the
// carousel with the chosen one's description) and the appearance page (the
// four pickers of portraits beside the creation model, the hair style
// picker open, then the hair colour one) and the body page
// (the height slider and a panel of dye swatches per equipment slot, each
// swatch in its own dye's colour). The creation model is a player
// composite built from the sample composite content, as the client builds
// it from chargen's, and the texts are our English wording. Drawn through
// the real front end and the Direct3D 9 back end on the OpenGL renderer
// (headless; skipped with the reason where no context can be made), halved
// and compared with a golden picture.
#include "base/file/file.h"
#include "base/rtl/context/pseudorandom.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "download/download.h"
#include "engine/composite/compdata.h"
#include "engine/composite/writer/compgear.h"
#include "engine/composite/writer/compwrite.h"
#include "engine/controls/ctledit.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/model.h"
#include "ui/create/crcontent_testing.h"
#include "ui/create/crcontext.h"
#include "ui/create/crframe.h"
#include "ui/create/crpages.h"
#include "ui/golden/uigolden_english.h"
#include "ui/golden/uigolden_fixture.h"
#include "ui/pregame/pgcontent_testing.h"
#include "ui/pregame/pgplayercomposite.h"
#include "ui/pregame/pgscene.h"
#include "ui/pregame/uicardart_testing.h"
#include "ui/shell/uigame.h"
#include "ui/widgets/uiwidgets.h"

namespace uigolden {

class CrGoldenTest : public UiGoldenTest {
protected:
    CrGoldenTest() { PgSceneSetClasses(nullptr); }
    // Our English wording, as the client's string files carry it.
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        return EnglishTexts(ZV_ENGLISH_TEXTS);
    }
    void SetUp() override {
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        UiGoldenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::vector<PgContentFile> files = PgContentScene();
        for (PgContentFile& file : PgContentBody())
            files.push_back(std::move(file));
        for (PgContentFile& file : CrContentArt())
            files.push_back(std::move(file));
        // The cards' halo and glow, which the client's content carries too.
        for (PgContentFile& file : PgContentCards())
            files.push_back(std::move(file));
        for (const PgContentFile& file : files)
            Put(file.fileId, file.model ? MDL_STREAM_FULL : 0, file.bytes);
        // The characters' composite content, as chargen writes it for the
        // client: the creation model is a player composite built from its
        // appearance, as a player sees it, not the placeholder figure.
        std::vector<CompositeWriterFile> composite = CompositeWriteSample();
        for (CompositeWriterFile& file : CompositeWriteGear())
            composite.push_back(std::move(file));
        for (const CompositeWriterFile& file : composite)
            Put(file.id, file.stream, file.bytes);
        if (HasFatalFailure())
            return;
        InTurn([this] { GrDeviceSetCurrent(m_gr); });
        InTurn([] {
            PgPlayerCompositesStartup();
            PgPlayerCompositesInstall();
        });
        InTurn([this] {
            m_pregame = FrameCreate(0, FRAME_STYLE_FILL_PARENT, UI_GAME_CHILD_PREGAME, UiPregameProc, 0, nullptr);
        });
    }
    void TearDown() override {
        if (!IsSkipped()) {
            InTurn([this] {
                if (m_create)
                    FrameDestroy(m_create);
                if (m_pregame)
                    FrameDestroy(m_pregame);
                PgCompositeSetFactory(nullptr);
                PgCompositeSetUpdate(nullptr);
                PgPlayerCompositesShutdown();
                CompositeDataClear();
                ModelShutdown();
            });
        }
        UiGoldenTest::TearDown();
        DownloadCancelAll();
    }
    void Put(uint32_t fileId, uint32_t stream, const std::vector<uint8_t>& bytes) {
        HFile out = ArchiveFileOpen(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
        ASSERT_NE(out, nullptr) << fileId;
        FileWrite(out, bytes.data(), uint32_t(bytes.size()));
        HandleClose(out);
    }
    void Settle() {
        for (int i = 0; i < 8; ++i)
            Step(2000);
        for (int i = 0; i < 20; ++i)
            Step();
    }

    // Character select with one free slot, in which creation starts and
    // the creation model stands; the first chapter's first profession.
    void Begin();

    FrameId m_pregame = 0;
    FrameId m_create = 0;
};

void CrGoldenTest::Begin() {
    ASSERT_TRUE(PgSceneExists());
    const FrameId select = FrameGetChild(m_pregame, PG_CHILD_SELECT);
    ASSERT_NE(select, 0u);
    InTurn([&] {
        const PgSceneAddSlot empty{nullptr, nullptr};
        FrameNotifyParent(select, 7, reinterpret_cast<uintptr_t>(&empty), nullptr);
        FrameNotifyParent(select, 8, 0, nullptr);
        FrameSendMsg(m_pregame, PG_MSG_CREATION_BEGIN, nullptr, nullptr);
        // The looks as the creation doll gives them to the model: profession 1.
        FrameSendMsg(m_pregame, PG_MSG_CREATION_APPEARANCE, reinterpret_cast<void*>(uintptr_t(1u << 20)), nullptr);
        RandomSeed(5, 6);
        const UiCharCreateStart start{0, m_pregame};
        m_create = FrameCreate(0, FRAME_STYLE_FILL_PARENT, UI_GAME_CHILD_CHAR_CREATE, CharCreateProc,
                               reinterpret_cast<uintptr_t>(&start), nullptr);
        FrameSetPriority(m_create, 1);
    });
    ASSERT_NE(m_create, 0u);
    // The server confirms the profession the chapter page asked for.
    InTurn([] {
        CCharCreateContext* context = CharCreateGetContext();
        if (context->IsRequestPending())
            context->OnProfessionConfirmed(context->GetProfession());
    });
}

TEST_F(CrGoldenTest, TheNamePageOverTheScene) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    InTurn([] { CharCreateGetContext()->SetState(CREATE_STATE_NAME); });
    const FrameId page = FrameGetChild(m_create, CHAR_CREATE_CHILD_NAME);
    ASSERT_NE(page, 0u);
    const FrameId edit = FrameGetChild(FrameGetChild(page, 1), 1);
    ASSERT_NE(edit, 0u);
    InTurn([=] {
        CtlEditSetText(edit, u"Nova Reyes");
        FrameNotifyParent(edit, UI_NAME_CREATOR_NOTIFY_CHANGED, 0, nullptr);
    });
    Settle();
    EXPECT_TRUE(CharCreateGetContext()->CanCreate());
    GlExpectGolden("create_name_page", HalfSize(NextFrame(SCREEN_W, SCREEN_H)));
    if (const char* folder = std::getenv("ZV_PICTURES")) {
        EXPECT_TRUE(GlWritePpm(std::string(folder) + "/create-name-page.ppm", NextFrame(SCREEN_W, SCREEN_H)));
    }
}

TEST_F(CrGoldenTest, TheProfessionPage) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    InTurn([] { CharCreateGetContext()->SetState(CREATE_STATE_PROFESSION); });
    Settle();
    GlExpectGolden("create_profession_page", HalfSize(NextFrame(SCREEN_W, SCREEN_H)));
    if (const char* folder = std::getenv("ZV_PICTURES")) {
        EXPECT_TRUE(GlWritePpm(std::string(folder) + "/create-profession-page.ppm", NextFrame(SCREEN_W, SCREEN_H)));
    }
}

TEST_F(CrGoldenTest, TheAppearancePage) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    InTurn([] { CharCreateGetContext()->SetState(CREATE_STATE_APPEARANCE); });
    Settle();
    GlExpectGolden("create_appearance_page", HalfSize(NextFrame(SCREEN_W, SCREEN_H)));
    if (const char* folder = std::getenv("ZV_PICTURES")) {
        EXPECT_TRUE(GlWritePpm(std::string(folder) + "/create-appearance-page.ppm", NextFrame(SCREEN_W, SCREEN_H)));
    }
}

// The same page reached by Next from the profession page, whose cards
// leave their textures behind: what the page shows must not depend on what
// was loaded before it.
TEST_F(CrGoldenTest, TheAppearancePageAfterTheProfessionPage) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    InTurn([] { CharCreateGetContext()->SetState(CREATE_STATE_PROFESSION); });
    Settle();
    InTurn([] { CharCreateGetContext()->SetState(CREATE_STATE_APPEARANCE); });
    Settle();
    GlExpectGolden("create_appearance_page", HalfSize(NextFrame(SCREEN_W, SCREEN_H)));
}

// The hair colour picker opened by a click: its portraits come in, one per
// hair colour of the chapter and profession, and the hair style picker
// closes.
TEST_F(CrGoldenTest, TheAppearancePageWithTheHairColourPickerOpen) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    InTurn([] { CharCreateGetContext()->SetState(CREATE_STATE_APPEARANCE); });
    Settle();
    const FrameId group = FrameGetChild(m_create, CHAR_CREATE_CHILD_APPEARANCE);
    ASSERT_NE(group, 0u);
    const FrameId hairColour = FrameGetChild(group, 1);
    ASSERT_NE(hairColour, 0u);
    InTurn([=] { FrameNotifyParent(hairColour, 6, 0, nullptr); });
    Settle();
    CharCreatePickState state{};
    ASSERT_TRUE(CharCreateAppearancePickState(hairColour, &state));
    EXPECT_TRUE(state.open);
    EXPECT_GT(state.count, 0u);
    GlExpectGolden("create_appearance_hair_colour_open", HalfSize(NextFrame(SCREEN_W, SCREEN_H)));
}

TEST_F(CrGoldenTest, TheBodyPageWithTheDyeSwatches) {
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    InTurn([] { CharCreateGetContext()->SetState(CREATE_STATE_BODY); });
    Settle();
    GlExpectGolden("create_body_page", HalfSize(NextFrame(SCREEN_W, SCREEN_H)));
}

// A skin colour chosen on the appearance page shows on the creation model:
// its body goes from the lightest skin to the darkest. The textures are
// drawn a level below the top, as a lower texture setting draws them: the
// change must reach every level of the body's texture, not only the top.
TEST_F(CrGoldenTest, TheCreationModelTakesTheSkinColourChosen) {
    InTurn([this] {
        const uint32_t mode = GrDeviceGetMode(m_gr);
        GrDeviceSetModeMetric(m_gr, mode, GR_METRIC_TEXTURE_LOD, 1);
    });
    Begin();
    ASSERT_FALSE(HasFatalFailure());
    InTurn([] { CharCreateGetContext()->SetState(CREATE_STATE_APPEARANCE); });
    Settle();
    uint32_t count = 0;
    InTurn([&] {
        const CCharCreateContext* context = CharCreateGetContext();
        count = CharCreateAppearanceChoices(CHAR_APPEARANCE_SKIN_COLOR, context->GetChapterIndex(),
                                            context->GetSex(), context->GetProfession());
    });
    ASSERT_GE(count, 2u);
    // The mean brightness of the middle of the chest, below the face.
    const auto chest = [this] {
        const GlImage image = NextFrame(SCREEN_W, SCREEN_H);
        uint64_t sum = 0, n = 0;
        for (uint32_t y = 560; y < 660; ++y)
            for (uint32_t x = 462; x < 562; ++x) {
                const uint32_t rgb = image.At(x, y);
                sum += ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF);
                n += 3;
            }
        return double(sum) / double(n);
    };
    InTurn([] { CharCreateGetContext()->SetAppearanceValue(CHAR_APPEARANCE_SKIN_COLOR, 0); });
    Settle();
    const double light = chest();
    InTurn([=] { CharCreateGetContext()->SetAppearanceValue(CHAR_APPEARANCE_SKIN_COLOR, count - 1); });
    Settle();
    const double dark = chest();
    EXPECT_GT(light - dark, 40.0) << "the chest's brightness: " << light << " with the first skin colour, "
                                  << dark << " with the last";
}

}  // namespace uigolden
