// The drop menu: what clicks open, fill, choose and close, the guard
// against a press in the frame the list closed in, and the button's
// measure and paints; the default entry's text colours and hover.
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/text/text.h"
#include "ui/controls/uiarthighlight.h"
#include "ui/controls/uictldropmenu.h"
#include "ui/controls/uiskin_test_util.h"

#include <functional>
#include <memory>
#include <string>

namespace {

using frametest::RecClass;
using frametest::RecOn;

// String 8 is the one SetUp registers as %str1%, so the coded text comes out as just the literal
// passed in.
const char16_t* Coded(const char16_t* text) { return TextEncode(8, TEXT_PARAM_LITERAL_FIRST, text, 0); }

// What the owner heard: 'F' a fill request, 'C<value>' a choice.
using Heard = std::vector<std::string>;

// A button skin that answers every paint kind with a solid quad whose
// colour names the kind, so the content log shows what was asked.
int32_t PaintKindSkin(const FrameMsgHdr* hdr, void* msg, void* out) {
    // The cast happens before the message is known to be a paint request; that works because the
    // pointer is only read after the msgId test has passed.
    const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(msg);
    if (hdr->msgId == FRAME_MSG_PAINT && paint->first >= UI_CTL_DROP_MENU_PAINT_FACE_OPEN &&
        paint->first <= UI_CTL_DROP_MENU_PAINT_GLYPH_CLOSED) {
        // The kind goes into bits 16 to 23 and the button's value into the low 16 bits: kind 5
        // with value 0x42 gives 0xFF050042. ButtonPaints takes the kind back out, and the skin
        // test looks for the value.
        const uint32_t argb = 0xFF000000 | paint->first << 16 | (paint->second & 0xFFFF);
        const HGrMaterial material = GrMaterialCreateSolid(&argb, FRAME_MATERIAL_FLAGS, 0);
        // The layer asked for is passed on unchanged, so the log also tells face, glyph and
        // highlight apart by layer.
        FrameSetContentMaterial(hdr->frameId, &paint->rect, material, {1, 1}, {0, 0}, paint->layer, nullptr);
        // Each paint request makes a material of its own, so its handle is closed here; otherwise
        // every paint would leave one open.
        HandleClose(material);
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, out);
}

// Builds an owner frame with one drop menu in it and records in m_heard what the owner is told.
// The owner's handler runs m_fill on a fill request and m_onChosen on a choice, so a test changes
// the owner's behaviour by replacing these two functions before it clicks. Nothing is cached about
// the list: Button, List and Items ask the frames each time, because the list comes and goes with
// the clicks.
class UiCtlDropMenuTest : public uiskintest::SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        // Entries are filled and decoded inside the game's turns too.
        InTurn([this] {
            m_turnStrings = std::make_unique<CTextSourceFake>();
            m_turnStrings->SetFallback(u"Text");
            m_turnStrings->SetString(8, u"%str1%");
        });
        // The handler captures the fixture and not the menu's id, since it is installed before the
        // menu exists; m_menu is read when a notification arrives.
        RecOn(1, FRAME_MSG_CHILD_NOTIFY, [this](const FrameMsgHdr* hdr, void* msg, void* out) {
            const FrameNotifyMsg* note = static_cast<const FrameNotifyMsg*>(msg);
            if (note->childId == m_menu && note->notifyId == UI_CTL_DROP_MENU_NOTIFY_FILL) {
                m_heard.push_back("F");
                // Calling an empty std::function throws, so a test may set m_fill to nullptr to
                // act as an owner that adds nothing.
                if (m_fill)
                    m_fill(m_menu);
            } else if (note->childId == m_menu && note->notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN) {
                m_heard.push_back("C" + std::to_string(note->param));
                // Checked inside the notification, because after the click has finished the list
                // would be gone in either order.
                EXPECT_FALSE(List()) << "the list is gone before the choice is reported";
                if (m_onChosen)
                    m_onChosen();
            }
            return FrameCallBaseProc(hdr, msg, out);
        });
        m_owner = CtlTest::Make(m_parent, RecClass(1), 0, {100, 300}, {300, 300});
        m_create = {UiCtlDropMenuButtonProc, 0};
        m_menu = CtlTest::Make(m_owner, UiCtlDropMenuProc, 0, {20, 200}, {24, 24}, 5,
                               reinterpret_cast<uintptr_t>(&m_create));
        // Added on top of the button's class, the skin gets the paint requests before the button's
        // own class does.
        FrameAddClass(Button(), PaintKindSkin, 0);
        // The default entries carry the values 10, 20 and 30, so choosing the second one is heard
        // as C20.
        m_fill = [](FrameId menu) {
            for (uint32_t value = 1; value <= 3; ++value)
                UiCtlDropMenuAddEntry(menu, value * 10, {nullptr, nullptr, 0, Coded(u"item")});
        };
        Step();
    }

    void TearDown() override {
        // Released inside a turn, as it was created, and before the base fixture is taken down.
        InTurn([this] { m_turnStrings.reset(); });
        SkinTest::TearDown();
    }

    FrameId Button() { return UiCtlDropMenuGetButton(m_menu); }
    // Gives 0 while the menu is closed, so the tests also use it to ask whether the menu is open.
    FrameId List() { return FrameGetChild(m_menu, UI_CTL_DROP_MENU_CHILD_LIST); }
    // Entries share one child code, so they are walked as siblings instead of being looked up by
    // code. The tests index the result in the order of filling; a closed menu gives an empty
    // vector.
    std::vector<FrameId> Items() {
        std::vector<FrameId> items;
        const FrameId list = List();
        if (!list)
            return items;
        for (FrameId item = FrameGetRelative(list, FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelative(list, FRAME_REL_CHILD_NEXT, item))
            items.push_back(item);
        return items;
    }
    // A press and release of the left button over the frame's middle, with
    // a turn between.
    void ClickOn(FrameId frame) { Click(frame); }
    // A click where nothing of the menu is.
    void ClickOutside() {
        // The move, the press and the release each get a turn, so the press is handled with the
        // mouse already at its new place.
        Mouse(900, 100);
        Step();
        Press(0);
        Step();
        Release(0);
        Step();
    }
    // The paint kinds the button's content shows, layer by layer.
    std::vector<std::pair<uint32_t, uint32_t>> ButtonPaints() {
        std::vector<std::pair<uint32_t, uint32_t>> kinds;
        // The shift binds tighter than the mask: 0xFF050042 becomes 0xFF05 and then 5.
        for (const uiskintest::Drawn& d : Content(Button()))
            kinds.emplace_back(d.layer, d.color >> 16 & 0xFF);
        return kinds;
    }

    FrameId m_owner = 0;
    FrameId m_menu = 0;
    UiCtlDropMenuCreate m_create{};
    Heard m_heard;
    std::function<void(FrameId)> m_fill;
    std::function<void()> m_onChosen;
    std::unique_ptr<CTextSourceFake> m_turnStrings;
};

// All cases run on the same menu, one after another, so each must start with the list closed and
// an empty record.
TEST_F(UiCtlDropMenuTest, ClickSequences) {
    enum Click { BUTTON, SECOND_ENTRY, OUTSIDE, ESCAPE };
    struct Case {
        const char* name;
        std::vector<Click> clicks;
        Heard heard;
        bool open;
    };
    const Case cases[] = {
        {"a click opens and asks for the entries", {BUTTON}, {"F"}, true},
        {"a second click closes", {BUTTON, BUTTON}, {"F"}, false},
        {"a third click opens again and fills anew", {BUTTON, BUTTON, BUTTON}, {"F", "F"}, true},
        {"choosing an entry reports its value once the list is gone", {BUTTON, SECOND_ENTRY}, {"F", "C20"}, false},
        {"a click outside closes", {BUTTON, OUTSIDE}, {"F"}, false},
        {"Escape closes", {BUTTON, ESCAPE}, {"F"}, false},
        {"after a click outside the next click opens", {BUTTON, OUTSIDE, BUTTON}, {"F", "F"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_heard.clear();
        for (Click click : c.clicks) {
            switch (click) {
            case BUTTON:
                ClickOn(Button());
                break;
            case SECOND_ENTRY:
                // Stops the test when the list is too short, so that the index below can't run
                // past the end.
                ASSERT_GE(Items().size(), 2u);
                ClickOn(Items()[1]);
                break;
            case OUTSIDE:
                ClickOutside();
                break;
            case ESCAPE:
                Tap(SYS_VK_ESCAPE);
                break;
            }
        }
        EXPECT_EQ(m_heard, c.heard);
        EXPECT_EQ(List() != 0, c.open);
        // The button shows the state the list is in.
        const std::vector<std::pair<uint32_t, uint32_t>> paints = ButtonPaints();
        ASSERT_FALSE(paints.empty());
        // The first paint is the face, which lies on layer 0; the glyph and the highlight follow
        // on higher layers.
        EXPECT_EQ(paints[0].second, c.open ? UI_CTL_DROP_MENU_PAINT_FACE_OPEN : UI_CTL_DROP_MENU_PAINT_FACE_CLOSED);
        // A case that ended open is closed by one more click. What this adds to m_heard doesn't
        // matter, as the next case clears it.
        if (List()) {
            ClickOn(Button());
            EXPECT_FALSE(List());
        }
        // Leaves a turn between this closing and the next case's first click, so the guard of the
        // closing frame can't swallow that click.
        Step();
    }
}

TEST_F(UiCtlDropMenuTest, APressInTheFrameTheListClosedInDoesNotReopenIt) {
    ClickOn(Button());
    ASSERT_TRUE(List());
    // The list goes and, in the same turn, the button reports a press.
    InTurn([this] {
        // Destroying the list directly, with no click, puts the closing and the press below into
        // the same turn.
        FrameDestroy(List());
        // The button's user data holds the guard: 1 from the moment the list goes, 0 after the
        // next update.
        EXPECT_EQ(FrameGetUserData(Button()), 1u);
        FrameNotifyParent(Button(), UI_CTL_DROP_MENU_BUTTON_NOTIFY_OPENED, 0, nullptr);
        EXPECT_FALSE(List()) << "the guard holds within the frame";
    });
    EXPECT_EQ(FrameGetUserData(Button()), 0u) << "the next update lifts the guard";
    Step();
    EXPECT_FALSE(List());
    EXPECT_EQ(ButtonPaints()[0].second, UI_CTL_DROP_MENU_PAINT_FACE_CLOSED) << "shown closed again";
    // A single F shows that the refused press didn't ask for entries either.
    EXPECT_EQ(m_heard, Heard{"F"});
    // One frame later a press opens it.
    ClickOn(Button());
    EXPECT_TRUE(List());
}

TEST_F(UiCtlDropMenuTest, TheOwnerFillsSeparatorsAndDisabledEntries) {
    // Set before the click, because the owner is asked to fill only as the list opens.
    m_fill = [](FrameId menu) {
        UiCtlDropMenuAddEntry(menu, 1, {nullptr, nullptr, 0, Coded(u"one")});
        UiCtlDropMenuAddSeparator(menu);
        UiCtlDropMenuAddEntry(menu, 2, {nullptr, nullptr, 0, Coded(u"two")}, false);
    };
    ClickOn(Button());
    const std::vector<FrameId> items = Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(FrameGetCode(items[0]), UI_CTL_DROP_MENU_ITEM_ENTRY);
    // No class was given for the separator, so it must get the divider.
    EXPECT_EQ(FrameGetCode(items[1]), UI_CTL_DROP_MENU_ITEM_SEPARATOR);
    EXPECT_TRUE(FrameHasClass(items[1], UiCtlDividerProc));
    // An entry's value is kept as its frame's user data.
    EXPECT_EQ(FrameGetUserData(items[2]), 2u);
    EXPECT_FALSE(FrameIsEnabled(items[2]));
    // A disabled entry takes no choice.
    ClickOn(items[2]);
    // With the entry enabled this would also hold C2.
    EXPECT_EQ(m_heard, Heard{"F"});
}

TEST_F(UiCtlDropMenuTest, AnOwnerThatAddsNothingShowsAnEmptyList) {
    m_fill = nullptr;
    ClickOn(Button());
    // The list stays open without entries; an empty fill doesn't close it.
    EXPECT_TRUE(List());
    EXPECT_TRUE(Items().empty());
}

TEST_F(UiCtlDropMenuTest, RefillEmptiesAndAsksAgainOnlyWhileOpen) {
    UiCtlDropMenuRefill(m_menu);
    // While closed, the refill is ignored and the owner isn't asked.
    EXPECT_EQ(m_heard, Heard{});
    ClickOn(Button());
    ASSERT_EQ(Items().size(), 3u);
    UiCtlDropMenuRefill(m_menu);
    Step();
    EXPECT_EQ(m_heard, (Heard{"F", "F"}));
    // Three and not six: the old entries are removed before the owner adds its own again.
    EXPECT_EQ(Items().size(), 3u);
}

TEST_F(UiCtlDropMenuTest, TheOwnerMayOpenTheMenuAgainWhenItHearsTheChoice) {
    // The button reports a press while the owner hears the choice: the list
    // is gone, so nothing is left over, and the guard of the closing frame
    // keeps it closed until the next.
    m_onChosen = [this] { FrameNotifyParent(Button(), UI_CTL_DROP_MENU_BUTTON_NOTIFY_OPENED, 0, nullptr); };
    ClickOn(Button());
    ClickOn(Items()[0]);
    // Only one F: the press made during the choice led to no second fill.
    EXPECT_EQ(m_heard, (Heard{"F", "C10"}));
    EXPECT_FALSE(List());
    m_onChosen = nullptr;
    ClickOn(Button());
    EXPECT_TRUE(List());
}

TEST_F(UiCtlDropMenuTest, DisablingTheMenuClosesItsList) {
    ClickOn(Button());
    ASSERT_TRUE(List());
    FrameEnable(m_menu, 0);
    Step();
    EXPECT_FALSE(List());
    // Disabling the menu reaches its button too, which is why the click below does nothing.
    EXPECT_FALSE(FrameIsEnabled(Button()));
    ClickOn(Button());
    EXPECT_FALSE(List());
    FrameEnable(m_menu, 1);
    Step();
    // Enabling alone must not bring the list back: if it did, this click would close it and the
    // last check would fail.
    ClickOn(Button());
    EXPECT_TRUE(List());
}

// The side is the smallest of 24, the width and the height offered: 100 by 30 gives 24, 20 by 30
// gives 20, 30 by 10 gives 10.
TEST_F(UiCtlDropMenuTest, ButtonMeasuresASquareOfAtMost24) {
    const struct {
        FrameSize offer, want;
    } cases[] = {{{100, 30}, {24, 24}}, {{20, 30}, {20, 20}}, {{30, 10}, {10, 10}}};
    for (const auto& c : cases) {
        FrameSize size{};
        FrameMeasure(&size, m_menu, c.offer);
        EXPECT_EQ(size.width, c.want.width);
        EXPECT_EQ(size.height, c.want.height);
    }
}

TEST_F(UiCtlDropMenuTest, ButtonPaintsFaceGlyphAndHighlightThroughItsSkin) {
    UiCtlDropMenuSetButtonValue(m_menu, 0x42);
    Step();
    // The highlight on layer 2 appears only for a closed button under the mouse, so the mouse is
    // moved there first.
    MouseToCentre(Button());
    Step();
    EXPECT_EQ(ButtonPaints(), (std::vector<std::pair<uint32_t, uint32_t>>{
                                  {0, UI_CTL_DROP_MENU_PAINT_FACE_CLOSED},
                                  {1, UI_CTL_DROP_MENU_PAINT_GLYPH_CLOSED},
                                  {2, UI_CTL_DROP_MENU_PAINT_HIGHLIGHT}}));
    bool valued = false;
    // Only layer 1 is searched, since the face is always asked for with value 0.
    for (const uiskintest::Drawn& d : Content(Button()))
        valued |= d.layer == 1 && (d.color & 0xFFFF) == 0x42;
    EXPECT_TRUE(valued) << "the glyph is painted with the button's value";
    ClickOn(Button());
    // The mouse is still over the button, yet an open button shows no highlight.
    EXPECT_EQ(ButtonPaints(), (std::vector<std::pair<uint32_t, uint32_t>>{
                                  {0, UI_CTL_DROP_MENU_PAINT_FACE_OPEN}, {1, UI_CTL_DROP_MENU_PAINT_GLYPH_OPEN}}));
}

TEST_F(UiCtlDropMenuTest, EntryTextColoursAndHover) {
    m_fill = [](FrameId menu) {
        UiCtlDropMenuAddEntry(menu, 1, {nullptr, nullptr, 0, Coded(u"one")});
        UiCtlDropMenuAddEntry(menu, 2, {nullptr, nullptr, 0, Coded(u"two")}, false);
    };
    ClickOn(Button());
    const std::vector<FrameId> items = Items();
    ASSERT_EQ(items.size(), 2u);
    // Child 1 is the entry's text frame, CHILD_TEXT in the entry's own source.
    auto textColour = [](FrameId item) { return CtlTextGetColor(FrameGetChild(item, 1)); };
    EXPECT_EQ(textColour(items[0]), 0xFFF0F0F0u);
    EXPECT_EQ(textColour(items[1]), 0xFFA0A0A0u);
    MouseToCentre(items[0]);
    Step();
    EXPECT_EQ(textColour(items[0]), 0xFFFFEAB8u);
    EXPECT_EQ(ArtIds(items[0]), std::vector<uint32_t>{UI_ART_HIGHLIGHT_HOVER});
    // Moving to the disabled entry checks two things at once: it stays dim, and the entry just
    // left drops both its hover colour and its highlight.
    MouseToCentre(items[1]);
    Step();
    EXPECT_EQ(textColour(items[1]), 0xFFA0A0A0u) << "disabled stays dim under the mouse";
    EXPECT_EQ(textColour(items[0]), 0xFFF0F0F0u);
    EXPECT_TRUE(ArtIds(items[0]).empty());
}

}  // namespace
