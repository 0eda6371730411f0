// The input method manager's entry points, looked up by name in
// "imm32.dll" when that engine is in use. Older systems lack some of them;
// a call through a missing one is skipped and answers as "nothing there"
// (no context, closed, empty, failed).
#pragma once

#include "sys/ime/ime.h"

#include <cstdint>

// Loads the module and its entry points, once until ImeUnloadImm; false
// when the module is not there.
bool ImeLoadImm();
void ImeUnloadImm();
bool ImeImmLoaded();
// Whether the composition and candidate calls have their UTF-16 forms (the
// NT family, and 4.x systems from minor version 1); else the 8-bit forms.
bool ImeImmWide();

SysHimc ImeImmGetContext(SysHwnd window);
void ImeImmReleaseContext(SysHwnd window, SysHimc context);
SysHimc ImeImmAssociateContext(SysHwnd window, SysHimc context);
SysHimc ImeImmCreateContext();
void ImeImmDestroyContext(SysHimc context);
SysInputContext* ImeImmLockImc(SysHimc context);
void ImeImmUnlockImc(SysHimc context);
void* ImeImmLockImcc(SysHimcc block);
void ImeImmUnlockImcc(SysHimcc block);
uint32_t ImeImmGetImccSize(SysHimcc block);
bool ImeImmGetConversionStatus(SysHimc context, uint32_t* conversion, uint32_t* sentence);
bool ImeImmGetOpenStatus(SysHimc context);
// The form the system has (ImeImmWide): UTF-16 or 8-bit text.
int32_t ImeImmGetCompositionString(SysHimc context, uint32_t index, void* buffer, uint32_t bytes);
uint32_t ImeImmGetCandidateList(SysHimc context, uint32_t index, SysCandidateList* list, uint32_t bytes);
uint32_t ImeImmGetImeFileName(SysHkl layout, char* name, uint32_t chars);
uint32_t ImeImmGetVirtualKey(SysHwnd window);
bool ImeImmNotifyIme(SysHimc context, uint32_t action, uint32_t index, uint32_t value);
void ImeImmDisableTextFrameService(uint32_t threadId);
// 0 when the call is missing (nothing to restore later).
uint32_t ImeImmHideToolbarWnd();
void ImeImmRestoreToolbarWnd(uint32_t state);
