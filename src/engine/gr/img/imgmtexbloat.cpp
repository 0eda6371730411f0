// The stepwise bloat of MTEX files: read, convert the given levels to
// "ARGB 8888", scale each missing level from the one above, convert them
// back into the block format, write.
#include "base/rtl/log/log.h"
#include "base/rtl/mem/mem.h"
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmtex.h"

struct ImgMtexBloatState {
    void** bits;
    void** work;
    uint32_t format;
    Coord2u dims;
    uint32_t levelsProvided, levelCount, nextBuild, nextStore;
    bool read, converted;
};

namespace {

constexpr float BLOAT_SHARPNESS = 1.0f;

void Release(ImgMtexBloatState* s) {
    if (s->work != s->bits)
        MemFree(s->work);
    MemFree(s->bits);
    MemFree(s);
}

// One step; *done when the record has been released, with *result the
// answer.
bool Step(ImgMtexBloatState* s, uint32_t bytes, const void* data, TArray<uint8_t>* out, uint32_t* result) {
    if (!s->read) {
        s->read = true;
        if (!GrImageRead(bytes, data, &s->bits, nullptr, &s->format, &s->dims, &s->levelsProvided)) {
            *result = 0;
            return true;
        }
        // Only the top level is expected; a file with more (other than
        // "DXTN") is not what a download should carry.
        if (s->levelsProvided != 1 && s->format != GR_FORMAT_DXTN) {
            LogMsg(LOG_SEVERITY_WARNING, "Image: MTEX file of %u levels not bloated", s->levelsProvided);
            *result = 0;
            return true;
        }
        s->levelCount = ImgCalcLevelCount(s->dims);
        s->nextBuild = s->nextStore = s->levelsProvided;
        if (s->format == GR_FORMAT_ARGB8888) {
            s->work = s->bits;
            s->converted = true;
        }
        return false;
    }
    if (!s->converted) {
        s->converted = true;
        s->work = ImgMemAlloc(GR_FORMAT_ARGB8888, s->dims, 0, nullptr);
        GrImageBlt(s->work, nullptr, GR_FORMAT_ARGB8888, s->bits, nullptr, s->format, s->dims, s->levelsProvided, 0);
        return false;
    }
    if (s->nextBuild < s->levelCount) {
        const uint32_t l = s->nextBuild++;
        GrImageScale(s->work[l], nullptr, GR_FORMAT_ARGB8888, ImgLevelDims(s->dims, l), s->work[l - 1], nullptr,
                     GR_FORMAT_ARGB8888, ImgLevelDims(s->dims, l - 1), BLOAT_SHARPNESS);
        return false;
    }
    if (s->format != GR_FORMAT_ARGB8888 && s->nextStore < s->levelCount) {
        const uint32_t l = s->nextStore++;
        GrImageBlt(&s->bits[l], nullptr, s->format, &s->work[l], nullptr, GR_FORMAT_ARGB8888, ImgLevelDims(s->dims, l),
                   1, 0);
        return false;
    }
    *result = GrImageWrite(out, u"mtex", s->bits, nullptr, s->format, s->dims, 0);
    return true;
}

}  // namespace

uint32_t ImgMtexBloat(uint32_t bytes, const void* data, TArray<uint8_t>* out, ImgMtexBloatState** state) {
    ImgMtexBloatState* s = state ? *state : nullptr;
    if (!s) {
        s = static_cast<ImgMtexBloatState*>(MEM_ALLOC(sizeof(ImgMtexBloatState)));
        *s = ImgMtexBloatState{};
        if (state)
            *state = s;
    }
    uint32_t result = 0;
    for (;;) {
        if (Step(s, bytes, data, out, &result)) {
            Release(s);
            if (state)
                *state = nullptr;
            return result;
        }
        if (state)
            return 1;
    }
}
