// The fixture of the game view's input tests: the view over the scripted
// world with the player's character (agent 1, player 1) on a game map, the
// character client's messages recorded among the requests as "send" with
// their words, and the default key map.
#pragma once

#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"
#include "engine/text/text_testing.h"
#include "game/char/charcli.h"
#include "game/char/character.h"
#include "game/const/key.h"
#include "game/mission/missioncli.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmcamworld_testing.h"
#include "ui/game/gmview.h"
#include "ui/game/gmview_internal.h"
#include "ui/game/gmviewinput_internal.h"
#include "ui/game/uigame_testing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace gminputtest {

constexpr uint32_t ME = 1;
constexpr uint32_t MY_PLAYER = 1;

// The place the view is told it is in. It is reached through a function so that the captureless
// query in SetUp can read it, and tests may change it at any moment without installing a new
// query.
inline GmViewPlace& InputTestPlace() {
    static GmViewPlace s_place;
    return s_place;
}

class GmInputTest : public uigametest::UiGameTest {
protected:
    // Builds the world from the bottom up: parameters and preferences, texts, camera, then the
    // place query and the character client's services. No view is made here, because tests set the
    // place and start flags first and then call MakeView.
    void SetUp() override {
        UiGameTest::SetUp();
        ParamTestingParse(u"zv -prefresetlocal");
        PrefTestingReset();
        PrefLoad();
        // Prompts and menus decode their texts.
        m_strings = std::make_unique<CTextSourceFake>();
        GmCamStartup();
        m_camWorld = std::make_unique<gmcamtest::CTestWorld>();
        InputTestPlace() = GmViewPlace{};
        InputTestPlace().gameMap = true;
        GmViewSetPlaceQuery([] { return InputTestPlace(); });
        CharCliSetSender(RecordSend);
        CharCliSetServices(&s_services);
        // The key map is shared by the whole process, so the present one is saved before the
        // default goes in and TearDown puts it back.
        FrameGetKeyRemap(CONST_KEYS, m_savedRemap);
        FrameSetKeyRemap(CONST_KEYS, ConstKeyGetDefaultMap());
        SetPlayer(ME, MY_PLAYER);
    }
    // The view goes first, while the senders, queries and camera its destruction may use still
    // exist. The rest is then taken down, and the preferences and parameters are reset last.
    void TearDown() override {
        if (m_view)
            FrameDestroy(m_view);
        FrameSetKeyRemap(CONST_KEYS, m_savedRemap);
        CharCliSetSender(nullptr);
        CharCliSetServices(nullptr);
        GmViewSetPlaceQuery(nullptr);
        GmViewClearProcs();
        m_camWorld.reset();
        GmCamShutdown();
        m_strings.reset();
        UiGameTest::TearDown();
        PrefTestingReset();
        ParamTestingReset();
    }

    // Where the player is, for the mission client and the view alike.
    void Place(uint32_t mapKind, uint32_t playerFlags = PLAYER_FLAG_CONNECTED) {
        // Keeps the two sources of the place in step. Each kind other than the game map counts as
        // an outpost for the view, and the observer bit is taken from the same player flags.
        MissionCliTestPlace place;
        place.mapKind = mapKind;
        place.playerFlags = playerFlags;
        SetPlace(place);
        InputTestPlace().gameMap = mapKind == MISSION_MAP_GAME;
        InputTestPlace().outpost = mapKind != MISSION_MAP_GAME;
        InputTestPlace().observer = playerFlags & PLAYER_FLAG_OBSERVER;
    }
    // Creation makes requests of its own, such as setting the name-plate mask. They are cleared,
    // so a test sees just what its input caused.
    FrameId MakeView(uint32_t startFlags = 0) {
        m_view = FrameCreate(0, 128, 6, GmViewProc, startFlags, u"GameView");
        Requests().clear();
        return m_view;
    }
    // The view's handlers as its procedure calls them (the frame system
    // delivers these messages only from real input).
    void KeyDown(uint32_t key, uint32_t modifiers = 0) { GmViewKeyDown(m_view, key, modifiers); }
    void KeyUp(uint32_t key, uint32_t = 0) { GmViewKeyUp(m_view, key); }
    // Calls the handler that fits the message id; an id that is not down, up or delta goes to the
    // wheel handler. The held mask is passed apart from the button, so a test can claim that
    // others are down too.
    void Mouse(uint32_t msgId, uint32_t button, uint32_t held, float x = 0.1f, float y = 0.2f, uint32_t doubleClick = 0,
               uint32_t modifiers = 0) {
        FrameMsgMouse mouse{button, doubleClick, x, y, 1, held, modifiers};
        if (msgId == FRAME_MSG_MOUSE_DOWN)
            GmViewMouseDown(m_view, mouse);
        else if (msgId == FRAME_MSG_MOUSE_UP)
            GmViewMouseUp(m_view, mouse);
        else if (msgId == FRAME_MSG_MOUSE_DELTA)
            GmViewMouseDelta(mouse);
        else
            GmViewMouseWheel(mouse);
    }
    void DragOver(FrameMsgDrag* drag) { GmViewDropQuery(m_view, *drag); }
    void Drop(FrameMsgDrag* drag) { GmViewDrop(m_view, *drag); }
    // Presses the left button without releasing it; the selection is already made on the press.
    void Click(uint32_t doubleClick = 0) {
        Mouse(FRAME_MSG_MOUSE_DOWN, FRAME_MOUSE_BUTTON_LEFT, FRAME_MOUSE_MASK_LEFT, 0.1f, 0.2f, doubleClick);
    }
    FrameId Dialog(uint32_t dialog) const { return FrameGetChild(m_view, GM_VIEW_DIALOG_CODE_FIRST + int32_t(dialog)); }
    // The character messages sent since the last clear.
    std::vector<std::vector<uint32_t>> Sent() {
        // Picks the character messages out of the mixed record of requests, in sending order. The
        // first word of each is the message number, as in {63, agent, 0}.
        std::vector<std::vector<uint32_t>> out;
        for (const AvFakeCall& call : Requests())
            if (call.name == "send")
                out.push_back(call.args);
        return out;
    }
    void AddAgent(uint32_t agent, uint32_t type, uint32_t allegiance = 1, uint32_t charFlags = 0, uint32_t player = 0) {
        AvFakeAgent fake{agent};
        fake.type = type;
        fake.allegiance = allegiance;
        fake.charFlags = charFlags;
        fake.playerId = player;
        AvFakeAddAgent(fake);
    }

    // Stores the record word by word, so a message of 12 bytes becomes three numbers that a test
    // can compare directly.
    static void RecordSend(uint32_t bytes, const void* record) {
        std::vector<uint32_t> words(bytes / 4);
        std::memcpy(words.data(), record, words.size() * 4);
        AvFakeCalls().push_back({"send", words});
    }
    // Static, because the character client is given its address and not the fixture's lifetime.
    static inline const CharCliServices s_services = {
        .getPlayerId = [] { return MissionCliGetPlayerId(); },
        .getMap = [] { return MissionCliGetMap(); },
    };

    std::unique_ptr<gmcamtest::CTestWorld> m_camWorld;
    std::unique_ptr<CTextSourceFake> m_strings;
    // Zero while no view exists. A test that destroys the view itself must clear this or make
    // another view, or TearDown would destroy it a second time.
    FrameId m_view = 0;
    uint32_t m_savedRemap[CONST_KEYS] = {};
};

using Sends = std::vector<std::vector<uint32_t>>;

}  // namespace gminputtest
