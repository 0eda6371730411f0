// Forms: loading form files, registering forms from code, binding frames to
// them and the placement the layout takes from them.
#include "engine/frame/frame_testing.h"

#include "base/file/file.h"
#include "base/rtl/str/str.h"
#include "base/rtl/str/strfile_testing.h"
#include "engine/event/evtgr.h"
#include "engine/frame/frame_record.h"

#include <map>
#include <string>
#include <utility>

namespace frametest {
namespace {

constexpr char16_t FORMS[] = u"forms.ini";

const char* const DIALOG = R"([Dlg]
DefSize = 400, 300
LR = 10, 20, 100, 40, LR
R = 10, 20, 100, 40, R
C = 10, 20, 100, 40
T = 10, 20, 100, 40, LT
B = 10, 20, 100, 40, lb
TB = 10, 20, 100, 40, LTB
Zero = 10, 20, 0, 40, LR
Thin = 10, 20, 10, 40, LR
Scr = 10, 20, 100, 40, LTS
Def = 0, 0, 0, 0, LT, 70, 30
)";

class FrameFormTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        FrameFormsClear();
        StrFileFakeInstall();
    }
    void TearDown() override {
        FrameTest::TearDown();
        StrFileFakeUninstall();
        FrameFormsClear();
    }

    void Load(const std::string& text) {
        StrFileFakeSet(FORMS, text);
        FrameLoadFormFile(FORMS);
    }

    // A parent frame bound to form name with one child per given name.
    FrameId Bound(const char16_t* form, std::initializer_list<const char16_t*> names,
                  std::map<std::u16string, FrameId>* children) {
        FrameId parent = MakeFrame(0);
        for (const char16_t* name : names)
            (*children)[name] = MakeFrame(parent, 0, 0, 0, name);
        FrameApplyForm(parent, form);
        return parent;
    }

    static Frame* Rec(FrameId frame) { return FrameResolve(frame); }
};

TEST_F(FrameFormTest, PositionAndSizeFollowTheAnchors) {
    Load(DIALOG);
    std::map<std::u16string, FrameId> c;
    FrameId parent = Bound(u"dlg", {u"LR", u"R", u"C", u"T", u"B", u"TB", u"Zero", u"Thin", u"Scr"}, &c);
    uint32_t w, h;
    FormGetDefSize(Rec(parent), &w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(400u, 300u));
    // Parent 600 x 500 at screen position (5, 7), frame 100 x 50.
    struct Case {
        const char16_t* key;
        uint32_t parentWidth;
        int32_t x, y;
        uint32_t width, height;
    } cases[] = {
        {u"LR", 600, 10, 115, 300, 40},      // no vertical anchor: 20 + 250 + 20 - 150 - 25
        {u"R", 600, 210, 115, 100, 40},      // 100 + 10 + 600 - 400 - 100
        {u"C", 600, 110, 115, 100, 40},      // 50 + 300 + 10 - 200 - 50
        {u"T", 600, 10, 20, 100, 40},
        {u"B", 600, 10, 210, 100, 40},       // 40 + 20 + 500 - 300 - 50
        {u"TB", 600, 10, 20, 100, 240},      // 40 + 500 - 300
        {u"Zero", 600, 10, 115, 0, 40},      // a width of 0 stays 0
        {u"Thin", 300, 10, 115, 1, 40},      // 10 + 300 - 400, at least 1
        {u"Scr", 600, 5, 13, 100, 40},       // relative to the screen
    };
    for (const Case& k : cases) {
        Frame* frame = Rec(c[k.key]);
        int32_t x, y;
        FormGetPosition(frame, 5, 7, k.parentWidth, 500, 100, 50, &x, &y);
        EXPECT_EQ(std::make_pair(x, y), std::make_pair(k.x, k.y)) << std::string(k.key, k.key + StrLen(k.key));
        FormGetSize(frame, k.parentWidth, 500, &w, &h);
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(k.width, k.height)) << std::string(k.key, k.key + StrLen(k.key));
    }
    // The screen anchor measures against the screen, not the parent.
    FormGetSize(Rec(c[u"Scr"]), 1, 1, &w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(100u, 40u));
}

TEST_F(FrameFormTest, LayoutPlacesBoundChildren) {
    Load(DIALOG);
    std::map<std::u16string, FrameId> c;
    FrameId parent = Bound(u"Dlg", {u"R", u"Def", u"Other"}, &c);
    FrameSetRect(parent, {100, 100}, {600, 500});
    FrameSetRect(c[u"Other"], {1, 2}, {3, 4});
    Step();
    FramePoint pos;
    FrameSize size;
    FrameGetRects(c[u"R"], &pos, &size, nullptr, nullptr);
    // x as above; y 120 down from the top: 20 + 250 + 20 - 150 - 20.
    EXPECT_EQ(pos.x, 210);
    EXPECT_EQ(pos.y, 500 - 120 - 40);
    EXPECT_EQ(size.width, 100);
    EXPECT_EQ(size.height, 40);
    // A control without a size takes its default size.
    FrameUSize def;
    FrameGetDefSize(&def, c[u"Def"]);
    EXPECT_EQ(def.width, 70u);
    EXPECT_EQ(def.height, 30u);
    FrameGetRects(c[u"Def"], &pos, &size, nullptr, nullptr);
    EXPECT_EQ(size.width, 70);
    EXPECT_EQ(pos.y, 500 - 30);
    FrameSetDefSize(c[u"Def"], {0, 45});
    FrameGetDefSize(&def, c[u"Def"]);
    EXPECT_EQ(def.width, 70u);
    EXPECT_EQ(def.height, 45u);
    // A child without a control keeps its own placement.
    FrameGetRects(c[u"Other"], &pos, &size, nullptr, nullptr);
    EXPECT_EQ(pos.x, 1);
    EXPECT_EQ(size.height, 4);
    EXPECT_EQ(Rec(c[u"Other"])->form.m_ctlSpec, -1);
    // The bound window measures to its design size.
    FrameSize measured;
    FrameMeasure(&measured, parent, {1000, 1000});
    EXPECT_EQ(measured.width, 400);
    EXPECT_EQ(measured.height, 300);
}

TEST_F(FrameFormTest, FormsMatchByNameHashOrChildCode) {
    Load(DIALOG);
    FrameId parent = MakeFrame(0);
    FrameId byName = MakeFrame(parent, 0, 0, 5, u"lr");   // keys match without case
    FrameId byCode = MakeFrame(parent, 0, 0, 6, nullptr);
    FrameApplyForm(parent, u"Dlg");
    EXPECT_NE(Rec(byName)->form.m_ctlSpec, -1);
    EXPECT_EQ(Rec(byCode)->form.m_ctlSpec, -1);
    EXPECT_EQ(Rec(parent)->form.m_formHash, int32_t(StrHashI(u"DLG")));

    // A form from code matches child codes, not names.
    FrameFormControl controls[] = {
        {6, 10, 20, 100, 40, FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_TOP, 0, 0},
        {99, 0, 0, 1, 1, 0, 0, 0},
    };
    FrameId other = MakeFrame(0);
    FrameId code6 = MakeFrame(other, 0, 0, 6, u"LR");
    FrameRegisterForm(other, u"Code", 200, 100, 2, controls);
    EXPECT_NE(Rec(code6)->form.m_ctlSpec, -1);
    int32_t x, y;
    FormGetPosition(Rec(code6), 0, 0, 300, 300, 100, 40, &x, &y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(10, 20));

    // Registering a known name only applies it: the new controls are ignored.
    FrameFormControl again[] = {{7, 0, 0, 50, 50, FRAME_FORM_ANCHOR_LEFT, 0, 0}};
    FrameId third = MakeFrame(0);
    FrameId code7 = MakeFrame(third, 0, 0, 7, nullptr);
    FrameId code6b = MakeFrame(third, 0, 0, 6, nullptr);
    FrameRegisterForm(third, u"code", 10, 10, 1, again);
    EXPECT_EQ(Rec(code7)->form.m_ctlSpec, -1);
    EXPECT_NE(Rec(code6b)->form.m_ctlSpec, -1);
    uint32_t w, h;
    FormGetDefSize(Rec(third), &w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(200u, 100u));

    // An unknown form binds nothing; the root can hold a form too.
    FrameId loose = MakeFrame(0);
    FrameApplyForm(loose, u"Missing");
    EXPECT_EQ(Rec(loose)->form.m_formHash, -1);
    FrameId rootChild = MakeFrame(0, 0, 0, 0, u"T");
    FrameApplyForm(0, u"Dlg");
    EXPECT_NE(Rec(rootChild)->form.m_ctlSpec, -1);
    EXPECT_ASSERT(FrameApplyForm(parent, nullptr), "formName");
    EXPECT_ASSERT(FrameRegisterForm(parent, u"X", 1, 1, 0, controls), "formControlCount");
}

// Two different names with one StrHashI.
std::pair<std::u16string, std::u16string> HashTwins() {
    std::map<uint32_t, std::u16string> seen;
    for (uint32_t i = 0;; ++i) {
        std::string narrow = "k" + std::to_string(i);
        std::u16string name(narrow.begin(), narrow.end());
        auto [it, inserted] = seen.emplace(StrHashI(name.c_str()), name);
        if (!inserted)
            return {it->second, name};
    }
}

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST_F(FrameFormTest, FileProblemsAreLoggedAndTheRestLoads) {
    auto [first, second] = HashTwins();
    ASSERT_NE(first, second);
    std::string text = "[Dlg]\nDefSize = 400, 300\nA = 1, 2, 3, 4, LT\n"
                       "[dlg]\nDefSize = 1, 1\n"
                       "[Keys]\nDefSize = 10, 10\n" +
                       Narrow(first) + " = 1, 1, 1, 1, LT\n" + Narrow(second) + " = 2, 2, 2, 2, LT\n" +
                       "Big = 40000, 0, 1, 1, LT\nNeg = 0, 0, -1, 1, LT\nWide = 0, 0, 70000, 1, LT\nOk = -5, 7, 1, 1, LT\n"
                       "[NoDef]\nRight = 0, 0, 1, 1, R\nLeftTop = 0, 0, 1, 1, LT\nBottom = 0, 0, 1, 1, LB\n"
                       "[Huge]\nDefSize = 70000, 10\nA = 1, 1, 1, 1\n" +
                       "[" + Narrow(first) + "]\n[" + Narrow(second) + "]\n";
    Load(text);
    std::u16string s1 = first, s2 = second;
    // The profile itself merges sections whose names differ in case only:
    // the later DefSize wins and no form is refused.
    EXPECT_FALSE(m_log->Saw(u"Form 'dlg'"));
    EXPECT_TRUE(m_log->Saw(u"Frame: Control key '" + s2 +
                           u"' in form 'Keys' hashes to the same value as another key in the same section."));
    EXPECT_TRUE(m_log->Saw(u"Frame: Form '" + s2 + u"' hashes to same value as an existing form."));
    EXPECT_TRUE(m_log->Saw(u"Frame: Control 'Big' in form 'Keys' has a value beyond 16 bits; it is skipped."));
    EXPECT_TRUE(m_log->Saw(u"Frame: Control 'Neg' in form 'Keys'"));
    EXPECT_TRUE(m_log->Saw(u"Frame: Control 'Wide' in form 'Keys'"));
    EXPECT_FALSE(m_log->Saw(u"'Ok'"));
    EXPECT_TRUE(m_log->Saw(u"Control 'Right' in form 'NoDef' requires a non-zero 'DefSize' width value"));
    EXPECT_TRUE(m_log->Saw(u"Control 'Right' in form 'NoDef' requires a non-zero 'DefSize' height value"));
    EXPECT_FALSE(m_log->Saw(u"Control 'LeftTop'"));
    EXPECT_TRUE(m_log->Saw(u"Control 'Bottom' in form 'NoDef' requires a non-zero 'DefSize' height value"));
    EXPECT_FALSE(m_log->Saw(u"Control 'Bottom' in form 'NoDef' requires a non-zero 'DefSize' width value"));
    EXPECT_TRUE(m_log->Saw(u"Frame: Key 'DefSize' in form 'Huge' has a value beyond 65535; the form is skipped."));

    // What loaded is there: Keys without the refused controls.
    FrameId parent = MakeFrame(0);
    FrameId ok = MakeFrame(parent, 0, 0, 0, u"Ok");
    FrameId big = MakeFrame(parent, 0, 0, 0, u"Big");
    FrameId twin = MakeFrame(parent, 0, 0, 0, s1.c_str());
    FrameApplyForm(parent, u"Keys");
    EXPECT_EQ(Rec(big)->form.m_ctlSpec, -1);
    EXPECT_NE(Rec(twin)->form.m_ctlSpec, -1);
    int32_t x, y;
    FormGetPosition(Rec(ok), 0, 0, 10, 10, 1, 1, &x, &y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(-5, 7));
    FrameId huge = MakeFrame(0);
    FrameApplyForm(huge, u"Huge");
    EXPECT_EQ(Rec(huge)->form.m_formHash, -1);
    uint32_t w, h;
    FrameId dlg = MakeFrame(0);
    FrameApplyForm(dlg, u"DLG");
    FormGetDefSize(Rec(dlg), &w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(1u, 1u));
}

TEST_F(FrameFormTest, MissingFilesAreLoggedByNameOrFileId) {
    FrameLoadFormFile(u"missing.ini");
    EXPECT_TRUE(m_log->Saw(u"Frame: Failed to load form file missing.ini"));
    char16_t path[3];
    FormatArchiveFileId(0x1234, path);
    FrameLoadFormFile(path);
    EXPECT_TRUE(m_log->Saw(u"Frame: Failed to load form file 0x001234"));
    EXPECT_ASSERT(FrameLoadFormFile(nullptr), "filename");
}

TEST_F(FrameFormTest, ControlsPastTheSixteenBitIndexAreRefused) {
    // Code fills the table up to 20 controls short of its end.
    const uint32_t count = 0xFFFF - 20;
    std::vector<FrameFormControl> controls(count, FrameFormControl{1, 0, 0, 1, 1, 0, 0, 0});
    FrameRegisterForm(MakeFrame(0), u"Filler", 10, 10, count, controls.data());
    std::string text = "[Late]\nDefSize = 10, 10\n";
    for (int i = 0; i < 30; ++i)
        text += "c" + std::to_string(i) + " = 1, 1, 1, 1, LT\n";
    text += "[Later]\nDefSize = 10, 10\n";
    Load(text);
    EXPECT_TRUE(m_log->Saw(u"Frame: Control 'c20' in form 'Late' is beyond the last control index; it is skipped."));
    EXPECT_FALSE(m_log->Saw(u"'c19'"));
    EXPECT_TRUE(m_log->Saw(u"Frame: Form 'Later' is beyond the last control index; the form is skipped."));
    FrameId parent = MakeFrame(0);
    FrameId last = MakeFrame(parent, 0, 0, 0, u"c19");
    FrameApplyForm(parent, u"Late");
    EXPECT_EQ(Rec(last)->form.m_ctlSpec, int32_t(0xFFFF - 1));
}

// The forms belong to one start of the frame system: after its shutdown a
// second start in the same process places its frames by what that start
// loads, not by the first one's forms.
TEST_F(FrameFormTest, AShutdownForgetsTheLoadedForms) {
    Load(DIALOG);
    std::map<std::u16string, FrameId> c;
    Bound(u"Dlg", {u"R"}, &c);
    EXPECT_GE(Rec(c[u"R"])->form.m_ctlSpec, 0);
    HGrDevice device = m_device;
    // The second start as after a game's end, which hands back the device.
    InTurn([device] {
        FrameShutdown();
        EvtGrReleaseDevice();
        FrameInitialize(device);
    });
    Step();
    ASSERT_EQ(FrameGetLiveCount(), 1u) << "only the new root";
    c.clear();
    FrameId parent = Bound(u"Dlg", {u"R"}, &c);
    uint32_t w = 1, h = 1;
    FormGetDefSize(Rec(parent), &w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(0u, 0u));
    EXPECT_LT(Rec(c[u"R"])->form.m_ctlSpec, 0);
    // Loaded again, the form is there once more.
    Load(DIALOG);
    c.clear();
    parent = Bound(u"Dlg", {u"R"}, &c);
    FormGetDefSize(Rec(parent), &w, &h);
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(400u, 300u));
}

}  // namespace
}  // namespace frametest
