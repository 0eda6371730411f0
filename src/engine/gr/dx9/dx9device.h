// The device of a context: creating it with its fallbacks, resetting it
// after a loss or a change of settings, scenes, clearing, presenting with
// the frame cap, and reading the frame back for the front end.
//
// The update (command 17, and the back end itself with DX9_UPDATE_RESTORE
// when it needs a scene while the device is lost) is the one way the
// device is made or remade.
#pragma once

#include <cstdint>

struct Dx9Context;

// Update flags; the front end raises them as metrics of the current mode
// change.
constexpr uint32_t DX9_UPDATE_FRAME_CAP = 0x10;
constexpr uint32_t DX9_UPDATE_CLIP_PLANES = 0x2082;
constexpr uint32_t DX9_UPDATE_CURSOR = 0x2080;
constexpr uint32_t DX9_UPDATE_GAMMA = 0x20a0;
constexpr uint32_t DX9_UPDATE_RESTORE = 0x80;
constexpr uint32_t DX9_UPDATE_ADAPTER_MODE = 0x880;
constexpr uint32_t DX9_UPDATE_RECONFIGURE = 0x2b8d;
constexpr uint32_t DX9_UPDATE_SHADERS = 0x1000;      // metric 9: shaders remade at the level
constexpr uint32_t DX9_UPDATE_SAMPLERS = 0x24000;    // metrics 12 and 14: shaders remade with the filtering
constexpr uint32_t DX9_UPDATE_VIEWPORT = 0x42080;
constexpr uint32_t DX9_UPDATE_PLACEMENT = 0x400;
constexpr uint32_t DX9_UPDATE_TITLE = 0x10000;
constexpr uint32_t DX9_UPDATE_TEXTURE_LOD = 0x8000;

// The shader level before metric 9 says otherwise.
constexpr uint32_t DX9_DEFAULT_SHADER_LEVEL = 3;

// The front end's device metrics of the current mode (false when not
// valid), and a metric of a mode stored, with mark raising its change bit.
bool Dx9DeviceGetMetric(const Dx9Context* context, uint32_t metric, uint32_t* value);
void Dx9DeviceSetMetric(const Dx9Context* context, uint32_t mode, uint32_t metric, uint32_t value, uint32_t mark);
// An update is running: window messages it causes must not start another.
bool Dx9DeviceUpdating();
// Reads the desktop's display mode (1024 x 768 while the device is lost)
// and the work area, and reports the display's refresh rate.
void Dx9DeviceRefreshAdapterMode(Dx9Context* context);

// 1 done, 0 failed (the device stays lost, or there is no window).
uint32_t Dx9DeviceUpdate(Dx9Context* context, uint32_t flags);
// Creates the device or resets it: 1 done, 0 failed (the device is lost).
uint32_t Dx9DeviceReset(Dx9Context* context);
// 0 in a scene, 2 when the device cannot begin one.
uint32_t Dx9DeviceBeginScene(Dx9Context* context);
void Dx9DeviceEndScene(Dx9Context* context);
// Releases everything the device made and the device itself.
void Dx9DeviceTeardown(Dx9Context* context);
// Applies the viewport fractions to the back buffer.
void Dx9DeviceApplyViewport(Dx9Context* context);

// X8R8G8B8, A8R8G8B8 and R8G8B8: the display formats of 32 bits.
bool Dx9DeviceIs32BitFormat(uint32_t format);

// The hardware cursor from the cursor texture (none for DDI_INVALID_ID),
// set and made the window class's; released with the device's objects.
void Dx9DeviceBuildCursor(Dx9Context* context);
void Dx9DeviceReleaseCursor(Dx9Context* context);

// The next first creation reports the device again (tests: the report is
// once per process).
void Dx9DeviceForgetReport();

// The command handlers defined here.
uint32_t Dx9CmdSetCursor(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdClear(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdSetViewport(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdDisableCaps(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdResetDevice(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
// Ends the open scene and forgets the drawing state the batches cached, so
// that the next draw sets every state it needs afresh.
uint32_t Dx9CmdResetState(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdPresent(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdCapture(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
uint32_t Dx9CmdApplySettings(uint32_t contextId, Dx9Context* context, const uint8_t* packet, uint32_t bytes);
