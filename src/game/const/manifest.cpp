/*
 * Hands out the compiled-in id lists by manifest number, each with its length, and the id of the
 * program file.
 */
#include "game/const/manifest.h"

#include "core/error/error.h"

#include <iterator>

namespace {

const uint32_t s_manifest0[] = {
#include "manifest0.inc"
};
const uint32_t s_manifest1[] = {
#include "manifest1.inc"
};
const uint32_t s_manifest2[] = {
#include "manifest2.inc"
};
// An include with entries lost or added stops the build here.
static_assert(std::size(s_manifest0) == 4711 && std::size(s_manifest1) == 3649 && std::size(s_manifest2) == 109);

constexpr uint32_t PROGRAM_FILE_ID = 381127;

// The array is taken by reference so that N comes from its type and cannot disagree with the list.
template <size_t N>
const uint32_t* ListOf(const uint32_t (&list)[N], uint32_t* count) {
    *count = uint32_t(N);
    return list;
}

}  // namespace

const uint32_t* ConstManifestGet(uint32_t manifest, uint32_t* count) {
    ASSERT(count);
    switch (manifest) {
    case 0:
        return ListOf(s_manifest0, count);
    case 1:
        return ListOf(s_manifest1, count);
    case 2:
        return ListOf(s_manifest2, count);
    default:
        ASSERT_NO_DEFAULT(manifest);
    }
}

uint32_t ConstManifestGetProgramFileId() { return PROGRAM_FILE_ID; }
