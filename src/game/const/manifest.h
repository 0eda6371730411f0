// The download manifests: the base ids of the files that the content
// download installs, and the file id of this build's own program file.
#pragma once

#include <cstdint>

constexpr uint32_t CONST_MANIFESTS = 3;

// Manifest 0 to 2 (another is a fault of the caller): its list and length.
const uint32_t* ConstManifestGet(uint32_t manifest, uint32_t* count);
// The update screen updates the program when the file server offers
// another program file id than this.
uint32_t ConstManifestGetProgramFileId();
