/*
 * Forwards the public test hooks to the library's internal ones, and holds the replacement key in
 * statics here, because the library is handed a pointer to it.
 */
#include "base/os/install/install_testing.h"

#include "base/os/install/install_internal.h"
#include "base/os/install/ospatchsign.h"

#include <vector>

namespace {

std::vector<uint8_t> s_modulus;
OsPatchKey s_key;

}  // namespace

void InstallTestReset() { InstallResetForTest(); }

bool InstallTestElevationRequested() { return InstallElevationRequestedForTest(); }

void OsPatchTestUseKey(const uint8_t* modulus, uint32_t modulusBytes, uint32_t exponent) {
    // Copied first: s_key must point into the vector's current buffer, which assign may
    // reallocate.
    s_modulus.assign(modulus, modulus + modulusBytes);
    s_key = {s_modulus.data(), modulusBytes, exponent};
    OsPatchReplaceKey(&s_key);
}

void OsPatchTestUseBuildKey() { OsPatchReplaceKey(nullptr); }

void OsPatchTestReleaseMutex() { OsPatchReleaseForTest(); }

