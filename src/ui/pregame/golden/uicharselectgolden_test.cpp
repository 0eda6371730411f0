// Character select at 1024 x 768 as a player meets it after logging in: the
// pregame scene with the account's two characters, the selected one on the
// pedestal, the selector's cards along the bottom with a free slot, the info
// panel, the sort box, the slot count and the screen's buttons. Drawn
// through the real front end and the Direct3D 9 back end on the OpenGL
// renderer (headless; skipped with the reason where no context can be
// made), halved and compared with a golden picture.
#include "base/file/file.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "download/download.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/model.h"
#include "game/char/charcli.h"
#include "game/mission/missioncli_testing.h"
#include "game/summary/charsummary.h"
#include "net/cli/gcaccount.h"
#include "ui/golden/uigolden_fixture.h"
#include "ui/pregame/pgcontent_testing.h"
#include "ui/pregame/pgscene.h"
#include "ui/pregame/uicardart_testing.h"
#include "ui/pregame/uicharselect.h"
#include "ui/shell/uigame.h"

#include <cstring>

namespace uigolden {
namespace {

// Empty requests: whatever the screen asks for during the test goes nowhere, so the account stays
// as SetUp built it.
void SelectGoldenNoRequest(const char16_t*) {}
void SelectGoldenNoRename(const char16_t*, const char16_t*) {}
void SelectGoldenNoOffer() {}
void SelectGoldenNoCancel(uint32_t) {}
// Filled by position; requests with the same signature share one empty function.
const UiCharSelectRequests kSelectGoldenRequests{SelectGoldenNoRequest, SelectGoldenNoRequest, SelectGoldenNoRename,
                                                 SelectGoldenNoRename,  SelectGoldenNoOffer,   SelectGoldenNoCancel};

// Builds one entry of the account's character list. Appearance and level are not fields set on
// info: they travel inside the encoded summary, whose length goes into summaryBytes.
GcCharacterInfo SelectGoldenCharacter(const char16_t* name, uint32_t appearance, uint32_t level) {
    GcCharacterInfo info{};
    // Copies the characters without their terminator, 18 bytes for the nine of "Ayla Vell"; the
    // zeroed info supplies it, so a name must leave room for one more character.
    std::memcpy(info.name, name, std::char_traits<char16_t>::length(name) * sizeof(char16_t));
    CCharSummary summary;
    summary.m_appearance = appearance;
    summary.m_level = level;
    TArray<uint8_t> bytes;
    summary.Encode(&bytes);
    info.summaryBytes = bytes.Count();
    std::memcpy(info.summary, bytes.Ptr(), bytes.Count());
    return info;
}

class CharSelectGoldenTest : public UiGoldenTest {
protected:
    // The scene classes are set in the constructor, ahead of SetUp, because SetUp creates the
    // pregame frame that uses them.
    CharSelectGoldenTest() {
        const PgSceneClasses classes{nullptr, UiCharSelectProc, nullptr};
        PgSceneSetClasses(&classes);
    }
    // The classes are global and would otherwise carry over into the next test.
    ~CharSelectGoldenTest() override { PgSceneSetClasses(nullptr); }
    // Texts by id. The number in a placeholder picks the argument, not its place in the sentence:
    // 41843 prints its second argument before its first.
    std::vector<std::pair<TextStringId, std::u16string>> Strings() const override {
        return {{8, u"%str1%"},          {10, u""},
                {11, u""},               {447, u"Create"},
                {448, u"Delete"},        {449, u"Edit Account"},
                {450, u"Log Out"},       {451, u"Play"},
                {452, u"Character Select"}, {456, u"Roleplaying character"},
                {458, u"Level %num1%"},  {767, u"%str1% / %str2%"},
                {2041, u"Tavren"},       {2042, u"Orsel"},
                {2155, u"Chapter One"},  {33901, u"Your order"},
                {36213, u"Order"},       {41843, u"Characters: %num2% of %num1% slots"},
                {71971, u"Online"},      {87533, u"Rename"}};
    }
    void SetUp() override {
        // These settings are global, so they are put into a known state before the front end
        // starts. They also come before the skip check, which is why TearDown resets them even for
        // a skipped test.
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        UiCharSelectSetRequests(&kSelectGoldenRequests);
        UiGoldenTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be asked for again here.
        if (IsSkipped() || HasFatalFailure())
            return;
        std::vector<PgContentFile> files = PgContentScene();
        for (PgContentFile& file : PgContentBody())
            files.push_back(std::move(file));
        for (PgContentFile& file : PgContentCards())
            files.push_back(std::move(file));
        // The files must be in the archive before the pregame frame is created below. Models go
        // into the full model stream, everything else into stream 0.
        for (const PgContentFile& file : files) {
            HFile out = ArchiveFileOpen(nullptr, file.fileId, file.model ? MDL_STREAM_FULL : 0, FILE_OPEN_WRITE,
                                        nullptr);
            // A failed assert leaves SetUp at once with m_pregame still 0; TearDown allows for
            // that.
            ASSERT_NE(out, nullptr) << file.fileId;
            FileWrite(out, file.bytes.data(), uint32_t(file.bytes.size()));
            HandleClose(out);
        }
        // Profession 1 and 2, the second one taller; a bought third slot and
        // a bought rename.
        GcCharacterListSet(SelectGoldenCharacter(u"Ayla Vell", 1u << 20, 20));
        // The profession starts at bit 20 and the height at bit 1, so this value is 0x200000 | 0xC
        // = 0x20000C.
        GcCharacterListSet(SelectGoldenCharacter(u"Bram Tor", 2u << 20 | 6u << 1, 12));
        // Must be spelled exactly as in the list entry above, since the name is what ties the two
        // together.
        GcSetCurrentCharacterName(u"Ayla Vell");
        const uint8_t products[] = {1, 0, 1, 0, 89, 0, 1, 0};
        GcSetProductCounts(sizeof products, products);
        InTurn([this] {
            GrDeviceSetCurrent(m_gr);
            MissionCliTestSetAccessMasks(0x2, 0, 0);
            m_pregame = FrameCreate(0, FRAME_STYLE_FILL_PARENT, UI_GAME_CHILD_PREGAME, UiPregameProc, 0, nullptr);
        });
    }
    // The frame is destroyed before ModelShutdown, so the scene is gone by the time the model
    // system closes. A skipped test created neither, but the global resets further down still run.
    void TearDown() override {
        if (!IsSkipped()) {
            InTurn([this] {
                if (m_pregame)
                    FrameDestroy(m_pregame);
                ModelShutdown();
            });
        }
        UiGoldenTest::TearDown();
        DownloadCancelAll();
        UiCharSelectSetRequests(nullptr);
        GcCharacterListClear();
        GcSetProductCounts(0, nullptr);
        GcSetCurrentCharacterName(nullptr);
        PrefTestingReset();
        ParamTestingReset();
    }

    FrameId m_pregame = 0;
};

TEST_F(CharSelectGoldenTest, TwoCharactersInTheSceneTheFirstSelected) {
    ASSERT_TRUE(PgSceneExists());
    // Sent before the settling steps, so that what it sets going has come to rest when the picture
    // is taken.
    InTurn([this] { FrameSendMsg(m_pregame, PG_MSG_LOGIN_DONE, nullptr, nullptr); });
    const FrameId select = FrameGetChild(m_pregame, PG_CHILD_SELECT);
    ASSERT_NE(select, 0u);
    // Eight long steps give the camera's springs time to settle; the thirty ordinary ones that
    // follow leave time for textures still loading in the background.
    for (int i = 0; i < 8; ++i)
        Step(2000);
    for (int i = 0; i < 30; ++i)
        Step();
    EXPECT_NE(FrameGetChild(select, UI_CHAR_SELECT_CHILD_INFO), 0u);
    GlExpectGolden("character_select_two_characters", HalfSize(NextFrame(SCREEN_W, SCREEN_H)));
    // With ZV_PICTURES set, a further frame is drawn and written at full size; the golden
    // comparison above used its own, halved one.
    if (const char* folder = std::getenv("ZV_PICTURES")) {
        EXPECT_TRUE(GlWritePpm(std::string(folder) + "/character-select.ppm", NextFrame(SCREEN_W, SCREEN_H)));
    }
}

}  // namespace
}  // namespace uigolden
