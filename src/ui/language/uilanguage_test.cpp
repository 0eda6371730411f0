// The UI's languages on scripted inputs: the permission test as a table of
// language x use x UI state x install territory x home region x game master,
// the default language, start-up, the language key and where a choice goes.
#include "ui/language/uilanguage.h"

#include "client/pref/pref.h"
#include "client/pref/prconst.h"
#include "client/pref/pref_testing.h"
#include "engine/frame/frame_testing.h"
#include "engine/text/text.h"
#include "testing/zv_test.h"
#include "ui/uimsg.h"

#include <functional>
#include <string>
#include <vector>

namespace {

struct World {
    uint32_t state = UI_STATE_PREGAME;
    uint32_t territory = 0;
    uint32_t region = 0;
    bool gm = false;
    uint32_t user = 0;
};
World s_world;
std::vector<std::string> s_calls;

void Call(const char* what, uint32_t a, int32_t b = -1) {
    s_calls.push_back(std::string(what) + " " + std::to_string(a) + (b >= 0 ? " " + std::to_string(b) : ""));
}

const UiLanguageServices s_fakeServices{
    [] { return s_world.state; },
    [] { return s_world.territory; },
    [] { return s_world.region; },
    [] { return s_world.gm; },
    [] { return s_world.user; },
    [](uint32_t l) { Call("text", l); },
    [](uint32_t l, uint32_t f) { Call("frame", l, int32_t(f)); },
    [](uint32_t l) { Call("login", l); },
    [](uint32_t l) { Call("url", l); },
    [](uint32_t l) { Call("mission-text", l); },
    [](uint32_t l) { Call("mission-audio", l); },
};

class UiLanguageTest : public frametest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        PrefTestingReset();
        PrefLoad();
        s_world = World{};
        s_calls.clear();
        UiLanguageReset();
        UiLanguageSetServices(&s_fakeServices);
    }
    void TearDown() override {
        UiLanguageSetServices(nullptr);
        UiLanguageReset();
        FrameTest::TearDown();
    }
    // Preferences are written in the game context.
    void InGame(const std::function<void()>& body) {
        InTurn(body);
        Step();
    }
};

struct AllowCase {
    uint32_t language, use, state, territory, region;
    bool gm;
    bool allowed;
    uint32_t reason;
};

TEST_F(UiLanguageTest, WhichLanguagesMayBeChosen) {
    constexpr uint32_t T = UI_LANGUAGE_TEXT, A = UI_LANGUAGE_AUDIO;
    constexpr uint32_t LOGIN = UI_STATE_PREGAME_LOGIN, NONE = UI_STATE_NONE, STORE = UI_STATE_STORE,
                       GAME = UI_STATE_GAME;
    const std::vector<AllowCase> cases = {
        // Offered by the use at all.
        {7, T, LOGIN, 0, 0, false, false, 2},
        {7, T, GAME, 0, 5, true, false, 2},
        {18, T, GAME, 0, 0, false, false, 2},
        {8, A, GAME, 0, 0, false, false, 2},
        {3, 2, GAME, 0, 0, false, false, 2},
        // Login screen and no state: the install's territory decides.
        {3, T, LOGIN, 0, 0, false, true, 0},
        {17, T, NONE, 2, 0, false, true, 0},
        {7, A, LOGIN, 0, 0, false, true, 0},
        {3, T, LOGIN, 5, 0, false, false, 0},
        {0, T, NONE, 6, 0, false, false, 0},
        {7, A, LOGIN, 5, 0, false, true, 0},
        {0, A, LOGIN, 6, 0, false, true, 0},
        {3, A, LOGIN, 6, 0, false, false, 0},
        // Game masters after that.
        {7, A, GAME, 0, 0, true, true, 0},
        {11, T, STORE, 0, 5, true, true, 0},
        // The store.
        {11, T, STORE, 0, 0, false, false, 3},
        {17, T, STORE, 0, 0, false, false, 3},
        {6, T, STORE, 0, 0, false, false, 3},
        {10, T, STORE, 0, 0, false, true, 0},
        {11, T, GAME, 0, 0, false, true, 0},
        // Home regions 5 and 6.
        {7, A, GAME, 0, 5, false, true, 0},
        {0, A, GAME, 0, 6, false, true, 0},
        {0, T, GAME, 0, 6, false, false, 4},
        {3, A, GAME, 0, 5, false, false, 4},
        // Elsewhere language 7 is the one refused.
        {7, A, GAME, 0, 0, false, false, 1},
        {7, A, UI_STATE_PREGAME_CHAR_SELECT, 5, 1, false, false, 1},
        {5, A, GAME, 0, 1, false, true, 0},
    };
    for (const AllowCase& c : cases) {
        s_world = World{c.state, c.territory, c.region, c.gm, 0};
        uint32_t reason = 99;
        EXPECT_EQ(UiLanguageIsAllowed(c.language, c.use, &reason), c.allowed)
            << "language " << c.language << " use " << c.use << " state " << c.state << " territory " << c.territory
            << " region " << c.region << " gm " << c.gm;
        EXPECT_EQ(reason, c.reason) << "language " << c.language << " use " << c.use << " state " << c.state;
        EXPECT_EQ(UiLanguageIsAllowed(c.language, c.use, nullptr), c.allowed);
    }
    EXPECT_TRUE(UiLanguageIsRestricted(7));
    EXPECT_FALSE(UiLanguageIsRestricted(6));
}

TEST_F(UiLanguageTest, TheDefaultLanguage) {
    struct Case {
        uint32_t user, state, territory, region;
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {3, UI_STATE_GAME, 0, 0, 3},            // the user's language when allowed
        {8, UI_STATE_PREGAME_LOGIN, 0, 0, 8},
        {6, UI_STATE_STORE, 0, 0, 0},           // refused in the store: the first allowed
        {3, UI_STATE_GAME, 0, 5, 3},            // nothing allowed: the user's language
        {3, UI_STATE_PREGAME_LOGIN, 6, 0, 3},
    };
    for (const Case& c : cases) {
        s_world = World{c.state, c.territory, c.region, false, c.user};
        EXPECT_EQ(UiLanguageGetDefault(), c.expected) << c.user << " " << c.state;
    }
}

TEST_F(UiLanguageTest, ChoosingAPrimaryLanguageReachesEverySystem) {
    InGame([&] {
        uint32_t reason = 9;
        EXPECT_TRUE(UiLanguageSet(3, UI_LANGUAGE_TEXT, &reason));
        EXPECT_EQ(s_calls, (std::vector<std::string>{"text 3", "login 3", "url 3", "mission-text 3", "frame 3 0"}));
        EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), 3u);
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 3u);
        s_calls.clear();
        EXPECT_TRUE(UiLanguageSet(3, UI_LANGUAGE_TEXT, nullptr));
        EXPECT_TRUE(s_calls.empty()) << "unchanged: nothing";

        EXPECT_TRUE(UiLanguageSet(5, UI_LANGUAGE_AUDIO, nullptr));
        EXPECT_EQ(s_calls, (std::vector<std::string>{"mission-audio 5"}));
        EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO), 5u);

        s_calls.clear();
        EXPECT_FALSE(UiLanguageSet(7, UI_LANGUAGE_TEXT, &reason));
        EXPECT_EQ(reason, 2u);
        EXPECT_TRUE(s_calls.empty());

        EXPECT_ASSERT(UiLanguageSetPrimary(18, UI_LANGUAGE_TEXT), "ValidateLanguage(language)");
        EXPECT_ASSERT(UiLanguageGet(2), "(unsigned)use < LANGUAGE_USES");
        EXPECT_ASSERT(UiLanguageGetEffective(2), "(unsigned)use < LANGUAGE_USES");
    });
}

TEST_F(UiLanguageTest, TheLanguageKeySwitchesWhileHeld) {
    InGame([&] {
        s_world.user = 2;
        // From language 0 the key shows the default language.
        UiLanguageHoldKeyDown();
        EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_TEXT), 2u);
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 0u);
        EXPECT_EQ(s_calls, (std::vector<std::string>{"text 2", "frame 2 2"}));
        s_calls.clear();
        UiLanguageHoldKeyUp();
        EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_TEXT), 0u);
        EXPECT_EQ(s_calls, (std::vector<std::string>{"text 0", "frame 0 2"}));

        // From any other language it shows language 0 (frame flag 3).
        UiLanguageSetPrimary(4, UI_LANGUAGE_TEXT);
        s_calls.clear();
        UiLanguageHoldKeyDown();
        EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_TEXT), 0u);
        EXPECT_EQ(s_calls, (std::vector<std::string>{"text 0", "frame 0 3"}));
        UiLanguageHoldKeyUp();
        EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_TEXT), 4u);

        // With the default equal to the language shown nothing happens.
        UiLanguageSetPrimary(0, UI_LANGUAGE_TEXT);
        s_world.user = 0;
        s_calls.clear();
        UiLanguageHoldKeyDown();
        UiLanguageHoldKeyUp();
        EXPECT_TRUE(s_calls.empty());
    });
}

TEST_F(UiLanguageTest, TheStoresAlternateLanguage) {
    InGame([&] {
        UiLanguageSetPrimary(9, UI_LANGUAGE_TEXT);
        s_world.user = 3;
        s_calls.clear();
        UiLanguageSetAlternateDefault();
        EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_TEXT), 3u);
        EXPECT_EQ(s_calls, (std::vector<std::string>{"text 3", "frame 3 2"}));
        // Choosing a primary clears the alternate.
        UiLanguageSetPrimary(4, UI_LANGUAGE_TEXT);
        EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_TEXT), 4u);
        // The target is the primary argument unless that is what shows.
        UiLanguageSetAlternate(4, 2, UI_LANGUAGE_TEXT);
        EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_TEXT), 2u);
        UiLanguageSetAlternate(7, 7, UI_LANGUAGE_TEXT);
        EXPECT_EQ(UiLanguageGetEffective(UI_LANGUAGE_TEXT), 2u) << "refused: unchanged";
        EXPECT_ASSERT(UiLanguageSetAlternate(18, 0, UI_LANGUAGE_TEXT), "ValidateLanguage(primaryLanguage)");
        EXPECT_ASSERT(UiLanguageSetAlternate(0, 18, UI_LANGUAGE_TEXT), "ValidateLanguage(alternateLanguage)");
    });
}

TEST_F(UiLanguageTest, StartUpAndTheDefaultAfterALogin) {
    InGame([&] {
        // At the login screen of an install in territory 5 no text language
        // passes: the primary stays 0.
        s_world = World{UI_STATE_PREGAME_LOGIN, 5, 0, false, 3};
        PrefSetValue(PREF_VALUE_LANGUAGE, 3);
        UiLanguageStartup();
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 0u);
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_AUDIO), 0u);

        // Elsewhere the stored languages; a stored 7 for text falls to 0, a
        // stored value past the table too.
        UiLanguageReset();
        s_world = World{UI_STATE_PREGAME_LOGIN, 0, 0, false, 3};
        PrefSetValue(PREF_VALUE_LANGUAGE, 8);
        PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, 2);
        PrefSetFlag(19, 0);
        UiLanguageStartup();
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 8u);
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_AUDIO), 2u);
        // The audio matching the text: from "Language", 8 has no voices.
        UiLanguageReset();
        PrefSetValue(PREF_VALUE_LANGUAGE, 3);
        PrefSetFlag(19, 1);
        UiLanguageStartup();
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_AUDIO), 3u);
        UiLanguageReset();
        PrefSetValue(PREF_VALUE_LANGUAGE, 8);
        UiLanguageStartup();
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 8u);
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_AUDIO), 0u);

        // After a login the default is the user's language, and the audio
        // follows the text language where it has voices.
        s_world = World{UI_STATE_PREGAME_CHAR_SELECT, 0, 1, false, 4};
        UiLanguageApplyDefault();
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 4u);
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_AUDIO), 4u);
        EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE), 4u);
        EXPECT_EQ(PrefGetValue(PREF_VALUE_LANGUAGE_AUDIO), 4u);
        s_world.user = 9;
        UiLanguageApplyDefault();
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 9u);
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_AUDIO), LangValidate(9)) << "9 has no voices";
    });
}

}  // namespace
