// The alert window itself, for the module and its tests: the window with its
// controls, built but not yet run.
#pragma once

#include "game/alert/alertctl.h"

#include <cstdint>

struct OsInputRecord;

// The hover check: while a control is hovered, the pointer is looked at
// again this often, so that leaving the window takes the highlight away.
constexpr uint32_t ALERT_HOVER_MS = 500;

// Command ids of the controls: the help link, the first and the second
// button.
constexpr uint32_t ALERT_ID_LINK = 1;
constexpr uint32_t ALERT_ID_FIRST = 2;
constexpr uint32_t ALERT_ID_SECOND = 3;

// Text styles of the controls (AlertDrawText flags): wrapped messages, the
// link's third font variant, button texts centred both ways.
constexpr uint32_t ALERT_STYLE_MESSAGE_TEXT = 0x10;
constexpr uint32_t ALERT_STYLE_LINK_TEXT = 0x40;
constexpr uint32_t ALERT_STYLE_BUTTON_TEXT = 0x05;

class CAlertWnd : public AlertWindow {
public:
    CAlertWnd();

    void OnInput(const OsInputRecord& input) override;
    void DrawControl(const AlertControl& control) override;
    // The close box ends the alert as "no".
    void OnCloseRequest() override { m_done = true; }
    void OnCommand(uint32_t id) override;

    bool m_done = false;
    bool m_result = false;    // the first button was chosen
    uint32_t m_helpLinkId = 0;
};

// The controls of the two layouts.
void AlertBuildShow(CAlertWnd* window, const char16_t* message, uint32_t helpLinkId);
void AlertBuildAsk(CAlertWnd* window, const char16_t* message, const char16_t* secondMessage, uint32_t helpLinkId);
// The modal loop: pumps until the alert is done, its window is gone or the
// program must end; then the controls (last first) and the window go.
// Returns the result.
bool AlertRun(CAlertWnd* window);
