// The decoder's shared tables, built once by Mp3Startup and only read after:
// those the standard defines by formula are computed, the rest (bands,
// slen, pre-emphasis, the synthesis window) are its data.
#pragma once

#include <cstdint>

// Scale factor bands of one sampling frequency: boundaries in lines.
struct Mp3BandTable {
    uint16_t longBands[23];    // 22 bands of long blocks, ending at 576
    uint16_t shortBands[14];   // 13 bands of one short window, ending at 192
};

// Rows: 22.05, 24, 16 kHz (MPEG-2), 44.1, 48, 32 kHz (MPEG-1), 11.025, 12,
// 8 kHz (MPEG 2.5).
extern const Mp3BandTable g_mp3Bands[9];
extern const uint8_t g_mp3Slen[16][2];          // MPEG-1 scalefac_compress -> slen1, slen2
extern const uint8_t g_mp3Pretab[22];
// MPEG-2 band counts per scale-factor group: [class][block kind: long,
// short, mixed][group].
extern const uint8_t g_mp3Mpeg2Bands[6][3][4];
// The synthesis window's first 257 coefficients of ISO/IEC 11172-3 Table
// 3-B.3 in units of 2^-16 (every coefficient is such a multiple); the rest
// follow by symmetry.
extern const int32_t g_mp3WindowHalf[257];

struct alignas(16) Mp3Tables {
    float power[8208];               // i^(4/3)
    float gainHalf[256];             // 2^(-k/2)
    float gainQuarter[256];          // 2^(-2k)
    alignas(16) float imdctWindow[4][36];   // by block type; [2] holds the short window in 0..11
    alignas(16) float imdctLong[18][18];    // DCT-IV of 18 lines: [k][m]
    alignas(16) float imdctShort[6][12];    // 12-point IMDCT of 6 lines: [k][i]
    float aliasCs[8];
    float aliasCa[8];
    float dctScale[5][16];           // 1 / (2 cos((2n + 1) pi / 2N)) for N = 32, 16, 8, 4, 2
    // D[i] * 32768 arranged for the windowing: for age t (0 the newest
    // matrixing result) 32 coefficients applied to that result's half.
    alignas(16) float synthWindow[16][32];
    float isRatio[7][2];             // MPEG-1 intensity position -> left, right factors
    float isMpeg2[2][32];            // MPEG-2 intensity base^k by intensity scale
};

extern Mp3Tables g_mp3;

void Mp3BuildTables();
void Mp3FreeTables();
bool Mp3TablesBuilt();

// Processor features, the bits of CPUID the kernels care for.
constexpr uint32_t MP3_CPU_MMX = 1;
constexpr uint32_t MP3_CPU_3DNOW = 2;
constexpr uint32_t MP3_CPU_SSE = 4;
// The features this processor reports (0 without CPUID).
uint32_t Mp3ReadCpuFeatures();
// Chooses the kernels as for a processor with these features, in place of
// this one's; ~0u goes back to this processor's. For tests.
void Mp3ForceCpuFeatures(uint32_t features);
uint32_t Mp3GetCpuFeatures();
// Whether the windowing truncates toward zero (the 3DNow! choice, taken only
// on a forced feature word) rather than rounding to nearest.
bool Mp3WindowTruncates();
