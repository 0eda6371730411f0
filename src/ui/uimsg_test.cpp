// The UI message catalogue: one id per message, records that keep their
// pointers whole on this machine.
#include "ui/uimsg.h"

#include "testing/zv_test.h"

#include <cstddef>
#include <set>

namespace {

// Words that hold a pointer are pointer-sized; the others stay 32-bit.
static_assert(offsetof(UiMsgNoticeText, codedText) == 8 && sizeof(UiMsgNoticeText) == 16);
// These checks run at compile time, so a changed layout stops the build. They count on 8-byte
// pointers: with 4-byte ones UiMsgNoticeText above would take 12 bytes, not 16.
static_assert(offsetof(UiMsgChatMessage, codedText) == 8);
// From 8 to 16 there is room for one whole 64-bit pointer, and flags starts only after it; the 16
// bytes from windowPrefs on complete the 40.
static_assert(offsetof(UiMsgCustomizeQuery, childCodes) == 8 && offsetof(UiMsgCustomizeQuery, flags) == 16 &&
              offsetof(UiMsgCustomizeQuery, windowPrefs) == 24 && sizeof(UiMsgCustomizeQuery) == 40);
// UiMsgGameSelect is two 32-bit words with no pointer, so it stays at 8 bytes whatever the pointer
// size.
static_assert(sizeof(UiMsgAgentSelection) == 24 && sizeof(UiMsgGameSelect) == 8);
static_assert(sizeof(UiMsgTradeOpened) == 8);
static_assert(sizeof(PrefMsgWindow) == 16);
static_assert(offsetof(UiMsgCameraQuery, fov) == 8 && offsetof(UiMsgCameraQuery, lookAt) == 16);
static_assert(offsetof(UiMsgCinematicTitle, codedSubText) == 8 && offsetof(UiMsgCinematicTitle, milliseconds) == 16);
// Alignment matters here as well as size: a pointer that follows a single 32-bit word still starts
// at 8, after 4 bytes of padding.
static_assert(offsetof(UiMsgPartyText, codedText) == 8);
static_assert(offsetof(UiMsgShowMessage, text2) == 8 && offsetof(UiMsgShowMessage, zero) == 16);
// Both records must keep their second part at 8, so a member added in front of it is caught here.
static_assert(offsetof(UiMsgMissionScoreSet, values) == 8 && offsetof(UiMsgMissionContentReady, fileIds) == 8);

// Collects ids from several modules' headers in one place, because the compiler accepts two
// constants of equal value without complaint. An id takes part only once it is listed, so a new
// message needs its line here too.
TEST(UiMsg, EachIdIsOneMessageInTheUiRange) {
    // A plain array keeps a repeated value, which the loop below can then report; a set filled
    // directly would swallow it.
    const uint32_t ids[] = {
        UI_MSG_AGENT_VIEW_CREATED, UI_MSG_AGENT_VIEW_DESTROYED, UI_MSG_AGENT_CONDITION_CHANGED,
        UI_MSG_AGENT_SELECTION_CHANGED, UI_MSG_CONTROLLED_AGENT_SET, UI_MSG_AGENT_INIT_REPORTING,
        UI_MSG_CHAT_MESSAGE, UI_MSG_GADGET_TEXT, UI_MSG_NOTICE_TEXT, UI_MSG_AGENT_ACTION, UI_MSG_PLAYER_ACTION,
        UI_MSG_PREF_ENUM_CHANGED, UI_MSG_PREF_FLAG_CHANGED, UI_MSG_PREF_VALUE_CHANGED, UI_MSG_PREF_WINDOW_CHANGED,
        UI_MSG_TRADE_CANCELLED, UI_MSG_TRADE_FLAGS_CHANGED, UI_MSG_TRADE_COMPLETED, UI_MSG_TRADE_OPENED,
        UI_MSG_TRADE_ITEM_ADDED, UI_MSG_TRADE_ITEM_REMOVED, UI_MSG_TRADE_PARTNER_NOTICE,
        UI_MSG_TRADE_PARTNER_OFFER_RESET, UI_MSG_TRADE_STATUS_3, UI_MSG_TRADE_OFFER_COUNT, UI_MSG_TRADE_REQUEST_REJECTED,
        UI_MSG_TRADE_REQUEST_ACCEPTED,
        UI_MSG_CUSTOMIZE_QUERY, UI_MSG_GET_STATE, UI_MSG_CUSTOMIZE_END, UI_MSG_CUSTOMIZE_MODE, UI_MSG_OPEN_URL,
        UI_MSG_URL_DECLINED,
        UI_MSG_URL_OPENED, UI_MSG_CHAR_LISTS_CLEARED, UI_MSG_GAME_ENTER, UI_MSG_CINEMATIC_START,
        UI_MSG_CINEMATIC_SKIP_VOTES, UI_MSG_CINEMATIC_TEXT, UI_MSG_CINEMATIC_TITLE, UI_MSG_CINEMATIC_BARS,
        UI_MSG_CINEMATIC_END, UI_MSG_CINEMATIC_NO_SKIP, UI_MSG_CINEMATIC_FADE_IN, UI_MSG_CINEMATIC_FADE,
        UI_MSG_CAMERA_QUERY, UI_MSG_CAMERA_SHAKE, UI_MSG_CAMERA_SHAKE_WAVE,
        UI_MSG_PARTY_PLAYER_FLAGS, UI_MSG_BUNDLE_PICKED_UP, UI_MSG_BUNDLE_DROPPED, UI_MSG_AGENT_CHAT_MESSAGE,
        UI_MSG_BLURB_ADD, UI_MSG_BLURB_CLEAR, UI_MSG_ANIM_MONITOR_UPDATE, UI_MSG_ANIM_MONITOR_REMOVE,
        UI_MSG_GAME_LINK_CLOSE, UI_MSG_MISSION_CREATION_READY, UI_MSG_SHELL_RESET, UI_MSG_MISSION_NOTICE,
        UI_MSG_MISSION_CONTENT_READY, UI_MSG_PARTY_TEXT, UI_MSG_RATING_TIMER_START, UI_MSG_RATING_TIMER_STOP,
        UI_MSG_CHAR_CREATE_IS_CANCELED, UI_MSG_CHAR_CREATE_IS_BUSY, UI_MSG_QUIT_DIALOG_OPEN, UI_MSG_OPTIONS_TOGGLE,
        UI_MSG_PLAY_REQUEST_ENDED, UI_MSG_SHOW_STORE_NOTICE, UI_MSG_SHOW_STORE_NOTICE_GET, UI_MSG_PLAY_START_CHARACTER,
        UI_MSG_PLAY_TRAVEL_HALL, UI_MSG_PLAY_TRAVEL_PLACE, UI_MSG_PLAY_TRAVEL_OWN, UI_MSG_PLAY_TRAVEL_DEFAULT,
        UI_MSG_PLAY_TRAVEL_DISTRICT, UI_MSG_MISSION_SUMMARY_REQUEST,
        // The mission client's (game/mission/missionui.h).
        UI_MSG_MISSION_LOAD_MAP, UI_MSG_MISSION_DISCONNECTED, UI_MSG_MISSION_CONNECTING, UI_MSG_MISSION_CONNECT_RESULT,
        UI_MSG_SHOW_MESSAGE, UI_MSG_MISSION_ACCESS_CHANGED, UI_MSG_MISSION_PLAYER_FLAGS, UI_MSG_MISSION_FEATS_READY,
        UI_MSG_MISSION_COUNTDOWN_CLEAR, UI_MSG_MISSION_COUNTDOWN_START, UI_MSG_MISSION_CHAR_CREATED,
        UI_MSG_MISSION_CHAR_CREATE_FAILED, UI_MSG_MISSION_VALUE_401, UI_MSG_MISSION_MODE, UI_MSG_MISSION_TEXT,
        UI_MSG_MISSION_PROGRESS_ADDED, UI_MSG_MISSION_PROGRESS_REMOVED, UI_MSG_MISSION_PROGRESS_CHANGED,
        UI_MSG_MISSION_SCORE_SET, UI_MSG_MISSION_SCORE_REMOVED, UI_MSG_MISSION_REGION_CHANGED,
        UI_MSG_MISSION_OBSERVE_LIST, UI_MSG_TOURNAMENTS_CHANGED, UI_MSG_TOURNAMENT_NOTICE, UI_MSG_TOURNAMENTS_SHOWN,
        UI_MSG_TOURNAMENT_ROUND,
        // The agent views' item pick-up and the account client's (game/account/accountcli.h).
        UI_MSG_ITEM_PICKED_UP, UI_MSG_ACCOUNT_FEATURE, UI_MSG_ACCOUNT_HERO_LOCKED, UI_MSG_ACCOUNT_PVP_LOCKED,
        UI_MSG_ACCOUNT_SKILL_LOCKED, UI_MSG_ACCOUNT_HERO_UNLOCKED, UI_MSG_ACCOUNT_HEROES, UI_MSG_ACCOUNT_PVP_UNLOCK,
        UI_MSG_ACCOUNT_SKILL_UNLOCKED, UI_MSG_ACCOUNT_SKILLS, UI_MSG_ACCOUNT_NOTICE, UI_MSG_ACCOUNT_PVP_UNLOCKS,
        UI_MSG_PROMOTION_ENDED, UI_MSG_PROMOTION_STARTED, UI_MSG_PROMOTION_WARNING,
    };
    // Holds the ids already passed; insert returns false in second when the value was there
    // before, so the later of two equal ids is the one reported.
    std::set<uint32_t> seen;
    for (uint32_t id : ids) {
        // EXPECT rather than ASSERT lets the loop go on, so one run shows every clash. The id is
        // printed in hex to match the way the headers write it, 0x100000A4 as 100000a4.
        EXPECT_TRUE(seen.insert(id).second) << std::hex << id << " twice";
        EXPECT_GE(id, UI_MSG_FIRST) << std::hex << id;
        // The upper bound is exclusive: with UI_MSG_TERM at 0x100001BA the highest id that passes
        // is 0x100001B9. A message added at or past the bound needs UI_MSG_TERM raised with it.
        EXPECT_LT(id, UI_MSG_TERM) << std::hex << id;
    }
    // A value passed in place of a record comes back whole.
    EXPECT_EQ(UiMsgValue(UiMsgWord(0xFFFFFFFF)), 0xFFFFFFFFu);
    // UiMsgWord widens the number to pointer size and UiMsgValue keeps the low 32 bits, so a
    // 32-bit value survives the trip; the line above tries the largest one, this one a small one.
    EXPECT_EQ(UiMsgValue(UiMsgWord(42)), 42u);
}

}  // namespace
