// Direct3D 9 as the back end binds to it: loaded from "d3d9.dll" when it is
// first needed, kept while a device context holds a reference, and the rule
// for the results of its calls.
//
// Results the callers expect (device lost, not available, out of video
// memory, driver internal error) are theirs to handle; any other failure of
// a Direct3D call means the back end drove the device wrongly, and
// DX9_CHECK makes it fatal. Content never reaches a Direct3D call unchecked,
// so no data can trip it.
#pragma once

#include "sys/d3d9/d3d9.h"

#include <cstdint>

// Loads on demand and always counts a reference: 1 when Direct3D is there,
// 0 when it could not be loaded (the reference still counts).
uint32_t Dx9D3dAcquire();
// Drops a reference; the last one frees the adapter list, releases the
// Direct3D object and unloads the library.
void Dx9D3dRelease();
// The object, loading it on demand without counting; null when it cannot
// be loaded.
SysD3d9* Dx9D3dGet();
// The object if it is loaded, without trying to load it.
SysD3d9* Dx9D3dLoaded();
// References held.
uint32_t Dx9D3dRefCount();

// Fails the assertion "!FAILED(result), result = 0x%x" for a failed result.
void Dx9CheckResult(SysHResult result, const char* file, int line);
#define DX9_CHECK(call) Dx9CheckResult((call), __FILE__, __LINE__)
