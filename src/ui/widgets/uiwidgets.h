// Two corner widgets of the pregame screen and the game view. The
// connection status shows the game connection's quality as one of three
// icons by ping, a download icon while content is fetched, and a tooltip
// with the frame rate, the ping, the game server's address and the amount
// downloaded. The clock shows the local or the game server's time, as the
// "ClockMode" preference says.
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

constexpr uint32_t UI_ART_PING_ICONS = 277147;    // 3 images of 16 x 16 on 64 x 16
constexpr uint32_t UI_ART_DOWNLOAD_ICON = 8976;

// The ping levels.
constexpr uint32_t UI_PING_GOOD = 0;
constexpr uint32_t UI_PING_FAIR = 1;
constexpr uint32_t UI_PING_POOR = 2;
constexpr uint32_t UI_PING_NONE = 3;

int32_t UiDnStatProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The Root frame enables the widgets' download tracking, the Game frame
// while a world shows; disabling stops a tracking that runs.
void UiDnStatSetEnabled(bool enabled);

int32_t UiClockProc(const FrameMsgHdr* hdr, void* msg, void* out);

// What the widgets read, for their rules and tests.
uint32_t UiDnStatPingLevel(uint32_t current, uint32_t average);
// The tooltip's coded text (empty when it has no line), in buffer.
struct UiDnStatInputs {
    float frameRate;
    uint32_t ping, averagePing;
    const char16_t* serverAddress;   // null or empty: unknown
    uint32_t downloadTotal;
};
const char16_t* UiDnStatTooltipText(const UiDnStatInputs& in, TArray<char16_t>* buffer);

// The outside calls the widgets make: the real modules unless a test
// installs a table (null members take the real ones).
struct UiWidgetServices {
    void (*getPing)(uint32_t* current, uint32_t* average);
    bool (*downloadsActive)();
    uint32_t (*downloadTotal)();
    void (*trackStart)();
    void (*trackStop)();
    void (*gameAddress)(char16_t* text, uint32_t chars);   // "" when none
    uint64_t (*localTime)();    // file time, UTC
    uint64_t (*serverTime)();
    uint32_t (*timeFormat)();
};
void UiWidgetSetServices(const UiWidgetServices* services);

// The widget's children.
constexpr int32_t UI_DNSTAT_CHILD_ICON = 0;
constexpr int32_t UI_CLOCK_CHILD_TEXT = 0;

// The name entry: the player types a new character name, guild name or
// guild tag (the create argument, UI_NAME_CREATOR_*). It offers the name
// modes the account's home region allows, checks the text against the name
// rules at every change, marks the characters that are not allowed, and
// shows one line per rule with a pass or fail icon. It notifies its parent
// UI_NAME_CREATOR_NOTIFY_CHANGED after each change, validated.
constexpr uint32_t UI_NAME_CREATOR_CHARACTER = 0;
constexpr uint32_t UI_NAME_CREATOR_GUILD = 1;
constexpr uint32_t UI_NAME_CREATOR_TAG = 2;
constexpr uint32_t UI_NAME_CREATOR_TYPES = 3;
constexpr uint32_t UI_NAME_CREATOR_MSG_GET_TEXT = 70;     // msg: UiNameCreatorText
constexpr uint32_t UI_NAME_CREATOR_MSG_GET_LENGTH = 71;   // out: uint32_t
constexpr uint32_t UI_NAME_CREATOR_MSG_IS_VALID = 72;     // out: uint32_t, 1 valid
constexpr uint32_t UI_NAME_CREATOR_NOTIFY_CHANGED = 6;
struct UiNameCreatorText {
    uint32_t characters;   // the buffer's room, the terminator included
    char16_t* buffer;
};
int32_t UiNameCreatorProc(const FrameMsgHdr* hdr, void* msg, void* out);
