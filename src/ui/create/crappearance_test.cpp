// The appearance pickers: choice counts held to the sixteen cells, the
// arrow keys across the cells of the open picker, a click on a cell of
// another picker opens that one, and the portraits' words (the cell's
// choice through the tables, height -1).
#include "base/rtl/log/log_testing.h"
#include "game/char/charcli.h"
#include "game/const/character.h"
#include "ui/create/crcreate_fixture.h"
#include "ui/create/crpages.h"
#include "ui/doll/gmdoll.h"

namespace crtest {
namespace {

constexpr uint32_t KEY_DOWN = 28, KEY_LEFT = 29, KEY_RIGHT = 30, KEY_UP = 31;

// Counts the recorder would give, but twenty faces: more than the cells.
uint32_t s_faces = 20;
const CharCreateServices s_manyFaces{
    nullptr, nullptr, nullptr, nullptr, nullptr,
    [](uint32_t property, uint32_t, uint32_t, uint32_t) {
        switch (property) {
        case CHAR_APPEARANCE_FACE:
            return s_faces;
        case CHAR_APPEARANCE_HAIR_STYLE:
            return 3u;
        case CHAR_APPEARANCE_HAIR_COLOR:
            return 6u;
        default:
            return 5u;
        }
    },
    nullptr, nullptr, nullptr,
};

class CrAppearanceTest : public CrFrameFixture {
protected:
    // The appearance page opened over the recorder's services with these
    // choice counts.
    void ToAppearance(decltype(CharCreateServices::getChoiceCount) counts = s_manyFaces.getChoiceCount) {
        CharCreateServices services = s_recorder;
        services.getChoiceCount = counts;
        m_services = services;
        CharCreateSetServices(&m_services);
        Open();
        Do([this] { Context().SetState(CREATE_STATE_APPEARANCE); });
        m_group = Child(CHAR_CREATE_CHILD_APPEARANCE);
        ASSERT_NE(m_group, 0u);
        Settle(40);
    }
    FrameId Picker(uint32_t index) const { return FrameGetChild(m_group, int32_t(index)); }
    CharCreatePickState Pick(uint32_t index) const {
        CharCreatePickState state{};
        EXPECT_TRUE(CharCreateAppearancePickState(Picker(index), &state));
        return state;
    }
    uint32_t Value(uint32_t property) {
        uint32_t value = 0;
        Do([&, this] { value = Context().GetAppearanceValue(property); });
        return value;
    }
    void OpenPicker(uint32_t index) {
        const FrameId picker = Picker(index);
        Do([=] { FrameNotifyParent(picker, 6, 0, nullptr); });
        Settle(40);
    }

    CharCreateServices m_services{};
    FrameId m_group = 0;
};

TEST_F(CrAppearanceTest, EachPickerShowsItsChoicesAndNoMoreThanItsCells) {
    ToAppearance();
    struct Row {
        uint32_t property;
        uint32_t count;
    };
    const Row rows[4] = {{CHAR_APPEARANCE_HAIR_STYLE, 3},
                         {CHAR_APPEARANCE_HAIR_COLOR, 6},
                         {CHAR_APPEARANCE_FACE, CHAR_CREATE_APPEARANCE_CELLS},   // twenty in the tables
                         {CHAR_APPEARANCE_SKIN_COLOR, 5}};
    for (uint32_t i = 0; i < 4; ++i) {
        const CharCreatePickState state = Pick(i);
        EXPECT_EQ(state.property, rows[i].property);
        EXPECT_EQ(state.count, rows[i].count) << i;
        // 308 wide, a row of 73 per four choices and 27 for the label.
        FrameSize size{};
        Do([&, this] { FrameMeasure(&size, Picker(i), {0, 0}); });
        EXPECT_EQ(size.width, 308.0f);
        EXPECT_EQ(size.height, 73.0f * float((rows[i].count + 3) / 4) + 27.0f) << i;
        // Cells past the count stay hidden.
        for (uint32_t cell = rows[i].count; cell < CHAR_CREATE_APPEARANCE_CELLS; ++cell)
            EXPECT_FALSE(FrameIsShown(FrameGetChild(Picker(i), int32_t(3 + cell)))) << i << " " << cell;
    }
    // The hair style picker opens first and its cells come in.
    EXPECT_TRUE(Pick(0).open);
    EXPECT_FALSE(Pick(1).open);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Picker(0), 3)));
}

// A screen's rectangle of a frame: left, bottom, right, top.
struct ScreenBox {
    float x0, y0, x1, y1;
};
ScreenBox BoxOf(FrameId frame) {
    FrameSize size{};
    FrameGetRects(frame, nullptr, &size, nullptr, nullptr);
    FramePoint low{}, high{};
    FrameMapPoint(&low, frame, {0, 0}, 0);
    FrameMapPoint(&high, frame, {size.width, size.height}, 0);
    return {low.x, low.y, high.x, high.y};
}
bool Overlap(const ScreenBox& a, const ScreenBox& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// With nine hair styles over sixteen hair colours (three rows over four, as
// the sample characters have), the left column still stands clear of the
// Back button under it, and the right column of Next.
TEST_F(CrAppearanceTest, TallPickersStayClearOfTheButtons) {
    ToAppearance([](uint32_t property, uint32_t, uint32_t, uint32_t) {
        return property == CHAR_APPEARANCE_HAIR_STYLE ? 9u : property == CHAR_APPEARANCE_HAIR_COLOR ? 16u : 8u;
    });
    if (HasFatalFailure())
        return;
    OpenPicker(1);
    ASSERT_EQ(Pick(1).count, 16u);
    std::vector<ScreenBox> buttons;
    for (int32_t code : {CHAR_CREATE_CHILD_PREV, CHAR_CREATE_CHILD_NEXT, CHAR_CREATE_CHILD_STATE})
        if (const FrameId button = Child(code); button && FrameIsShown(button))
            buttons.push_back(BoxOf(button));
    ASSERT_GE(buttons.size(), 2u);
    FrameSize screen{};
    FrameGetScreenSize(&screen);
    for (uint32_t i = 0; i < 4; ++i) {
        const ScreenBox box = BoxOf(Picker(i));
        EXPECT_GE(box.y0, 0.0f) << i;
        EXPECT_LE(box.y1, screen.height) << i;
        for (const ScreenBox& button : buttons)
            EXPECT_FALSE(Overlap(box, button)) << "picker " << i << " at " << box.y0 << ".." << box.y1
                                               << ", a button at " << button.y0 << ".." << button.y1;
    }
}

// The pickers' cells past the choices the tables have for the character
// are made hidden and ask the tables for nothing: the tables' own counts
// (fewer than the sixteen cells) and a chapter whose choices map to values.
TEST_F(CrAppearanceTest, CellsPastTheTablesChoicesAskTheTablesForNothing) {
    CharCreateServices services = s_recorder;
    services.getChoiceCount = nullptr;   // the tables' counts
    m_services = services;
    CharCreateSetServices(&m_services);
    LogCapture log;
    Open();
    Do([this] { Context().SetChapter(2); });
    Do([this] { Context().OnProfessionConfirmed(Context().GetProfession()); });
    Do([this] { Context().SetState(CREATE_STATE_APPEARANCE); });
    m_group = Child(CHAR_CREATE_CHILD_APPEARANCE);
    ASSERT_NE(m_group, 0u);
    Settle(40);
    for (uint32_t i = 0; i < 4; ++i)
        OpenPicker(i);
    EXPECT_FALSE(log.Saw(u"choice < appearance count"));
}

TEST_F(CrAppearanceTest, TheArrowKeysWalkTheOpenPickersCells) {
    ToAppearance();
    OpenPicker(1);   // six hair colours: two rows
    EXPECT_TRUE(Pick(1).open);
    EXPECT_FALSE(Pick(0).open);
    struct Case {
        uint32_t from;
        uint32_t key;
        uint32_t to;
    };
    const Case cases[] = {
        {1, KEY_UP, 5},    {2, KEY_UP, 2},    {5, KEY_UP, 1},   {0, KEY_LEFT, 5}, {5, KEY_RIGHT, 0},
        {3, KEY_RIGHT, 4}, {1, KEY_DOWN, 5},  {5, KEY_DOWN, 1}, {3, KEY_DOWN, 3},
    };
    for (const Case& c : cases) {
        Do([&, this] { Context().SetAppearanceValue(CHAR_APPEARANCE_HAIR_COLOR, c.from); });
        PressKey(c.key);
        EXPECT_EQ(Value(CHAR_APPEARANCE_HAIR_COLOR), c.to) << c.from << " key " << c.key;
    }
    // The closed pickers take no keys.
    const uint32_t style = Value(CHAR_APPEARANCE_HAIR_STYLE);
    PressKey(KEY_RIGHT);
    EXPECT_EQ(Value(CHAR_APPEARANCE_HAIR_STYLE), style);
}

TEST_F(CrAppearanceTest, ACellClickedChoosesThroughTheTablesAndOpensItsPicker) {
    ToAppearance();
    // The second chapter: hair and skin colours are the tables' values.
    Do([this] { Context().SetChapter(2); });
    Do([this] { Context().OnProfessionConfirmed(Context().GetProfession()); });
    Settle(4);
    const uint32_t profession = Context().GetProfession();
    struct Case {
        uint32_t picker;
        uint32_t property;
        uint32_t choice;
        uint32_t value;
    };
    const Case cases[] = {
        {1, CHAR_APPEARANCE_HAIR_COLOR, 4, ConstCharHairColorToValue(4, 1, profession)},
        {3, CHAR_APPEARANCE_SKIN_COLOR, 2, ConstCharSkinColorToValue(2, 1, profession)},
    };
    for (const Case& c : cases) {
        const FrameId cell = FrameGetChild(Picker(c.picker), int32_t(3 + c.choice));
        ASSERT_NE(cell, 0u);
        // What the cell tells its picker when clicked.
        Do([=] { FrameNotifyParent(cell, 6, 0, nullptr); });
        Settle(2);
        EXPECT_TRUE(Pick(c.picker).open) << c.picker;
        Do([&, this] { Context().SetAppearanceValue(c.property, c.choice); });
        EXPECT_EQ(Value(c.property), c.value) << c.property;
    }
    // Every shown portrait wears its own choice at height -1.
    Settle(40);
    for (uint32_t choice = 0; choice < 5; ++choice) {
        GmDollState doll{};
        ASSERT_TRUE(GmDollGetState(FrameGetChild(Picker(3), int32_t(3 + choice)), &doll));
        EXPECT_EQ(CharCliAppearanceDecode(CHAR_APPEARANCE_SKIN_COLOR, doll.appearance),
                  ConstCharSkinColorToValue(choice, 1, profession))
            << choice;
        EXPECT_EQ(CharCliAppearanceDecode(CHAR_APPEARANCE_HEIGHT, doll.appearance), 0xFu);
        EXPECT_EQ(doll.view, GM_DOLL_VIEW_BODY);
        EXPECT_EQ(doll.partMask, -16);
    }
}

TEST_F(CrAppearanceTest, TheChoiceCountIsHeldToTheCells) {
    CharCreateServices services = s_recorder;
    services.getChoiceCount = s_manyFaces.getChoiceCount;
    CharCreateSetServices(&services);
    for (uint32_t faces : {0u, 15u, 16u, 17u, 200u}) {
        s_faces = faces;
        EXPECT_EQ(CharCreateAppearanceChoices(CHAR_APPEARANCE_FACE, 0, 0, 1), std::min(faces, 16u)) << faces;
    }
    s_faces = 20;
}

}  // namespace
}  // namespace crtest
