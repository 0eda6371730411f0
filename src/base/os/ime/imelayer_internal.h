// What the layer's two engines share: the input method manager's side
// (imelayer.cpp) and the Text Services Framework's side (imetsf*.cpp).
// Window thread only.
#pragma once

#include "sys/ime/ime.h"
#include "sys/user/user.h"

#include <cstdint>

// Queues a program message for the OS input queue; the block in data is
// handed over (freed here when nobody takes records).
void ImePostProgram(uint32_t message, uint32_t wParam, uint32_t lParam, uintptr_t data);

SysHwnd ImeGetWindow();

// The layout flag that candidate records carry: set at every layout or
// profile change.
uint32_t ImeGetLayoutFlag();
void ImeSetLayoutFlag(uint32_t flag);

// The last keyboard layout the layer saw and whether the input method
// manager's candidate list is open.
SysHkl ImeGetLastLayout();
bool ImeCandidatesOpen();

// The loaded reading module's "GetReadingString" (null: none).
SysImeGetReadingStringProc ImeGetReadingStringExport();
