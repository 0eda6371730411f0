// Vertex conversion: one element-by-element routine, written once as a
// template over the two format words and the transform flag. The generic
// path runs it with the words as run-time values; each fast path runs it
// with its triple as compile-time constants, so that the compiler drops
// every test and offset computation of the loop. Both therefore do the same
// float operations in the same order and write the same bytes (the build
// never contracts a multiply and an add into one instruction).
#include "engine/gr/models/grfvf.h"

#include "base/rtl/container/hash.h"
#include "core/error/error.h"
#include "engine/gr/transform/grmatrix.h"

#include <cstring>
#include <mutex>
#include <type_traits>

namespace {

// Elements sit at byte offsets in a raw vertex stream, so the value goes through memcpy: a cast to
// float* would need an aligned address and would break the aliasing rules.
inline float LoadFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
inline uint32_t LoadWord(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}
inline void StoreWord(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }

// A matrix as four columns of (row 0, row 1, row 2, 0): a point is
// c0 x + c1 y + c2 z + c3, summed left to right, which is the arithmetic of
// m[i][0] x + m[i][1] y + m[i][2] z + m[i][3] in each lane, to the bit.
typedef float Vec4 __attribute__((vector_size(16)));
struct Columns {
    Vec4 c[4];
};

inline void ToColumns(Columns* out, const GrMatrix* m) {
    // Transposes: lane i of c[j] is m[i][j]. The fourth lane is filled with 0 and is never stored,
    // since both transforms copy out 12 bytes.
    for (int j = 0; j < 4; ++j)
        out->c[j] = Vec4{m->m[0][j], m->m[1][j], m->m[2][j], 0};
}

inline void TransformPoint(uint8_t* d, const uint8_t* s, const Columns& k) {
    const float x = LoadFloat(s), y = LoadFloat(s + 4), z = LoadFloat(s + 8);
    const Vec4 r = k.c[0] * x + k.c[1] * y + k.c[2] * z + k.c[3];
    // Stores three lanes of the four. A 16-byte store would run over the first word of the element
    // that follows, or past the end of the last vertex.
    std::memcpy(d, &r, 12);
}

// A direction leaves out c[3], the translation, so moving a model does not bend its normals. The
// result is not normalised again: a scale in the matrix stays in the vector.
inline void TransformVector(float* out, const uint8_t* s, const Columns& k) {
    const float x = LoadFloat(s), y = LoadFloat(s + 4), z = LoadFloat(s + 8);
    const Vec4 r = k.c[0] * x + k.c[1] * y + k.c[2] * z;
    std::memcpy(out, &r, 12);
}

// The palette in column form, each entry made on its first use in a call:
// a group byte selects at most 256 of them.
struct ColumnPalette {
    // An entry holds the columns of matrices[g] for the current call only; ready[g] says whether
    // it was filled in this call. Reading columns[g] without that test could give a matrix from an
    // earlier call.
    Columns columns[256];
    uint8_t ready[256];
};
// One per thread, so conversions running at the same time do not fill each other's entries. At 16
// KB of columns it also stays off the stack.
thread_local ColumnPalette s_palette;

inline void LoadVector(float* out, const uint8_t* s) {
    out[0] = LoadFloat(s);
    out[1] = LoadFloat(s + 4);
    out[2] = LoadFloat(s + 8);
}

// The top eight mantissa bits of c * (0.5 - 2^-21) + 1.5.
inline uint32_t PackComponent(float c) {
    // For c from -1 to 1 the sum stays within [1, 2), where the exponent is fixed and the mantissa
    // grows linearly with c: -1 gives 0x00, 0 gives 1.5 and so 0x80, 1 gives 2 - 2^-21 and so
    // 0xFF. With a plain factor of 0.5, c = 1 would reach 2.0, whose mantissa is zero, and pack as
    // 0x00. Nothing clamps: a component beyond the range changes the exponent and wraps to an
    // unrelated byte.
    const float f = c * 0.4999995231628418f + 1.5f;
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return (bits >> 15) & 0xFF;
}
// x lands in bits 16 to 23, y in 8 to 15, z in 0 to 7, and the top byte stays 0: (0, 0, 1) packs
// to 0x8080FF.
inline uint32_t PackVector(const float* v) {
    return PackComponent(v[0]) << 16 | PackComponent(v[1]) << 8 | PackComponent(v[2]);
}

// A tangent frame can be built from a source only when it has all three of these elements; the
// test compares against the whole mask.
constexpr uint32_t DIRECTIONS = GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BITANGENT;

// One 12-byte direction element (normal, tangent or bitangent).
template <uint32_t BIT, class S, class D, class X>
inline void Direction(uint8_t* d, const uint8_t* s, const Columns* m, S sourceFvf, D destFvf, X transform) {
    // An element missing from the destination format has no bytes there, so nothing may be written
    // for it.
    if (!(uint32_t(destFvf) & BIT))
        return;
    uint8_t* out = d + GrFvfGetElementOffset(destFvf, BIT);
    // An element the source lacks is zeroed, so that the destination never keeps whatever bytes
    // its buffer held before.
    if (!(uint32_t(sourceFvf) & BIT)) {
        std::memset(out, 0, 12);
    } else if (transform) {
        // m is read in this branch alone; without a transform the caller passes null.
        float v[3];
        TransformVector(v, s + GrFvfGetElementOffset(sourceFvf, BIT), *m);
        std::memcpy(out, v, 12);
    } else {
        std::memcpy(out, s + GrFvfGetElementOffset(sourceFvf, BIT), 12);
    }
}

// A 4-byte element copied or zeroed (group and diffuse).
template <uint32_t BIT, class S, class D>
inline void Word(uint8_t* d, const uint8_t* s, S sourceFvf, D destFvf) {
    if (!(uint32_t(destFvf) & BIT))
        return;
    // The four bytes are moved as raw bits, with no reading of their meaning, so a group word
    // keeps its upper three bytes too.
    uint8_t* out = d + GrFvfGetElementOffset(destFvf, BIT);
    if (uint32_t(sourceFvf) & BIT)
        std::memcpy(out, s + GrFvfGetElementOffset(sourceFvf, BIT), 4);
    else
        std::memset(out, 0, 4);
}

// S and D are uint32_t (the generic path) or std::integral_constant (a fast
// path); X is bool or std::bool_constant.
template <class S, class D, class X>
inline void ConvertRun(uint8_t* dest, const uint8_t* source, uint32_t count, const GrMatrix* matrices,
                       uint32_t matrixCount, S sourceFvf, D destFvf, X transform) {
    // On a fast path the format arguments are constant types that convert to uint32_t, so these
    // offsets can be folded away; on the generic path they are computed once here, ahead of the
    // loop.
    const uint32_t sourceSize = GrFvfGetVertexSize(sourceFvf);
    const uint32_t destSize = GrFvfGetVertexSize(destFvf);
    // Used only after the test for GR_FVF_GROUP in the loop; for a source without groups the value
    // is not looked at.
    const uint32_t groupOffset = GrFvfGetElementOffset(sourceFvf, GR_FVF_GROUP);
    // Texture coordinates follow the elements of the low format byte, so the size of a vertex with
    // just that byte is where they begin: 0x0105 has a 12-byte position and a 12-byte normal,
    // which puts its first pair at 24.
    const uint32_t texBase = GrFvfGetVertexSize(uint32_t(destFvf) & 0xFF);
    const uint32_t sourceTexBase = GrFvfGetVertexSize(uint32_t(sourceFvf) & 0xFF);
    ColumnPalette* palette = nullptr;
    if (transform) {
        palette = &s_palette;
        // Clearing 256 flags is enough to drop the previous call's palette; the stale columns are
        // overwritten when their entry is next used.
        std::memset(palette->ready, 0, sizeof(palette->ready));
    }
    for (uint32_t i = 0; i < count; ++i, source += sourceSize, dest += destSize) {
        const Columns* m = nullptr;
        if (transform) {
            uint32_t g = 0;
            // A source without a group element transforms all its vertices by matrices[0].
            if (uint32_t(sourceFvf) & GR_FVF_GROUP)
                g = LoadWord(source + groupOffset) & 0xFF;
            // The group byte is content: past the palette it takes entry 0.
            if (g >= matrixCount)
                g = 0;
            // Vertices that share a group pay for the change to column form once per call.
            // matrixCount must be at least 1 here, since g = 0 is read without a further test;
            // ConvertFvf asserts it.
            if (!palette->ready[g]) {
                ToColumns(&palette->columns[g], &matrices[g]);
                palette->ready[g] = 1;
            }
            m = &palette->columns[g];
        }
        if (uint32_t(destFvf) & GR_FVF_POSITION) {
            // Position is the first element of both formats, so it needs no offset.
            if (!(uint32_t(sourceFvf) & GR_FVF_POSITION))
                std::memset(dest, 0, 12);
            else if (transform)
                TransformPoint(dest, source, *m);
            else
                std::memcpy(dest, source, 12);
        }
        Word<GR_FVF_GROUP>(dest, source, sourceFvf, destFvf);
        Direction<GR_FVF_NORMAL>(dest, source, m, sourceFvf, destFvf, transform);
        Word<GR_FVF_DIFFUSE>(dest, source, sourceFvf, destFvf);
        Direction<GR_FVF_TANGENT>(dest, source, m, sourceFvf, destFvf, transform);
        Direction<GR_FVF_BITANGENT>(dest, source, m, sourceFvf, destFvf, transform);
        // A tangent frame is 12 bytes: the normal, tangent and bitangent, each packed into one
        // word.
        if (uint32_t(destFvf) & GR_FVF_TANGENT_FRAME) {
            uint8_t* out = dest + GrFvfGetElementOffset(destFvf, GR_FVF_TANGENT_FRAME);
            if (uint32_t(sourceFvf) & GR_FVF_TANGENT_FRAME) {
                std::memcpy(out, source + GrFvfGetElementOffset(sourceFvf, GR_FVF_TANGENT_FRAME), 12);
            } else if ((uint32_t(sourceFvf) & DIRECTIONS) == DIRECTIONS) {
                // This order fixes which word holds which vector: word 0 the normal, word 1 the
                // tangent, word 2 the bitangent.
                const uint32_t bits[3] = {GR_FVF_NORMAL, GR_FVF_TANGENT, GR_FVF_BITANGENT};
                for (uint32_t k = 0; k < 3; ++k) {
                    const uint8_t* in = source + GrFvfGetElementOffset(sourceFvf, bits[k]);
                    float v[3];
                    // The transform works on the full floats and packing comes last, since eight
                    // bits per component leave too little precision to transform afterwards.
                    if (transform)
                        TransformVector(v, in, *m);
                    else
                        LoadVector(v, in);
                    StoreWord(out + 4 * k, PackVector(v));
                }
            } else {
                std::memset(out, 0, 12);
            }
        }
        // The two offsets advance separately, each past the sets its own format has. With sets 0
        // and 1 in the source and set 1 alone in the destination, set 0 moves sourceOffset by 8,
        // then set 1 is copied from sourceTexBase + 8 to texBase.
        uint32_t destOffset = texBase, sourceOffset = sourceTexBase;
#pragma GCC unroll 8
        for (uint32_t set = 0; set < GR_FVF_MAX_TEXCOORDS; ++set) {
            const uint32_t bit = 0x100u << set;
            if (uint32_t(destFvf) & bit) {
                if (uint32_t(sourceFvf) & bit)
                    std::memcpy(dest + destOffset, source + sourceOffset, 8);
                else
                    std::memset(dest + destOffset, 0, 8);
                destOffset += 8;
            }
            if (uint32_t(sourceFvf) & bit)
                sourceOffset += 8;
        }
    }
}

// The signature has no format words, so the function pointer must be paired with the right key. S
// is the source format, D the destination, and a non-zero X applies the matrices.
template <uint32_t S, uint32_t D, uint32_t X>
void FastPath(uint8_t* dest, uint8_t* destTerm, const uint8_t* source, uint32_t count, const GrMatrix* matrices,
              uint32_t matrixCount) {
    ConvertRun(dest, source, count, matrices, matrixCount, std::integral_constant<uint32_t, S>{},
               std::integral_constant<uint32_t, D>{}, std::bool_constant<X != 0>{});
    dest += size_t(count) * GrFvfGetVertexSize(D);
    // The caller computes destTerm from its run-time format. A mismatch means that the table led
    // to a function compiled for another destination size; the vertices are already written by
    // then.
    ASSERT_MSG(dest == destTerm, "dest == destTerm");
}

// The hash-table key of a fast path.
struct CFvfKey {
    uint32_t destFvf, sourceFvf, transform;
    // Different keys may share a hash; operator== then decides on all three words. Source 0x0007,
    // destination 0x0005 with transform 1 gives 0x0E ^ 0 ^ 1 ^ 5 = 0x0A.
    uint32_t GetHash() const { return (sourceFvf << 1) ^ (destFvf >> 4) ^ transform ^ destFvf; }
    bool operator==(const CFvfKey& other) const {
        return destFvf == other.destFvf && sourceFvf == other.sourceFvf && transform == other.transform;
    }
};

// Deriving from the key puts the compared words in the record itself, so they must not change
// while it is in the table.
struct GrFvfFastPath : CFvfKey {
    GrFvfConvertProc convert = nullptr;
    CHashLink m_hashLink;
};

// Each entry is source format, destination format, transform: X(0x0007, 0x0005, 1) reads grouped
// vertices and writes them transformed, without the group. The list is expanded twice, into the
// pairs and into the functions, so index i names the same conversion in both arrays.
#define ZV_FVF_PAIRS(X)                                                                                          \
    X(0x0005, 0x0001, 0) X(0x0001, 0x0005, 0) X(0x0007, 0x0005, 1) X(0x0105, 0x0101, 0) X(0x0101, 0x0105, 0)     \
    X(0x0105, 0x0105, 1) X(0x0103, 0x0101, 1) X(0x0107, 0x0105, 1) X(0x0305, 0x0301, 0) X(0x0301, 0x0305, 0)     \
    X(0x0305, 0x0305, 1) X(0x0307, 0x0305, 1) X(0x0705, 0x0701, 0) X(0x0701, 0x0705, 0) X(0x0705, 0x0705, 1)     \
    X(0x0707, 0x0705, 1) X(0x0f05, 0x0f01, 0) X(0x0f01, 0x0f05, 0) X(0x0f05, 0x0f05, 1) X(0x0f07, 0x0f05, 1)     \
    X(0x0105, 0x0005, 0) X(0x0305, 0x0005, 0) X(0x0705, 0x0005, 0) X(0x0f05, 0x0005, 0) X(0x0107, 0x0005, 1)     \
    X(0x0307, 0x0005, 1) X(0x0707, 0x0005, 1) X(0x0f07, 0x0005, 1) X(0x0105, 0x0705, 0) X(0x0305, 0x0705, 0)     \
    X(0x0305, 0x0105, 0) X(0x0105, 0x0705, 1) X(0x0305, 0x0705, 1) X(0x0305, 0x0105, 1) X(0x0135, 0x0141, 0)     \
    X(0x0335, 0x0341, 0) X(0x0337, 0x0341, 1) X(0x0337, 0x0343, 0) X(0x0735, 0x0741, 0) X(0x0737, 0x0741, 1)     \
    X(0x0737, 0x0743, 0) X(0x0f37, 0x0f41, 1) X(0x0f37, 0x0f43, 0) X(0x0f35, 0x0f41, 0)

#define ZV_FVF_PAIR(s, d, x) {s, d, x},
#define ZV_FVF_PROC(s, d, x) FastPath<s, d, x>,
const GrFvfConvertProc FAST_PATH_PROCS[] = {ZV_FVF_PAIRS(ZV_FVF_PROC)};
// Adding or removing a pair needs GR_FVF_FAST_PATHS changed with it, or the build stops here.
static_assert(sizeof(FAST_PATH_PROCS) / sizeof(FAST_PATH_PROCS[0]) == GR_FVF_FAST_PATHS, "44 fast paths");

struct FastPathRegistry {
    THash<GrFvfFastPath, CFvfKey> table{&GrFvfFastPath::m_hashLink};
    // After the table: destroyed first, each record leaves the table.
    GrFvfFastPath records[GR_FVF_FAST_PATHS];
    std::once_flag once;
};

// Built on first use, so the order in which other files' statics are initialised does not matter.
FastPathRegistry& Registry() {
    static FastPathRegistry s_registry;
    return s_registry;
}

}  // namespace

const GrFvfPair GR_FVF_FAST_PATH_PAIRS[GR_FVF_FAST_PATHS] = {ZV_FVF_PAIRS(ZV_FVF_PAIR)};

void GrFvfRegisterConverters() {
    FastPathRegistry& registry = Registry();
    // Concurrent callers wait until the table is complete, and later calls change nothing; adding
    // a record twice would corrupt its hash link.
    std::call_once(registry.once, [&registry] {
        for (uint32_t i = 0; i < GR_FVF_FAST_PATHS; ++i) {
            const GrFvfPair& pair = GR_FVF_FAST_PATH_PAIRS[i];
            // ConvertFvf turns the transform on whenever the group is dropped, so it would never
            // look up such a pair listed with transform 0.
            ASSERT_MSG(pair.transform || (pair.destFvf & GR_FVF_GROUP) || !(pair.sourceFvf & GR_FVF_GROUP),
                       "transform || (destFvf & GR_FVF_GROUP) || !(sourceFvf & GR_FVF_GROUP)");
            GrFvfFastPath& record = registry.records[i];
            record.destFvf = pair.destFvf;
            record.sourceFvf = pair.sourceFvf;
            record.transform = pair.transform;
            record.convert = FAST_PATH_PROCS[i];
            // The key words must be set before this, because the hash is computed from them.
            registry.table.Add(&record, record.GetHash());
        }
    });
}

// Null for an unlisted triple, and also before registration; ConvertFvf then takes the generic
// path, which writes the same bytes more slowly.
GrFvfConvertProc IGrFvfFindFastPath(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform) {
    const GrFvfFastPath* record = Registry().table.Find(CFvfKey{destFvf, sourceFvf, transform});
    return record ? record->convert : nullptr;
}

// Runs the generic path without a table lookup. Unlike ConvertFvf it uses the transform flag as
// given, even where the destination drops the group.
void IGrFvfConvertGeneric(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf, uint32_t count,
                          const GrMatrix* matrices, uint32_t matrixCount, bool transform) {
    ASSERT_MSG(!transform || !(destFvf & GR_FVF_GROUP), "!(destFvf & GR_FVF_GROUP)");
    ConvertRun(static_cast<uint8_t*>(dest), static_cast<const uint8_t*>(source), count, matrices, matrixCount,
               sourceFvf, destFvf, transform);
}

// destFirstVertex moves the destination only; source already points at the first vertex to read.
void ConvertFvf(void* dest, uint32_t destFirstVertex, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                uint32_t count, const GrMatrix* matrices, uint32_t matrixCount, bool transform) {
    const uint32_t destSize = GrFvfGetVertexSize(destFvf);
    uint8_t* d = static_cast<uint8_t*>(dest) + size_t(destFirstVertex) * destSize;
    // Equal formats without a transform are one block copy, group words included. The count test
    // keeps memcpy from being given null pointers for an empty run.
    if (!transform && destFvf == sourceFvf) {
        if (count)
            std::memcpy(d, source, size_t(count) * destSize);
        return;
    }
    // Dropping the group loses the link between a vertex and its matrix, so the matrix has to be
    // applied now: 0x0007 to 0x0005 transforms even when the caller passed false.
    transform = transform || ((sourceFvf & GR_FVF_GROUP) && !(destFvf & GR_FVF_GROUP));
    ASSERT_MSG(!transform || !(destFvf & GR_FVF_GROUP), "!transform || !(destFvf & GR_FVF_GROUP)");
    // Comes before the matrix check, so an empty run may pass no matrices.
    if (!count)
        return;
    ASSERT_MSG(!transform || (matrices && matrixCount), "matrices");
    const uint8_t* s = static_cast<const uint8_t*>(source);
    if (GrFvfConvertProc fast = IGrFvfFindFastPath(destFvf, sourceFvf, transform)) {
        fast(d, d + size_t(count) * destSize, s, count, matrices, matrixCount);
        return;
    }
    ConvertRun(d, s, count, matrices, matrixCount, sourceFvf, destFvf, transform);
}

// Passing false does not rule out a transform: ConvertFvf still applies the matrices when the
// source has groups and the destination has none.
void IGrFvfConvert(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf, uint32_t count,
                   const GrMatrix* matrices, uint32_t matrixCount) {
    ConvertFvf(dest, 0, destFvf, source, sourceFvf, count, matrices, matrixCount, false);
}

uint32_t GrFvfPackVector(const float* vector) { return PackVector(vector); }
