/*
 * Fills the lookup tables an MP3 decoder reads while it runs. Some tables are constant data here;
 * the rest are computed into g_mp3 by Mp3BuildTables, which takes a lock, lets one caller do the
 * work and sets a started flag last. A thread that sees the flag set may read g_mp3 without
 * locking. Apart from the tables, two atomics hold the processor feature word and the rounding
 * choice derived from it, and these can be changed again after the build.
 */
#include "engine/sound/mp3/mp3tables.h"

#include "engine/sound/mp3/mp3huffman.h"
#include "core/error/error.h"
#include "sys/sysinfo/sysinfo.h"

#include <atomic>
#include <cmath>
#include <mutex>

Mp3Tables g_mp3;

const Mp3BandTable g_mp3Bands[9] = {
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},   // 22.05 kHz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},   // 24 kHz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},   // 16 kHz
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},    // 44.1 kHz
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},    // 48 kHz
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},   // 32 kHz
    // The MPEG 2.5 rates have bands of their own, which encoders write and
    // other decoders read: the 2.5 rates are no part of the standards.
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},   // 11.025 kHz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},   // 12 kHz
    {{0, 12, 24, 36, 48, 60, 72, 88, 108, 132, 160, 192, 232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
     {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}},   // 8 kHz
};

const uint8_t g_mp3Slen[16][2] = {
    {0, 0}, {0, 1}, {0, 2}, {0, 3}, {3, 0}, {1, 1}, {1, 2}, {1, 3},
    {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}, {4, 2}, {4, 3},
};

const uint8_t g_mp3Pretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

// Each row adds up to the scale factors sent: 21 for long blocks, 36 for short (12 bands of 3
// windows) and 33 for mixed (6 long bands, then 9 short bands of 3 windows).
const uint8_t g_mp3Mpeg2Bands[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},
    {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},
    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},
};

// Entry 256 is the centre and the peak, 75038 / 65536 or about 1.145. Entries 1 to 255 serve
// twice, as WindowCoefficient mirrors them into 257 to 511.
const int32_t g_mp3WindowHalf[257] = {
    0, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -3, -3, -4, -4, -5,
    -5, -6, -7, -7, -8, -9, -10, -11, -13, -14, -16, -17, -19, -21, -24, -26,
    -29, -31, -35, -38, -41, -45, -49, -53, -58, -63, -68, -73, -79, -85, -91, -97,
    -104, -111, -117, -125, -132, -139, -147, -154, -161, -169, -176, -183, -190, -196, -202, -208,
    213, 218, 222, 225, 227, 228, 228, 227, 224, 221, 215, 208, 200, 189, 177, 163,
    146, 127, 106, 83, 57, 29, -2, -36, -72, -111, -153, -197, -244, -294, -347, -401,
    -459, -519, -581, -645, -711, -779, -848, -919, -991, -1064, -1137, -1210, -1283, -1356, -1428, -1498,
    -1567, -1634, -1698, -1759, -1817, -1870, -1919, -1962, -2001, -2032, -2057, -2075, -2085, -2087, -2080, -2063,
    2037, 2000, 1952, 1893, 1822, 1739, 1644, 1535, 1414, 1280, 1131, 970, 794, 605, 402, 185,
    -45, -288, -545, -814, -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351, -3705, -4063, -4425, -4788,
    -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597, -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585,
    -9727, -9838, -9916, -9959, -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134,
    6574, 5959, 5288, 4561, 3776, 2935, 2037, 1082, 70, -998, -2122, -3300, -4533, -5818, -7154, -8540,
    -9975, -11455, -12980, -14548, -16155, -17799, -19478, -21189, -22929, -24694, -26482, -28289, -30112, -31947, -33791, -35640,
    -37489, -39336, -41176, -43006, -44821, -46617, -48390, -50137, -51853, -53534, -55178, -56778, -58333, -59838, -61289, -62684,
    -64019, -65290, -66494, -67629, -68692, -69679, -70590, -71420, -72169, -72835, -73415, -73908, -74313, -74630, -74856, -74992,
    75038,
};

namespace {

// Set with release after the last table is written, so an acquire load that reads true also sees
// the finished tables.
std::atomic<bool> s_mp3Started{false};
std::mutex s_startLock;
std::atomic<uint32_t> s_features{0};
std::atomic<bool> s_truncate{false};

// The synthesis window coefficient D[i] of the standard, i = 0..511.
double WindowCoefficient(int i) {
    if (i <= 256)
        return g_mp3WindowHalf[i] / 65536.0;
    // The prototype filter is symmetric; the window carries its sign
    // changes every 64 coefficients.
    const int mirror = 512 - i;
    // For i = 257 the mirror is 255, whose -74992 turns into +74992 beside the centre. For i = 320
    // the mirror is 192, a multiple of 64, so 6574 keeps its sign.
    const double d = g_mp3WindowHalf[mirror] / 65536.0;
    return mirror % 64 == 0 ? d : -d;
}

// Writes g_mp3 without any locking of its own; the caller holds s_startLock. The arithmetic is
// done in double and narrowed only on storing.
void BuildTransforms() {
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 36; ++i) {
        const double normal = std::sin(pi / 36 * (i + 0.5));
        g_mp3.imdctWindow[0][i] = static_cast<float>(normal);
        // Block type 1 leads from long to short blocks: the long sine's rise up to 17, flat to 23,
        // the short sine's fall to 29, then zeros.
        double start = i < 18 ? normal : i < 24 ? 1.0 : i < 30 ? std::sin(pi / 12 * (i - 18 + 0.5)) : 0.0;
        // Block type 3 is the start window reversed in time: zeros, a short rise, a flat part,
        // then the long fall.
        double stop = i < 6 ? 0.0 : i < 12 ? std::sin(pi / 12 * (i - 6 + 0.5)) : i < 18 ? 1.0 : normal;
        g_mp3.imdctWindow[1][i] = static_cast<float>(start);
        g_mp3.imdctWindow[3][i] = static_cast<float>(stop);
        g_mp3.imdctWindow[2][i] = i < 12 ? static_cast<float>(std::sin(pi / 12 * (i + 0.5))) : 0.0f;
    }
    // The 36-point IMDCT folds into an 18-point DCT-IV.
    for (int k = 0; k < 18; ++k)
        for (int m = 0; m < 18; ++m)
            g_mp3.imdctLong[k][m] = static_cast<float>(std::cos(pi / 18 * (m + 0.5) * (k + 0.5)));
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 12; ++i)
            g_mp3.imdctShort[k][i] = static_cast<float>(std::cos(pi / 24 * (2 * i + 1 + 6) * (2 * k + 1)));
    // Each coefficient becomes a butterfly pair with cs² + ca² = 1, so the rotation keeps the
    // energy. For -0.6 the root is about 1.166, giving cs = 0.857 and ca = -0.514.
    static const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (int i = 0; i < 8; ++i) {
        const double sq = std::sqrt(1.0 + c[i] * c[i]);
        g_mp3.aliasCs[i] = static_cast<float>(1.0 / sq);
        g_mp3.aliasCa[i] = static_cast<float>(c[i] / sq);
    }
    // Level 0 has 16 factors and each further level half as many, down to the single 0.7071 at
    // level 4. Entries past n / 2 stay zero from static storage.
    for (int level = 0, n = 32; n >= 2; ++level, n /= 2)
        for (int i = 0; i < n / 2; ++i)
            g_mp3.dctScale[level][i] = static_cast<float>(0.5 / std::cos((2 * i + 1) * pi / (2 * n)));
    // The index comes to 32 * age + j, so age 3 and j = 5 read D[101], and the last, age 15 and j
    // = 31, reads D[511].
    for (int age = 0; age < 16; ++age)
        for (int j = 0; j < 32; ++j)
            g_mp3.synthWindow[age][j] =
                static_cast<float>(WindowCoefficient(64 * (age / 2) + 32 * (age % 2) + j) * 32768.0);
    for (int p = 0; p < 7; ++p) {
        if (p == 6) {
            // tan(pi/2): everything to the left.
            g_mp3.isRatio[p][0] = 1.0f;
            g_mp3.isRatio[p][1] = 0.0f;
            continue;
        }
        // The two factors add up to 1: position 0 puts everything to the right, and position 3,
        // where the tangent is 1, gives 0.5 to each side.
        const double r = std::tan(p * pi / 12);
        g_mp3.isRatio[p][0] = static_cast<float>(r / (1 + r));
        g_mp3.isRatio[p][1] = static_cast<float>(1 / (1 + r));
    }
    // Scale 0 loses a factor of 2^(1/4) per step and scale 1 a factor of 2^(1/2), so [0][4] and
    // [1][2] are both 0.5.
    for (int scale = 0; scale < 2; ++scale)
        for (int k = 0; k < 32; ++k)
            g_mp3.isMpeg2[scale][k] = static_cast<float>(std::pow(2.0, -0.25 * (scale + 1) * k));
}

}  // namespace

void Mp3BuildTables() {
    if (s_mp3Started.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(s_startLock);
    // A second caller may have waited while the first one built. Relaxed is enough here, since the
    // mutex already orders the two.
    if (s_mp3Started.load(std::memory_order_relaxed))
        return;
    // The largest Huffman magnitude is 15 plus 13 extra bits, 15 + 8191 = 8206, which still falls
    // inside the table.
    for (int i = 0; i < 8208; ++i)
        g_mp3.power[i] = static_cast<float>(std::pow(double(i), 4.0 / 3.0));
    // gainQuarter shrinks by 4 per step and drops below the smallest float from k = 75 on, where
    // its entries become 0.
    for (int k = 0; k < 256; ++k) {
        g_mp3.gainHalf[k] = static_cast<float>(std::pow(2.0, -0.5 * k));
        g_mp3.gainQuarter[k] = static_cast<float>(std::pow(2.0, -2.0 * k));
    }
    BuildTransforms();
    VERIFY_MSG(Mp3BuildHuffDecoders(), "the Huffman tables form prefix codes");
    // Runs before the flag is set, so a started decoder has a detected feature word. It also
    // replaces any word forced before the first build.
    Mp3ForceCpuFeatures(~0u);
    s_mp3Started.store(true, std::memory_order_release);
}

// The started flag stays set, so a later Mp3BuildTables returns at once and the tables remain
// usable.
void Mp3FreeTables() {
    // Every table lives in static storage: nothing to give back.
}

bool Mp3TablesBuilt() {
    return s_mp3Started.load(std::memory_order_acquire);
}

// MMX is the precondition for the rest: without bit 23 the result is 0 even if the SSE or 3DNow!
// bit is set.
uint32_t Mp3ReadCpuFeatures() {
    SysCpuInfo info{};
    SysGetCpuInfo(&info);
    if (!info.hasCpuid || !(info.features & (1u << 23)))
        return 0;
    uint32_t features = MP3_CPU_MMX;
    if (info.features & (1u << 25))
        features |= MP3_CPU_SSE;
    // The 3DNow! bit comes from extended leaf 0x80000001, which exists only if the highest
    // extended leaf lies above 0x80000000.
    if (info.maxExtendedLeaf > 0x80000000u && (info.extendedFeatures & (1u << 31)))
        features |= MP3_CPU_3DNOW;
    return features;
}

void Mp3ForceCpuFeatures(uint32_t features) {
    // Taken before features is overwritten with the detected word. Tested afterwards it would
    // always be true, and a real processor with 3DNow! but no SSE would then truncate. A forced 3
    // (MMX and 3DNow!) truncates; a forced 7, with SSE added, does not.
    const bool forced = features != ~0u;
    if (!forced)
        features = Mp3ReadCpuFeatures();
    s_features.store(features, std::memory_order_relaxed);
    // One portable kernel set serves every processor; it rounds to nearest,
    // as the SSE and plain kernels did. Only a forced word picks the
    // truncating conversion of the 3DNow!-only choice.
    s_truncate.store(forced && (features & MP3_CPU_3DNOW) && !(features & MP3_CPU_SSE), std::memory_order_relaxed);
}

uint32_t Mp3GetCpuFeatures() {
    return s_features.load(std::memory_order_relaxed);
}

bool Mp3WindowTruncates() {
    return s_truncate.load(std::memory_order_relaxed);
}
