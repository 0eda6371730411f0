// For tests of the installation and the patches (and their helper
// programs): a clean slate, a key of the test's own, and the patch mutex
// let go. Linked as base_os_install_testing; never in the product.
#pragma once

#include <cstdint>

// Forgets the registry folder, the install texts, the game id and the
// elevation flag, so that InstallSetRegistryFolder may run again.
void InstallTestReset();
// Whether InstallIsAdmin asked for an elevated relaunch.
bool InstallTestElevationRequested();

// Program images are checked with this key (a big-endian modulus, copied)
// instead of the build's, until OsPatchTestUseBuildKey.
void OsPatchTestUseKey(const uint8_t* modulus, uint32_t modulusBytes, uint32_t exponent);
void OsPatchTestUseBuildKey();

// Lets go of the patch mutex that a patch or an installation took in this
// process (it is otherwise held until the process ends).
void OsPatchTestReleaseMutex();

