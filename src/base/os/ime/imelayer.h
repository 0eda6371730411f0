// The input-method layer of the game window: filters the window's
// input-method messages, keeps the focused edit control's text with the
// composition spliced in (imerecord.h) and turns what the input method
// reports into OS input records for the event system.
//
// This library sits below the OS input queue, so it speaks in its own
// copies of the queue's message and record layouts; the queue installs the
// layer through its hook table and copies field by field. Everything runs
// on the thread that owns the game window.
#pragma once

#include "base/os/ime/imerecord.h"
#include "sys/user/user.h"

#include <cstdint>

struct ImeMsgRecord {
    SysHwnd window;
    uint32_t message;
    uint32_t wParam;
    uint32_t lParam;
    uintptr_t data;
};

struct ImeInputRecord {
    uint32_t type;
    int32_t x;
    int32_t y;
    uint32_t code;
    uint32_t extra;
    uintptr_t data;
};

// Input types and program messages the layer produces.
constexpr uint32_t IME_INPUT_CANDIDATES_OPEN = 4;
constexpr uint32_t IME_INPUT_CANDIDATES_CHANGE = 5;
constexpr uint32_t IME_INPUT_CANDIDATES_CLOSE = 6;
constexpr uint32_t IME_INPUT_POSTED_CHAR = 7;
constexpr uint32_t IME_INPUT_STATUS = 8;
constexpr uint32_t IME_INPUT_READING = 9;
constexpr uint32_t IME_INPUT_READING_CLOSE = 10;
constexpr uint32_t IME_INPUT_SELECTION = 11;   // x: caret; code: start; extra: end
constexpr uint32_t IME_INPUT_COMPOSITION = 12;

constexpr uint32_t IME_MSG_READING = 0x8002;
constexpr uint32_t IME_MSG_POSTED_CHAR = 0x8003;
constexpr uint32_t IME_MSG_RECORD = 0x8004;
constexpr uint32_t IME_MSG_COMPOSITION = 0x8005;
constexpr uint32_t IME_MSG_CANDIDATES_CHANGE = 0x8006;
constexpr uint32_t IME_MSG_CANDIDATES_OPEN = 0x8007;
constexpr uint32_t IME_MSG_CANDIDATES_CLOSE = 0x8008;
constexpr uint32_t IME_MSG_READING_OPEN = 0x8009;
constexpr uint32_t IME_MSG_READING_CLOSE = 0x800A;

// How the layer queues its program messages (the OS input queue's post).
void ImeSetPoster(void (*post)(const ImeMsgRecord* record));

void ImeInit();
void ImeAttachWindow(SysHwnd window);
void ImeShutdown(SysHwnd window);
void ImeEnable(SysHwnd window);
void ImeDisable(SysHwnd window);
// The game went full screen or back into a window (the framework's input
// processors draw their own windows only in a window).
void ImeSetFullscreen(bool fullscreen);

// The edit controls' commands (0 disable .. 6 complete the composition).
enum ImeCommandId : uint32_t {
    IME_CMD_DISABLE = 0,
    IME_CMD_ENABLE = 1,
    IME_CMD_CLOSE_CANDIDATES = 2,
    IME_CMD_SELECT_CANDIDATE = 3,
    IME_CMD_SELECT_CANDIDATE_PAGE = 4,
    IME_CMD_CANCEL_COMPOSITION = 5,
    IME_CMD_COMPLETE_COMPOSITION = 6,
};
void ImeCommand(uint32_t command, uint32_t argument1, uint32_t argument2);

// The OS input queue's hooks.
uint32_t ImeFilterMessage(ImeMsgRecord* record);
uint32_t ImeTranslateMessage(const ImeMsgRecord* message, ImeInputRecord* record);
uint32_t ImeTranslateProgramMessage(const ImeMsgRecord* message, ImeInputRecord* record);
bool ImePeekMessage(SysMsg* msg);
int ImeGetMessage(SysMsg* msg, uint32_t* eaten);
void ImeFocusLost();
void ImeFocusGained(SysHwnd window);
void ImePageDown();
void ImePageUp();
void ImeSetText(const char16_t* text, uint32_t count);
uint32_t ImeSetCaretRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
void ImeSetSelection(uint32_t caret, uint32_t start, uint32_t end);

// What the layer knows (for the controls' tests and the status display).
uint32_t ImeGetLanguage();
const ImeComp* ImeGetComposition();
