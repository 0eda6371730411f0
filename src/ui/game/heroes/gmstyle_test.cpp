// The looks windows: the stylist's rules (wrap, word, hair-colour dolls,
// cost by feature, one request after the confirmation), the flow layout,
// and the mercenary roster (slots, chatter wrap, name confirmation).
#include "ui/game/heroes/gmheroes_fixture.h"

#include "base/rtl/mem/array.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmarkuptext.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctlview.h"
#include "engine/dialog/dlgmsg.h"
#include "game/char/chardata.h"
#include "game/const/character.h"
#include "game/const/color.h"
#include "engine/controls/ctltext.h"
#include "game/item/itemui.h"
#include "game/const/gametable.h"
#include "ui/doll/gmdoll.h"
#include "ui/game/heroes/gmstyle.h"
#include "ui/game/heroes/gmstyle_internal.h"

#include <map>

namespace gmheroestest {
namespace {

// REC_DOLL names the recorder class that stands in for the real doll. SetUp registers it under the
// doll's name, so whatever a window sends its dolls ends in the maps at the bottom of the fixture.
constexpr uint32_t REC_DOLL = 5;

// The property is cleared before it is set, because encoding 0xFFFFFFFF yields the mask of that
// property's bits. With a plain OR, setting style 0 on a word that holds style 3 would leave 3.
uint32_t Put(uint32_t word, uint32_t prop, uint32_t value) {
    return (word & ~CharDataAppearanceEncode(prop, 0xFFFFFFFF)) | CharDataAppearanceEncode(prop, value);
}

// A character: profession 1, sex 0, face 2, hair colour 1, style 3, skin 0,
// size 8 (stored as 0).
uint32_t BaseWord() {
    // The properties not set here stay 0. The numbers are those of CharDataAppearanceEncode: 0
    // face, 1 hair colour, 2 hair style, 3 profession, 5 size, 6 sex, 7 skin. The expectations
    // below lean on face 2 and style 3, so a change here moves many of them.
    uint32_t word = 0;
    word = Put(word, 3, 1);
    word = Put(word, 0, 2);
    word = Put(word, 1, 1);
    word = Put(word, 2, 3);
    return word;
}

// This is the state behind the scripted world. Tests write the inputs before they open a window
// and then read `sent`, where requests and sounds are kept as text in the order they were made, so
// one comparison checks content, count and order.
struct Looks {
    uint32_t appearance = 0;
    std::map<uint32_t, uint32_t> features;
    bool gameMaster = false;
    std::map<uint32_t, CharCliHeroData> heroes;
    std::u16string playerName = u"Ayla Stone";
    std::vector<std::string> sent;
    // The tests fill items by position, so the field order matters: {0, DYE_ITEM_TYPE, BLUE, 9, 3,
    // true} is a blue dye, a stack of three, that the character owns. For a dye, `colour` is the
    // code it mixes in; for other items it is the colour the item has now.
    struct Item {
        uint32_t flags, type, colour, slot, quantity;
        bool own;
    };
    std::map<uint32_t, Item> items;
    std::map<uint32_t, uint32_t> equipped;
};
// The world's callbacks capture nothing, so they reach their state through this one shared object.
// It outlives each test, which is why SetUp and TearDown both replace it with an empty one.
Looks& L() {
    static Looks s_looks;
    return s_looks;
}

class GmStyleTest : public GmHeroesFixture {
protected:
    void SetUp() override {
        GmHeroesFixture::SetUp();
        // The reset comes before the appearance is set, since it would put the word back to 0.
        // Derived fixtures must likewise add their items after this SetUp has run.
        L() = Looks{};
        L().appearance = BaseWord();
        GmHeroWorld world = ScriptedWorld();
        world.appearance = [] { return L().appearance; };
        world.sendAppearance = [](uint32_t word) { L().sent.push_back("appearance " + std::to_string(word)); };
        // Availability and count give the same number, so a test sets a feature once for both
        // questions. Looking with count() first keeps operator[] from adding an entry for a
        // feature that was merely asked about.
        world.featureAvailable = [](uint32_t f) { return L().features.count(f) ? L().features[f] : 0u; };
        world.featureCount = [](uint32_t f) { return L().features.count(f) ? L().features[f] : 0u; };
        world.isGameMaster = [] { return L().gameMaster; };
        world.heroData = [](uint32_t hero, CharCliHeroData* out) {
            auto it = L().heroes.find(hero);
            // A hero with no entry answers false and leaves `out` untouched; this is how a test
            // makes an empty roster slot.
            if (it == L().heroes.end())
                return false;
            *out = it->second;
            return true;
        };
        world.mercenaryCreate = [](uint32_t hero, uint32_t chatter) {
            L().sent.push_back("create " + std::to_string(hero) + " " + std::to_string(chatter));
        };
        world.mercenaryDismiss = [](uint32_t hero) { L().sent.push_back("dismiss " + std::to_string(hero)); };
        world.playerName = [] { return L().playerName.c_str(); };
        world.playSound = [](uint32_t id) { L().sent.push_back("sound " + std::to_string(id)); };
        world.itemInfo = [](uint32_t item, uint32_t* flags, uint32_t* type, uint32_t* colour, uint32_t* slot) {
            auto it = L().items.find(item);
            // An unknown id answers false with the outputs unwritten. The dye tests use item 999
            // to reach this path.
            if (it == L().items.end())
                return false;
            *flags = it->second.flags;
            *type = it->second.type;
            *colour = it->second.colour;
            *slot = it->second.slot;
            return true;
        };
        world.dyeColour = [](uint32_t item) {
            auto it = L().items.find(item);
            // Anything that is not a dye gives colour 0, the same value the mix code reads as an
            // empty slot.
            return it != L().items.end() && it->second.type == DYE_ITEM_TYPE ? it->second.colour : 0u;
        };
        world.itemQuantity = [](uint32_t item) { return L().items.count(item) ? L().items[item].quantity : 0u; };
        world.ownsItem = [](uint32_t item) { return L().items.count(item) && L().items[item].own; };
        world.equipped = [](uint32_t slot) { return L().equipped.count(slot) ? L().equipped[slot] : 0u; };
        world.statsVisMask = [] { return 0xFFu; };
        // The line holds the item and then exactly the dyes passed, so a window that also sent its
        // empty slots would show up as extra zeros.
        world.dyeItem = [](uint32_t item, uint32_t count, const uint32_t* dyes) {
            std::string line = "dye " + std::to_string(item);
            for (uint32_t i = 0; i < count; ++i)
                line += " " + std::to_string(dyes[i]);
            L().sent.push_back(line);
        };
        GmHeroSetWorld(&world);
        // The windows look the doll class up by name, so this registration has to stand before a
        // test creates a window. The handlers below file what they receive under the frame id,
        // which keeps the preview and every picker doll apart.
        GmViewRegisterProc("GmDollProc", frametest::RecClass(REC_DOLL));
        frametest::RecOn(REC_DOLL, GM_DOLL_MSG_APPEARANCE, [this](const FrameMsgHdr* hdr, void* msg, void*) {
            // The word travels in the message pointer itself, not behind it. A later word replaces
            // the earlier one, so the map holds what the doll shows now.
            m_words[hdr->frameId] = uint32_t(reinterpret_cast<uintptr_t>(msg));
            return 0;
        });
        frametest::RecOn(REC_DOLL, GM_DOLL_MSG_BACKDROP_COLOR, [this](const FrameMsgHdr* hdr, void* msg, void*) {
            const auto* c = static_cast<const GmDollBackdropColor*>(msg);
            // The bytes arrive as red, green, blue, alpha and are packed as ARGB to compare with
            // the constants of the header: {0xF0, 0xD0, 0x50, 0xFF} becomes 0xFFF0D050, the
            // selected picker item.
            m_colours[hdr->frameId] = uint32_t(c->rgba[3]) << 24 | uint32_t(c->rgba[0]) << 16 |
                                      uint32_t(c->rgba[1]) << 8 | c->rgba[2];
            return 0;
        });
        frametest::RecOn(REC_DOLL, GM_DOLL_MSG_ANIMATION, [this](const FrameMsgHdr* hdr, void* msg, void*) {
            const auto* a = static_cast<const GmDollAnimation*>(msg);
            // These are appended, not replaced, so a test can count how many times a doll was
            // dressed as well as read the values of each piece.
            m_models[hdr->frameId].push_back({a->id, a->a, a->b});
            return 0;
        });
        frametest::RecOn(REC_DOLL, GM_DOLL_MSG_SET_ITEM, [this](const FrameMsgHdr* hdr, void* msg, void*) {
            const auto* item = static_cast<const GmDollItem*>(msg);
            // Kept by equipment slot, the last item and dye for each, so dressing the doll again
            // with a new mix overwrites the old pair.
            m_dressed[hdr->frameId][item->slot] = {item->item, item->dye};
            return 0;
        });
        frametest::RecOn(REC_DOLL, GM_DOLL_MSG_OPACITY, [this](const FrameMsgHdr* hdr, void* msg, void*) {
            // The value comes behind the pointer here, unlike the appearance word, and has to be
            // copied out during the call. The turn test reads it as the progress from 0 to 1.
            m_turns[hdr->frameId] = *static_cast<const float*>(msg);
            return 0;
        });
    }
    void TearDown() override {
        GmHeroesFixture::TearDown();
        // The names registered for views outlive the fixture's frames, so they are cleared here;
        // otherwise the recorder would still answer for the doll in later tests.
        GmViewClearProcs();
        L() = Looks{};
    }

    // Tests that need features, a game master or another appearance must set them in L() before
    // this call, because the window builds its pickers from them as it opens. The step lets the
    // layout run before anything is read.
    FrameId Stylist() {
        const FrameId frame = FrameCreate(m_parent, 0, 0, GmHairStyleProc, 0, u"HairStyle");
        FrameSetRect(frame, {100, 50}, {640, 600});
        Step();
        return frame;
    }
    FrameId Roster() {
        const FrameId frame = FrameCreate(m_parent, 0, 0, GmMercenaryRosterProc, 0, u"MercenaryRoster");
        FrameSetRect(frame, {100, 50}, {640, 500});
        Step();
        return frame;
    }
    // A picker keeps its dolls two levels down: the icons child is a scrolling view, and the
    // view's page is the frame list that holds them.
    static FrameId PickerList(FrameId picker) { return CtlViewGetPage(FrameGetChild(picker, GM_PICKER_CHILD_ICONS)); }
    static std::vector<FrameId> Items(FrameId picker) {
        std::vector<FrameId> items;
        const FrameId list = PickerList(picker);
        FrameId item = 0;
        int32_t code = 0;
        // The list is walked by code: each call finds the item after `code` and writes the new
        // item and code back, until no item is left. Position i in the result is then the doll of
        // choice i, which the tests rely on when they index it.
        for (CtlFrameListGetItem(list, CTL_FRAME_LIST_REL_FIRST, 0, &item, &code); item;
             CtlFrameListGetItem(list, CTL_FRAME_LIST_REL_NEXT, code, &item, &code))
            items.push_back(item);
        return items;
    }
    static void ClickItem(FrameId picker, uint32_t index) {
        // The click is sent from the doll to its parent as a finished notification, without any
        // mouse input. The index goes in twice, once to find the doll and once as the choice, and
        // the test of an index past the end makes the two differ.
        FrameNotifyParent(CtlFrameListGetItemFrameId(PickerList(picker), int32_t(index)), GM_PICKER_NOTIFY_CLICKED,
                          index, nullptr);
    }
    // This goes straight to the parent and passes by the child's shown or enabled state.
    // CtlBtnClick tests the button as the player meets it; Notify tests that the window's own
    // handler refuses too.
    static void Notify(FrameId child, uint32_t id, uintptr_t value = 0) { FrameNotifyParent(child, id, value, nullptr); }
    // The coded form is read, not the displayed text, so results compare with Id() and do not
    // depend on a string table. No text at all reads as an empty string.
    static std::u16string Ml(FrameId text) {
        TArray<char16_t> coded;
        CtlTextMlGetCodedText(text, &coded);
        return std::u16string(coded.Ptr() ? coded.Ptr() : u"");
    }
    static std::u16string Id(uint32_t id) { return TextEncodeId(id); }
    // A preview that has received no word reads as 0, because looking in the map adds an empty
    // entry.
    uint32_t PreviewWord(FrameId stylist) { return m_words[FrameGetChild(stylist, STYLIST_CHILD_PREVIEW)]; }

    std::map<FrameId, uint32_t> m_words;
    std::map<FrameId, uint32_t> m_colours;
    std::map<FrameId, float> m_turns;
    std::map<FrameId, std::map<uint32_t, std::pair<uint32_t, uint32_t>>> m_dressed;
    std::map<FrameId, std::vector<std::vector<uint32_t>>> m_models;
};

// Only the value exactly one past the end goes to 0, as for a step forward from the last choice.
// With a largest choice of 5, 6 gives 0, while 7 and the unsigned form of -1 both give 5. With a
// largest choice of 0 both rules lead to 0.
TEST(GmStyleRules, StepsWrapAtBothEnds) {
    const struct {
        uint32_t value, max, want;
    } cases[] = {
        {0, 5, 0}, {5, 5, 5}, {6, 5, 0}, {7, 5, 5}, {uint32_t(-1), 5, 5}, {3, 5, 3}, {1, 0, 0}, {2, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmStylistWrap(c.value, c.max), c.want) << c.value << " of " << c.max;
}

TEST(GmStyleRules, TheWordTakesOnlyValuesThatFitTheirProperty) {
    const uint32_t base = BaseWord();
    // As an unsigned number -1 is 0xFFFFFFFF, past the room of every property, so one range test
    // covers both "not chosen" and "too large".
    const uint32_t none = uint32_t(-1);
    // The values stand in the struct's order: style, hair colour, skin, face, size, sex change.
    // The pairs probe each side of a limit: hair colour 31 is taken and 32 leaves the character's
    // 1, size 15 is taken and 16 leaves the stored 0.
    const struct {
        GmStyleValues values;
        uint32_t prop, want;
    } cases[] = {
        {{7, none, none, none, none, false}, 2, 7},
        {{64, none, none, none, none, false}, 2, 3},     // past the style's room: kept
        {{none, 31, none, none, none, false}, 1, 31},
        {{none, 32, none, none, none, false}, 1, 1},
        {{none, none, 4, none, none, false}, 7, 4},
        {{none, none, none, 9, none, false}, 0, 9},
        {{none, none, none, none, 15, false}, 5, 7},     // size 15 stored as 15 - 8
        {{none, none, none, none, 0, false}, 5, 8},      // size 0 stored as -8 in four bits
        {{none, none, none, none, 16, false}, 5, 0},     // past the size range: kept
        {{none, none, none, none, none, true}, 6, 1},    // the sex flips
        {{none, none, none, none, none, false}, 6, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharDataAppearanceDecode(c.prop, GmStylistWord(base, c.values)), c.want) << "property " << c.prop;
    // Nothing else moves.
    EXPECT_EQ(GmStylistWord(base, {none, none, none, none, none, false}), base);
}

TEST(GmStyleRules, HairColourDollsStandOnTheSubstituteStyle) {
    // The substitute depends on all three keys together. Style 0 turns into 3 for profession 3 of
    // sex 0, yet the same profession and style with sex 1 stays as it is.
    const struct {
        uint32_t profession, sex, style, want;
    } cases[] = {
        {4, 0, 19, 15}, {3, 0, 0, 3}, {3, 1, 4, 3}, {1, 1, 20, 10}, {2, 1, 22, 2}, {10, 0, 1, 0}, {9, 0, 3, 2},
        {3, 1, 0, 0},  // no row: the style itself
        {1, 0, 2, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmStylistHairColorStyle(c.profession, c.sex, c.style), c.want);
    // A listed (profession, sex, style): the colour dolls show style 3, the
    // other pickers keep the chosen style.
    uint32_t word = Put(Put(BaseWord(), 3, 1), 2, 0);
    // The index goes into the property the picker is for; only the hair-colour picker, kind 1,
    // also swaps the style. Here style 0 becomes 3 for colour 4, while the face picker leaves the
    // style at 0.
    EXPECT_EQ(CharDataAppearanceDecode(2, GmStylistPickerWord(1, word, 4)), 3u);
    EXPECT_EQ(CharDataAppearanceDecode(1, GmStylistPickerWord(1, word, 4)), 4u);
    EXPECT_EQ(CharDataAppearanceDecode(2, GmStylistPickerWord(0, word, 4)), 0u);
    EXPECT_EQ(CharDataAppearanceDecode(0, GmStylistPickerWord(0, word, 4)), 4u);
    EXPECT_EQ(CharDataAppearanceDecode(7, GmStylistPickerWord(7, word, 5)), 5u);
    EXPECT_EQ(CharDataAppearanceDecode(2, GmStylistPickerWord(2, word, 40)), 40u);
}

TEST_F(GmStyleTest, PickersHoldEveryChoiceOfTheCharactersProfessionAndSex) {
    const FrameId stylist = Stylist();
    // The arguments must match the profession and sex in BaseWord. The ranges give the largest
    // index, not a count, so a picker holds one doll more than the number here.
    const GmStyleRanges ranges = GmStylistRanges(1, 0);
    const struct {
        int32_t code;
        uint32_t largest;
    } pickers[] = {{STYLIST_CHILD_HAIR_STYLE, ranges.hairStyle},
                   {STYLIST_CHILD_HAIR_COLOR, ranges.hairColor},
                   {STYLIST_CHILD_FACE, ranges.face},
                   {STYLIST_CHILD_SKIN, ranges.skin}};
    for (const auto& p : pickers) {
        const std::vector<FrameId> items = Items(FrameGetChild(stylist, p.code));
        EXPECT_EQ(items.size(), p.largest + 1) << p.code;
    }
    // The face dolls show each face on the character; the selected one is
    // highlighted.
    const std::vector<FrameId> faces = Items(FrameGetChild(stylist, STYLIST_CHILD_FACE));
    // Face 2 is the character's own, so faces[2] is read below and the list needs at least three
    // dolls. ASSERT stops the test before an index runs past the end.
    ASSERT_GT(faces.size(), 2u);
    EXPECT_EQ(CharDataAppearanceDecode(0, m_words[faces[1]]), 1u);
    EXPECT_EQ(m_colours[faces[2]], GM_PICKER_ITEM_SELECTED_ARGB);
    EXPECT_EQ(m_colours[faces[1]], GM_PICKER_ITEM_ARGB);
    // The row lies left to right.
    FrameRect a{}, b{};
    CtlFrameListGetItemRect(PickerList(FrameGetChild(stylist, STYLIST_CHILD_FACE)), 0, &a);
    CtlFrameListGetItemRect(PickerList(FrameGetChild(stylist, STYLIST_CHILD_FACE)), 1, &b);
    EXPECT_FLOAT_EQ(b.left - a.left, float(GM_PICKER_ITEM_SIZE));
    EXPECT_FLOAT_EQ(a.top, b.top);
    // Unchanged: nothing to pay, nothing to apply.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(stylist, STYLIST_CHILD_COST)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(stylist, STYLIST_CHILD_APPLY)));
    EXPECT_EQ(PreviewWord(stylist), BaseWord());
}

TEST_F(GmStyleTest, AChosenFaceGoesToThePreviewAndEnablesApply) {
    L().features[STYLIST_FEATURE_STYLE] = 1;
    const FrameId stylist = Stylist();
    // The character has face 2, so face 0 is a real change. Clicking face 2 again further down
    // takes the window back to unchanged: what counts is the difference from the character, not
    // that something was clicked.
    ClickItem(FrameGetChild(stylist, STYLIST_CHILD_FACE), 0);
    Step();
    EXPECT_EQ(CharDataAppearanceDecode(0, PreviewWord(stylist)), 0u);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(stylist, STYLIST_CHILD_COST)));
    EXPECT_EQ(Ml(FrameGetChild(stylist, STYLIST_CHILD_COST)), Id(87541));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(stylist, STYLIST_CHILD_APPLY)));
    // Back to the character's own face: unchanged again.
    ClickItem(FrameGetChild(stylist, STYLIST_CHILD_FACE), 2);
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(stylist, STYLIST_CHILD_APPLY)));
    // An index past the picker's choices is no click.
    const uint32_t before = PreviewWord(stylist);
    // There is no doll 60 to click, so doll 0 sends the notification with a false index. The
    // window has to check the number itself before it uses it as a choice.
    FrameNotifyParent(CtlFrameListGetItemFrameId(PickerList(FrameGetChild(stylist, STYLIST_CHILD_FACE)), 0),
                      GM_PICKER_NOTIFY_CLICKED, 60, nullptr);
    EXPECT_EQ(PreviewWord(stylist), before);
}

TEST_F(GmStyleTest, TheSexBoxAloneIsAChangeAtTheSexChangesPrice) {
    // Both features are available, so the expected price text shows that a sex change takes its
    // own feature even while style changes are left.
    L().features[STYLIST_FEATURE_STYLE] = 2;
    L().features[STYLIST_FEATURE_SEX] = 1;
    const FrameId stylist = Stylist();
    CtlBtnClick(FrameGetChild(stylist, STYLIST_CHILD_SEX));
    Step();
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(stylist, STYLIST_CHILD_APPLY)));
    EXPECT_EQ(Ml(FrameGetChild(stylist, STYLIST_CHILD_COST)), Id(87542));
    EXPECT_EQ(CharDataAppearanceDecode(6, PreviewWord(stylist)), 1u);
    // The pickers now show the other sex's choices.
    const GmStyleRanges ranges = GmStylistRanges(1, 1);
    // The sex box changes what the pickers may offer, so they are filled again from the ranges of
    // sex 1, and their dolls carry the new sex as well.
    EXPECT_EQ(Items(FrameGetChild(stylist, STYLIST_CHILD_HAIR_STYLE)).size(), ranges.hairStyle + 1);
    const std::vector<FrameId> faces = Items(FrameGetChild(stylist, STYLIST_CHILD_FACE));
    ASSERT_FALSE(faces.empty());
    EXPECT_EQ(CharDataAppearanceDecode(6, m_words[faces[0]]), 1u);
}

TEST_F(GmStyleTest, CostFollowsTheFeaturesLeft) {
    // The style feature pays for a change of looks when there is one. Without it the sex feature
    // pays, as in the second row, and with the sex box ticked it pays even if both are left. With
    // neither, the cost still names the style feature, but Apply brings up a notice in place of a
    // question.
    const struct {
        uint32_t style, sex;
        bool sexBox;
        uint32_t costText, confirmText;   // 0: the notice, not a confirmation
        bool gameMaster;
    } cases[] = {
        {1, 0, false, 87541, 87543, false},
        {0, 1, false, 87542, 87544, false},
        {1, 1, true, 87542, 87544, false},
        {0, 0, false, 87541, 0, false},
        {0, 0, false, 87541, 87544, true},   // a game master is always asked
    };
    for (const auto& c : cases) {
        // The whole map is replaced on each round, so no feature is left over from the row before.
        // It has to happen before the window is made.
        L().features = {{STYLIST_FEATURE_STYLE, c.style}, {STYLIST_FEATURE_SEX, c.sex}};
        L().gameMaster = c.gameMaster;
        const FrameId stylist = Stylist();
        if (c.sexBox)
            CtlBtnClick(FrameGetChild(stylist, STYLIST_CHILD_SEX));
        else
            ClickItem(FrameGetChild(stylist, STYLIST_CHILD_FACE), 0);
        EXPECT_EQ(Ml(FrameGetChild(stylist, STYLIST_CHILD_COST)), Id(c.costText)) << c.style << c.sex;
        CtlBtnClick(FrameGetChild(stylist, STYLIST_CHILD_APPLY));
        Step();
        const FrameId box = FrameGetChild(stylist, STYLIST_CHILD_BOX);
        ASSERT_TRUE(box);
        // A question and a notice share the same child code and are told apart by their styles: a
        // question carries all the bits of 0x254000. Comparing with the full mask matters, since a
        // box with just some of them would also give a nonzero result.
        const bool asks = FrameTestStyles(box, 0x254000) == 0x254000;
        EXPECT_EQ(asks, c.confirmText != 0) << c.style << c.sex;
        EXPECT_TRUE(L().sent.empty());
        // The window is destroyed with its box still open, and the step lets that finish before
        // the next round creates another under the same parent.
        FrameDestroy(stylist);
        Step();
    }
}

TEST_F(GmStyleTest, ApplySendsOneRequestAfterTheConfirmation) {
    L().features[STYLIST_FEATURE_STYLE] = 1;
    const FrameId stylist = Stylist();
    ClickItem(FrameGetChild(stylist, STYLIST_CHILD_HAIR_STYLE), 0);
    ClickItem(FrameGetChild(stylist, STYLIST_CHILD_SKIN), 1);
    CtlBtnClick(FrameGetChild(stylist, STYLIST_CHILD_APPLY));
    Step();
    const FrameId box = FrameGetChild(stylist, STYLIST_CHILD_BOX);
    ASSERT_TRUE(box);
    // While the box asks: no second box, no other change, no close.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(stylist, STYLIST_CHILD_APPLY)));
    // Three ways round the open box are tried at once. That the face click was ignored shows in
    // the word sent later, which still has face 2 and differs only in style and skin.
    CtlBtnClick(FrameGetChild(stylist, STYLIST_CHILD_APPLY));
    CtlBtnClick(FrameGetChild(stylist, STYLIST_CHILD_CANCEL));
    ClickItem(FrameGetChild(stylist, STYLIST_CHILD_FACE), 0);
    Step();
    ASSERT_TRUE(FrameIsValid(stylist));
    EXPECT_TRUE(L().sent.empty());
    // Button 6 is the box's yes and button 4, used in the next test, its no. The request goes out
    // only on this notification.
    Notify(box, DLG_MSG_NOTIFY_BTN6);
    Step();
    const uint32_t want = Put(Put(BaseWord(), 2, 0), 7, 1);
    // The full list is compared, so a second request, a missing sound or the two in the other
    // order would fail.
    EXPECT_EQ(L().sent, (std::vector<std::string>{"appearance " + std::to_string(want),
                                                  "sound " + std::to_string(STYLIST_APPLY_SOUND)}));
    EXPECT_FALSE(FrameIsValid(stylist));
}

TEST_F(GmStyleTest, DecliningTheBoxKeepsTheWindowAndSendsNothing) {
    L().features[STYLIST_FEATURE_STYLE] = 1;
    const FrameId stylist = Stylist();
    ClickItem(FrameGetChild(stylist, STYLIST_CHILD_FACE), 0);
    CtlBtnClick(FrameGetChild(stylist, STYLIST_CHILD_APPLY));
    Step();
    const FrameId box = FrameGetChild(stylist, STYLIST_CHILD_BOX);
    ASSERT_TRUE(box);
    Notify(box, DLG_MSG_NOTIFY_BTN4);
    Step();
    EXPECT_TRUE(FrameIsValid(stylist));
    EXPECT_TRUE(L().sent.empty());
    // Closing the box with no must undo the lock it put on the window. Apply works again, and
    // Cancel, which did nothing while the box was open, now closes the window.
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(stylist, STYLIST_CHILD_APPLY)));
    CtlBtnClick(FrameGetChild(stylist, STYLIST_CHILD_CANCEL));
    Step();
    EXPECT_FALSE(FrameIsValid(stylist));
    EXPECT_TRUE(L().sent.empty());
}

TEST_F(GmStyleTest, ServerValuesPastTheTablesShowAsTheFirstChoice) {
    // Face 31 and hair style 63: more than any profession has.
    L().appearance = Put(Put(BaseWord(), 0, 31), 2, 63);
    const FrameId stylist = Stylist();
    const std::vector<FrameId> faces = Items(FrameGetChild(stylist, STYLIST_CHILD_FACE));
    ASSERT_FALSE(faces.empty());
    EXPECT_EQ(m_colours[faces[0]], GM_PICKER_ITEM_SELECTED_ARGB);
    EXPECT_EQ(CharDataAppearanceDecode(0, PreviewWord(stylist)), 0u);
    EXPECT_EQ(CharDataAppearanceDecode(2, PreviewWord(stylist)), 0u);
    // An unknown profession: one choice each, never an index past it.
    L().appearance = Put(BaseWord(), 3, 15);
    const FrameId other = Stylist();
    // For a profession without ranges every largest index is 0, and 0 + 1 leaves one face doll.
    EXPECT_EQ(Items(FrameGetChild(other, STYLIST_CHILD_FACE)).size(), 1u);
}

TEST_F(GmStyleTest, TheTurnRunsOneSecondThenStops) {
    const FrameId stylist = Stylist();
    const FrameId preview = FrameGetChild(stylist, STYLIST_CHILD_PREVIEW);
    // A choice restarts the preview's turn, so the value has to be near 0 after the first step,
    // even though the window has been open for a moment.
    ClickItem(FrameGetChild(stylist, STYLIST_CHILD_FACE), 0);
    Step();
    EXPECT_LT(m_turns[preview], 0.2f);
    // 80 steps of 16 ms make 1280 ms, past the turn's one second. Ending at exactly 1 shows that
    // the value stops there and does not run on or start over.
    for (int i = 0; i < 80; ++i)
        Step(16);
    EXPECT_FLOAT_EQ(m_turns[preview], 1.0f);
}

TEST_F(GmStyleTest, TheFlowLayoutRunsLeftToRight) {
    // Items that ask for 30, 40 and 50 wide, 20 high, as a picker's dolls
    // answer the layout's measure.
    constexpr uint32_t REC_ITEM = 6;
    std::map<FrameId, FrameSize> wants;
    frametest::RecOn(REC_ITEM, FRAME_MSG_MEASURE, [&wants](const FrameMsgHdr* hdr, void* msg, void*) {
        const auto* measure = static_cast<const FrameMsgMeasure*>(msg);
        // A measure may come without a place for the answer, so both pointers are checked before
        // the size is written.
        if (measure && measure->size)
            *measure->size = wants[hdr->frameId];
        return 1;
    });
    TArray<FrameId> frames;
    for (int i = 0; i < 3; ++i) {
        const FrameId f = frametest::MakeFrame(m_parent, REC_ITEM, 0, 10 + i);
        // The three widths differ, so an item placed by a neighbour's width or in the wrong order
        // lands at a position the loop below does not expect.
        wants[f] = {30.0f + float(i) * 10, 20};
        frames.Add(f);
    }
    FrameMsgSize size{200, 100, {}};
    FrameFlowArrange(&frames, &size);
    Step();
    float x = 0;
    for (uint32_t i = 0; i < frames.Count(); ++i) {
        FramePoint at{};
        FrameSize size{};
        FrameGetRects(frames[i], &at, &size, nullptr, nullptr);
        EXPECT_FLOAT_EQ(at.x, x) << i;
        // The expected position is built from the real sizes, so it runs 0, 30, 70. An arrangement
        // that stretched an item would move its successors along with it and still be correct
        // here.
        x = at.x + size.width;
    }
    FrameSize measured{};
    FrameMsgMeasure measure{200, 100, &measured};
    // Widths add up along the row, while the height is that of one item: 30 + 40 + 50 = 120 wide
    // and 20 high.
    FrameFlowMeasure(&frames, &measure);
    EXPECT_FLOAT_EQ(measured.width, 30 + 40 + 50);
    EXPECT_FLOAT_EQ(measured.height, 20);
    // An empty list places nothing and takes no room.
    TArray<FrameId> none;
    // `measured` still holds 120 from the call before, so the check for 0 proves that an empty
    // list writes its result and does not just return.
    FrameFlowArrange(&none, &size);
    FrameFlowMeasure(&none, &measure);
    EXPECT_FLOAT_EQ(measured.width, 0);
}

// ---- The roster

CharCliHeroData Mercenary(uint32_t slot, const char16_t* name) {
    // Everything starts at zero, and two things depend on it: unused equipment entries mean no
    // item, and the name, copied below without its end mark, is closed by the zero that follows. A
    // name passed here must therefore be shorter than the array.
    CharCliHeroData data{};
    data.hero = ConstMercenaryGetHero(slot);
    // Face 5 sets the mercenary apart from the player's own look with face 2, so a doll that
    // showed the wrong character would be noticed.
    data.mercenary = Put(BaseWord(), 0, 5);
    data.equipment[0] = 0x00030101;   // model 0x101, dye 3
    data.equipment[1] = 0x00000202;
    data.colours[0] = 4;
    std::u16string text(name);
    std::copy(text.begin(), text.end(), data.name);
    return data;
}

TEST(GmRosterRules, ChatterWrapsOverFourteenStyles) {
    // The styles are numbered 0 to 13. Stepping back from 0 has to give 13, not the huge number
    // that unsigned 0 - 1 would make.
    const struct {
        uint32_t chatter;
        int32_t d;
        uint32_t want;
    } cases[] = {{0, 1, 1}, {12, 1, 13}, {13, 1, 0}, {0, -1, 13}, {5, -1, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(GmRosterChatterStep(c.chatter, c.d), c.want);
    // The string ids do not follow one fixed step. Chatters 0 and 1 are 16 apart (93735 and
    // 93751), but 12 steps of 16 would give 93927, while chatter 12 has 93895. A formula from the
    // first two would show wrong texts further on.
    EXPECT_EQ(GmRosterChatterText(0), 93735u);
    EXPECT_EQ(GmRosterChatterText(12), 93895u);
    EXPECT_EQ(GmRosterChatterText(13), 93911u);
}

TEST(GmRosterRules, TheTypedNameConfirmsAfterNormalisation) {
    // Case and the amount of white space do not count, but the breaks between words do:
    // "AylaStone" is refused. A name cut short or followed by more text is refused as well, so the
    // whole name has to match.
    const struct {
        const char16_t* typed;
        bool ok;
    } cases[] = {
        {u"Ayla Stone", true},    {u"ayla stone", true},   {u"  AYLA   stone ", true}, {u"Ayla Ston", false},
        {u"AylaStone", false},    {u"", false},            {u"Ayla Stone x", false},
        {u"Ayla\tStone", true},   // any white space between words is one space
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmNameConfirmMatches(c.typed, u"Ayla Stone"), c.ok) << std::string(c.typed, c.typed + 0);
    // A typed text longer than any name is no match (and no overflow).
    const std::u16string longText(500, u'a');
    EXPECT_FALSE(GmNameConfirmMatches(longText.c_str(), u"Ayla Stone"));
    // A name kept with other capitals is typed in the normal form too.
    EXPECT_TRUE(GmNameConfirmMatches(u"koro mcvale", u"Koro McVale"));
    // A name of nothing but spaces is empty once normalised, and typed text does not confirm it.
    EXPECT_FALSE(GmNameConfirmMatches(u"anything", u"   "));
}

TEST_F(GmStyleTest, TheRosterShowsAtMostEightSlots) {
    // The counts of the three features are added and the sum is limited to eight: 2 + 2 + 2 gives
    // 6 slots, 5 + 5 + 5 = 15 gives 8. With a sum of 0 the picker stays empty, and the window must
    // open without a slot to select.
    const struct {
        uint32_t a, b, c, want;
    } cases[] = {{1, 0, 0, 1}, {2, 2, 2, 6}, {5, 5, 5, 8}, {0, 0, 0, 0}, {100, 0, 0, 8}};
    for (const auto& c : cases) {
        L().features = {{121, c.a}, {120, c.b}, {119, c.c}};
        const FrameId roster = Roster();
        EXPECT_EQ(Items(FrameGetChild(roster, ROSTER_CHILD_PICKER)).size(), c.want);
        FrameDestroy(roster);
        Step();
    }
}

TEST_F(GmStyleTest, AnEmptySlotCreatesAMercenaryWithTheChosenChatter) {
    // Three slots with only the middle one filled. The window starts on slot 0, which is empty, so
    // it offers Create and keeps Dismiss disabled.
    L().features = {{121, 3}};
    L().heroes[ConstMercenaryGetHero(1)] = Mercenary(1, u"Koro Vale");
    const FrameId roster = Roster();
    EXPECT_EQ(Ml(FrameGetChild(roster, ROSTER_CHILD_INFO)), Id(93734));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(roster, ROSTER_CHILD_RANDOM)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(roster, ROSTER_CHILD_APPLY)));
    const FrameId spinner = FrameGetChild(roster, ROSTER_CHILD_CHATTER);
    // The scroll's "increase" lowers the chatter and its "decrease" raises it, so the two
    // notifications look reversed here.
    Notify(spinner, CTL_SCROLL_NOTIFY_LINE_INC);   // -1: wraps to 13
    EXPECT_EQ(Ml(FrameGetChild(roster, ROSTER_CHILD_COST)), Id(93911));
    Notify(spinner, CTL_SCROLL_NOTIFY_LINE_DEC);   // +1: back to 0
    Notify(spinner, CTL_SCROLL_NOTIFY_LINE_DEC);
    EXPECT_EQ(Ml(FrameGetChild(roster, ROSTER_CHILD_COST)), Id(93751));
    CtlBtnClick(FrameGetChild(roster, ROSTER_CHILD_RANDOM));
    // Creating goes out at once, with no confirmation, and names the hero of the selected slot 0
    // followed by the chatter the steps ended on.
    EXPECT_EQ(L().sent, (std::vector<std::string>{"create " + std::to_string(ConstMercenaryGetHero(0)) + " 1"}));
    // The dolls: a filled slot wears the mercenary's look and items, an
    // empty one shows nothing.
    const std::vector<FrameId> items = Items(FrameGetChild(roster, ROSTER_CHILD_PICKER));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(m_words[items[1]], Put(BaseWord(), 0, 5));
    EXPECT_EQ(m_words[items[0]], 0u);
    ASSERT_EQ(m_models[items[1]].size(), 2u * 2);   // at creation and after the refresh
    // The equipment word 0x00030101 splits into model 0x101 and dye 3, and the 4 comes from the
    // separate colour list. The second piece has no dye, but it counts as a model too, which makes
    // two messages for each time the doll is dressed.
    EXPECT_EQ(m_models[items[1]][0], (std::vector<uint32_t>{0x101, 3, 4}));
}

TEST_F(GmStyleTest, ACharacterWithAMercenaryOfItsNameCannotMakeAnother) {
    L().features = {{121, 2}};
    // The selected slot 0 is free, so the slot itself is no obstacle. The refusal comes from the
    // name in slot 1, which is the player's own.
    L().heroes[ConstMercenaryGetHero(1)] = Mercenary(1, u"Ayla Stone");
    const FrameId roster = Roster();
    EXPECT_EQ(Ml(FrameGetChild(roster, ROSTER_CHILD_INFO)), Id(93733));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(roster, ROSTER_CHILD_RANDOM)));
    // The hidden button cannot be clicked by a player, so its notification is sent directly: the
    // handler has to make the same check as the display.
    Notify(FrameGetChild(roster, ROSTER_CHILD_RANDOM), CTL_BTN_NOTIFY_CLICKED);
    EXPECT_TRUE(L().sent.empty());
}

TEST_F(GmStyleTest, DismissingWaitsForTheTypedName) {
    L().features = {{121, 2}};
    L().heroes[ConstMercenaryGetHero(1)] = Mercenary(1, u"Koro Vale");
    const FrameId roster = Roster();
    // Slot 1 holds the mercenary, so selecting it swaps the two actions: Dismiss becomes available
    // and Create disappears.
    ClickItem(FrameGetChild(roster, ROSTER_CHILD_PICKER), 1);
    Step();
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(roster, ROSTER_CHILD_APPLY)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(roster, ROSTER_CHILD_RANDOM)));
    CtlBtnClick(FrameGetChild(roster, ROSTER_CHILD_APPLY));
    Step();
    const FrameId confirm = FrameGetChild(roster, ROSTER_CHILD_CONFIRM);
    ASSERT_TRUE(confirm);
    const FrameId edit = FrameGetChild(confirm, NAME_CONFIRM_CHILD_EDIT);
    const FrameId ok = FrameGetChild(confirm, NAME_CONFIRM_CHILD_OK);
    EXPECT_FALSE(FrameIsEnabled(ok));
    CtlEditSetText(edit, u"koro");
    // The test sends the change notification itself after setting the text, since the OK button is
    // updated in answer to it. Half the name keeps the button disabled, and the click that follows
    // must send nothing.
    Notify(edit, CTL_EDIT_NOTIFY_CHANGED);
    EXPECT_FALSE(FrameIsEnabled(ok));
    CtlBtnClick(ok);
    EXPECT_TRUE(L().sent.empty());
    CtlEditSetText(edit, u" koro   VALE");
    Notify(edit, CTL_EDIT_NOTIFY_CHANGED);
    EXPECT_TRUE(FrameIsEnabled(ok));
    CtlBtnClick(ok);
    Step();
    // The request names the hero of the slot, not the typed text, and the confirmation takes
    // itself away afterwards.
    EXPECT_EQ(L().sent, (std::vector<std::string>{"dismiss " + std::to_string(ConstMercenaryGetHero(1))}));
    EXPECT_FALSE(FrameGetChild(roster, ROSTER_CHILD_CONFIRM));
}

// ---- The dye window

constexpr uint32_t RED = 1, BLUE = 2, GREEN = 3;
// The items differ in what the tests need: two reds to tell stacks of one and two apart, and one
// dye that carries two colours. The stack sizes are set in the fixture's SetUp.
constexpr uint32_t DYE_RED = 501, DYE_BLUE = 502, DYE_RED2 = 503, DYE_MIXED = 504, DYE_SINGLE = 505;
constexpr uint32_t ARMOUR = 600, FOREIGN = 601, UNDYABLE = 602;

TEST(GmDyeRules, TheMixCodeAppendsEachDyesColoursInSlotOrder) {
    // A code is a row of four-bit groups. Each dye is read from its lowest group up, and each
    // group is pushed in from the right. 0x321 and 0x54 are read as 1, 2, 3, 4, 5, which makes
    // 0x12345, and the lower 16 bits leave 0x2345. Empty slots push nothing, so gaps do not
    // matter.
    const struct {
        uint32_t colours[DYE_SLOTS];
        uint32_t want;
    } cases[] = {
        {{0, 0, 0, 0}, 0},
        {{RED, 0, 0, 0}, RED},
        {{RED, BLUE, 0, 0}, RED << 4 | BLUE},
        {{0, BLUE, 0, RED}, BLUE << 4 | RED},
        {{GREEN << 4 | RED, 0, 0, 0}, RED << 4 | GREEN},          // lowest group first
        {{RED, BLUE, GREEN, RED}, RED << 12 | BLUE << 8 | GREEN << 4 | RED},
        {{0x321, 0x54, 0, 0}, 0x2345 & 0xFFFF},                    // five colours: the last four kept
        {{0x301, 0, 0, 0}, 1},                                     // a 0 group ends the dye's code
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmDyeMixCode(c.colours), c.want) << std::hex << c.want;
}

TEST(GmDyeRules, ColourCountsIgnoreOrder) {
    // The result packs one small counter for each colour, so codes with the same colours in
    // another order become equal. Colour 1 is counted from bit 2: once gives 4, twice gives 8.
    // Four times overflows its two bits, which makes 0x1111 look like no colour at all.
    EXPECT_EQ(GmDyeCountColours(0), 0u);
    EXPECT_EQ(GmDyeCountColours(0x12), GmDyeCountColours(0x21));
    EXPECT_EQ(GmDyeCountColours(0x112), GmDyeCountColours(0x211));
    EXPECT_NE(GmDyeCountColours(0x112), GmDyeCountColours(0x122));
    EXPECT_EQ(GmDyeCountColours(0x1), 1u << 2);
    EXPECT_EQ(GmDyeCountColours(0x11), 2u << 2);
    EXPECT_EQ(GmDyeCountColours(0x1111), 0u);   // counters wrap at four
}

TEST(GmDyeRules, TheMixedColourAveragesTheInverse) {
    // No dye shows as mid grey. With dyes, the average is taken on how far each colour is from
    // white.
    EXPECT_EQ(GmDyeMixedColor(0), 0xFF808080u);
    uint8_t a[3], b[3];
    ConstColorBytesToRgb(ConstItemGetColor(RED, 0), a);
    ConstColorBytesToRgb(ConstItemGetColor(BLUE, 0), b);
    // The table gives blue first; the word holds red in its third byte.
    const uint32_t one = GmDyeMixedColor(RED);
    EXPECT_EQ(one, 0xFF000000u | uint32_t(a[2]) << 16 | uint32_t(a[1]) << 8 | a[0]);
    const uint32_t two = GmDyeMixedColor(RED << 4 | BLUE);
    for (uint32_t ch = 0; ch < 3; ++ch) {
        // The division rounds down on the inverse, so the final colour rounds up. Channels 200 and
        // 101 have the inverses 55 and 154; 209 / 2 is 104, and 255 - 104 gives 151, where a plain
        // average would give 150. The preview must round the same way for this to match.
        const uint32_t want = 255 - ((255 - a[ch]) + (255 - b[ch])) / 2;
        EXPECT_EQ((two >> (8 * ch)) & 0xFF, want) << ch;
    }
}

TEST(GmDyeRules, WarningsInTheirOrder) {
    const uint32_t dyed = 0x20000000;
    // The fields are the item, its flags, its present colour and the four slots. When several
    // warnings apply the first in the order wins: the last row has neither item nor dye and
    // reports the missing item. The comparison with the present colour counts only when the dyed
    // flag is set, and it ignores order, so blue and red match red and blue.
    const struct {
        GmDyeMix mix;
        uint32_t want;
    } cases[] = {
        {{0, 0, 0, {RED, 0, 0, 0}}, 56451},                            // no item
        {{ARMOUR, 0, 0, {0, 0, 0, 0}}, 56450},                         // no dye
        {{ARMOUR, 0, 0, {RED, BLUE << 4 | GREEN, 0, 0}}, 56400},       // single beside several
        {{ARMOUR, 0, 0, {RED, RED, 0, 0}}, 56453},                     // one colour twice
        {{ARMOUR, 0, 0, {RED, 0, RED, RED}}, 56453},
        {{ARMOUR, 0, 0, {RED, BLUE, 0, 0}}, 0},                        // two colours
        {{ARMOUR, 0, 0, {RED, 0, 0, 0}}, 0},                           // one dye
        {{ARMOUR, dyed, RED << 4 | BLUE, {BLUE, RED, 0, 0}}, 56452},   // the colours it has, in any order
        {{ARMOUR, 0, RED << 4 | BLUE, {BLUE, RED, 0, 0}}, 0},          // not dyed: its colour is no mix
        {{ARMOUR, dyed, RED, {BLUE, 0, 0, 0}}, 0},
        {{0, 0, 0, {0, 0, 0, 0}}, 56451},                              // the first that holds
    };
    for (const auto& c : cases)
        EXPECT_EQ(GmDyeWarning(c.mix), c.want);
}

TEST(GmDyeRules, EachEquipmentSlotHasItsPose) {
    // The pose is not simply the slot plus 7: slot 7 shares pose 9 with slot 2, and slot 8 shares
    // pose 11 with slot 4. A number past the last slot gives no pose.
    const uint32_t want[ITEM_EQUIP_SLOTS] = {7, 8, 9, 10, 11, 12, 13, 9, 11};
    for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot)
        EXPECT_EQ(GmDyeViewOfSlot(slot), want[slot]);
    EXPECT_EQ(GmDyeViewOfSlot(9), GM_DOLL_POSE_NONE);
}

class GmDyeTest : public GmStyleTest {
protected:
    void SetUp() override {
        // The base SetUp empties L(), so it has to run before the items are added.
        GmStyleTest::SetUp();
        L().items[DYE_RED] = {0, DYE_ITEM_TYPE, RED, 9, 1, true};
        L().items[DYE_BLUE] = {0, DYE_ITEM_TYPE, BLUE, 9, 3, true};
        L().items[DYE_RED2] = {0, DYE_ITEM_TYPE, RED, 9, 2, true};
        L().items[DYE_MIXED] = {0, DYE_ITEM_TYPE, GREEN << 4 | BLUE, 9, 1, true};
        L().items[DYE_SINGLE] = {0, DYE_ITEM_TYPE, GREEN, 9, 1, true};
        // The armour goes in equipment slot 2, where the character already wears item 700. The
        // preview has to put it in place of that item while 701 in slot 3 stays on.
        L().items[ARMOUR] = {0, 20, 0, 2, 1, true};
        L().items[FOREIGN] = {0, 20, 0, 2, 1, false};
        // Flag 0x200 is the only difference from the armour, so a refusal of this item comes from
        // the flag.
        L().items[UNDYABLE] = {0x200, 20, 0, 2, 1, true};
        L().equipped = {{2, 700}, {3, 701}};
    }
    FrameId Window(uint32_t firstDye, uint32_t item) {
        // The window gets a pointer to this array, which has to stay alive while the frame is
        // created. A 0 in either place opens the window without that dye or item.
        const uint32_t args[2] = {firstDye, item};
        const FrameId frame = FrameCreate(m_parent, 0, 0, GmDyeProc, reinterpret_cast<uintptr_t>(args), u"Dye");
        FrameSetRect(frame, {100, 50}, {400, 560});
        Step();
        return frame;
    }
    // A drop on a slot or the preview, handed over as their procedures do.
    static void Drop(FrameId target, uint32_t item, uint32_t kind = 5) {
        FrameMsgDrag drag{};
        drag.kind = kind;
        // The drag carries a pointer to the item id. It points at this function's own parameter,
        // so it is valid just for the length of the call.
        drag.data = &item;
        if (FrameHasClass(target, GmDyePreviewProc))
            GmDyePreviewDrop(target, drag);
        else
            GmDyeSlotDrop(target, drag);
    }
    static uint32_t SlotDye(FrameId window, uint32_t i) {
        // Starting at 0 makes a slot that gives no answer read as empty.
        uint32_t dye = 0;
        FrameSendMsg(FrameGetChild(window, DYE_CHILD_SLOT1 + int32_t(i)), DYE_SLOT_MSG_GET, nullptr, &dye);
        return dye;
    }
    static std::u16string Warning(FrameId window) {
        TArray<char16_t> coded;
        // The warning is a plain text control and so has its own call, unlike the markup texts
        // that Ml reads.
        CtlTextGetCodedText(FrameGetChild(window, DYE_CHILD_WARNING), &coded);
        return std::u16string(coded.Ptr() ? coded.Ptr() : u"");
    }
    uint32_t PreviewColour(FrameId window) { return m_colours[FrameGetChild(window, DYE_CHILD_PREVIEW)]; }
};

TEST_F(GmDyeTest, ThePreviewWearsTheItemInTheMixedColour) {
    const FrameId window = Window(DYE_RED, ARMOUR);
    const FrameId preview = FrameGetChild(window, DYE_CHILD_PREVIEW);
    EXPECT_EQ(SlotDye(window, 0), DYE_RED);
    // Text 1 is what the label holds when GmDyeWarning returns 0; several tests below use it as
    // the sign that nothing stands in the way.
    EXPECT_EQ(Warning(window), Id(1));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(window, DYE_CHILD_APPLY)));
    EXPECT_EQ(m_words[preview], BaseWord());
    // The item in its slot with the mix; the other slots as worn.
    EXPECT_EQ(m_dressed[preview][2], (std::pair<uint32_t, uint32_t>{ARMOUR, RED}));
    EXPECT_EQ(m_dressed[preview][3], (std::pair<uint32_t, uint32_t>{701, 0}));
    EXPECT_EQ(PreviewColour(window), GmDyeMixedColor(RED));
    Drop(FrameGetChild(window, DYE_CHILD_SLOT1 + 1), DYE_BLUE);
    // No step is taken after the drop, so the new mix must reach the doll within the same call.
    // Red in slot 1 and blue in slot 2 make the code 0x12.
    EXPECT_EQ(m_dressed[preview][2], (std::pair<uint32_t, uint32_t>{ARMOUR, RED << 4 | BLUE}));
    EXPECT_EQ(PreviewColour(window), GmDyeMixedColor(RED << 4 | BLUE));
}

TEST_F(GmDyeTest, ASingleDyeCannotFillTwoSlots) {
    const FrameId window = Window(DYE_RED, ARMOUR);
    // The same dye is already in the first slot and its stack holds one, so the drop moves it: the
    // first slot is emptied in favour of the newest place.
    Drop(FrameGetChild(window, DYE_CHILD_SLOT1 + 2), DYE_RED);   // a stack of one
    EXPECT_EQ(SlotDye(window, 0), 0u);
    EXPECT_EQ(SlotDye(window, 2), DYE_RED);
    Drop(FrameGetChild(window, DYE_CHILD_SLOT1 + 0), DYE_RED2);   // a stack of two
    Drop(FrameGetChild(window, DYE_CHILD_SLOT1 + 1), DYE_RED2);
    EXPECT_EQ(SlotDye(window, 0), DYE_RED2);
    EXPECT_EQ(SlotDye(window, 1), DYE_RED2);
    // The first two slots both use this stack of two. A third use leaves the first slot as it is
    // and empties the second, so the dye is still named no more often than the stack allows.
    Drop(FrameGetChild(window, DYE_CHILD_SLOT1 + 3), DYE_RED2);   // the third use: the first slot gives it up
    EXPECT_EQ(SlotDye(window, 0), DYE_RED2);
    EXPECT_EQ(SlotDye(window, 1), 0u);
    EXPECT_EQ(SlotDye(window, 3), DYE_RED2);
    // Not a dye: the slot refuses it.
    Drop(FrameGetChild(window, DYE_CHILD_SLOT1 + 1), ARMOUR);
    EXPECT_EQ(SlotDye(window, 1), 0u);
}

TEST_F(GmDyeTest, ADyeThatLeavesTheInventoryEmptiesItsSlot) {
    const FrameId window = Window(DYE_RED, ARMOUR);
    Drop(FrameGetChild(window, DYE_CHILD_SLOT1 + 1), DYE_BLUE);
    // The second word of the message is the id of the removed item. The entry in L().items is left
    // as it was, so the slot can only be emptied by the broadcast, not by asking for the quantity
    // again.
    const uint32_t removed[4] = {1, DYE_BLUE, 0, 0};
    FrameBroadcastMsg(UI_MSG_ITEM_REMOVED, const_cast<uint32_t*>(removed), nullptr);
    Step();
    EXPECT_EQ(SlotDye(window, 1), 0u);
    EXPECT_EQ(m_dressed[FrameGetChild(window, DYE_CHILD_PREVIEW)][2], (std::pair<uint32_t, uint32_t>{ARMOUR, RED}));
    CtlBtnClick(FrameGetChild(window, DYE_CHILD_APPLY));
    Step();
    // The request names only the dye still there.
    EXPECT_EQ(L().sent, (std::vector<std::string>{"dye 600 501", "sound " + std::to_string(DYE_APPLY_SOUND)}));
    EXPECT_FALSE(FrameIsValid(window));
}

TEST_F(GmDyeTest, TheItemLeavingClearsThePreviewAndWarns) {
    const FrameId window = Window(DYE_RED, ARMOUR);
    // The broadcast is the same as for a dye, but here the preview must recognise its own item and
    // tell the window, which then shows the missing-item warning and disables Apply.
    const uint32_t removed[4] = {1, ARMOUR, 0, 0};
    FrameBroadcastMsg(UI_MSG_ITEM_REMOVED, const_cast<uint32_t*>(removed), nullptr);
    Step();
    EXPECT_EQ(Warning(window), Id(56451));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(window, DYE_CHILD_APPLY)));
    CtlBtnClick(FrameGetChild(window, DYE_CHILD_APPLY));
    EXPECT_TRUE(L().sent.empty());
}

TEST_F(GmDyeTest, ThePreviewTakesOnlyItemsTheCharacterMayDye) {
    const FrameId window = Window(DYE_RED, 0);
    EXPECT_EQ(Warning(window), Id(56451));
    const FrameId preview = FrameGetChild(window, DYE_CHILD_PREVIEW);
    // Each id fails for its own reason: not owned, flagged as not dyeable, a dye itself, and
    // unknown to the world. The warning staying the same shows that none was taken.
    for (uint32_t refused : {FOREIGN, UNDYABLE, DYE_BLUE, 999u})
        Drop(preview, refused);
    EXPECT_EQ(Warning(window), Id(56451));
    Drop(preview, ARMOUR);
    EXPECT_EQ(Warning(window), Id(1));
    // The first slot holds plain red, and this dye carries two colours. Such a pair is refused in
    // the window, though the drop itself is accepted.
    Drop(FrameGetChild(window, DYE_CHILD_SLOT1 + 1), DYE_MIXED);
    EXPECT_EQ(Warning(window), Id(56400));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(window, DYE_CHILD_APPLY)));
}

TEST_F(GmDyeTest, ApplyGoesOnce) {
    const FrameId window = Window(DYE_RED, ARMOUR);
    Drop(FrameGetChild(window, DYE_CHILD_SLOT1 + 3), DYE_BLUE);
    Notify(FrameGetChild(window, DYE_CHILD_APPLY), CTL_BTN_NOTIFY_CLICKED);
    // Only slots 1 and 4 are filled, and the request lists their dyes side by side in slot order
    // with the gap left out. The window is gone straight after the notification, without a step,
    // so a second press finds nothing to act on.
    EXPECT_EQ(L().sent, (std::vector<std::string>{"dye 600 501 502", "sound " + std::to_string(DYE_APPLY_SOUND)}));
    EXPECT_FALSE(FrameIsValid(window));
}

}  // namespace
}  // namespace gmheroestest
