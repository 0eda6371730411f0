// What the loading screen's files share: the texts of the download's
// progress, the background picture and the art the screen names.
#pragma once

#include "engine/controls/ctlimg.h"
#include "engine/gr/gr.h"

#include <cstdint>

// Art (archive file ids) and the map that never gets a still of itself.
constexpr uint32_t LD_ART_HEADER = 205453;         // 8 x 32
constexpr uint32_t LD_ART_REGION_DEFAULT = 134761;
constexpr uint32_t LD_REGIONS = 27;
constexpr uint32_t LD_MAP_NO_STILL = 855;

// String ids of the screen's texts.
constexpr uint32_t LD_TEXT_CONNECTING = 680;
constexpr uint32_t LD_TEXT_KB = 681;           // %num1% KB at %num2% KB/s
constexpr uint32_t LD_TEXT_MB = 682;           // %num1%.%num2% MB at %num3% KB/s
constexpr uint32_t LD_TEXT_MORE_FILES = 683;
constexpr uint32_t LD_TEXT_LOADING = 684;
constexpr uint32_t LD_TEXT_FAILED = 685;
constexpr uint32_t LD_TEXT_FILES_LEFT = 686;   // %num1% files
constexpr uint32_t LD_TEXT_EMPTY = 1;
constexpr uint32_t LD_TEXT_LITERAL = 8;

// Device metric 3 (the frame cap) while the screen shows.
constexpr uint32_t LD_FRAME_CAP = 60;
// Texts change at most this often, and only when the tracker's key does.
constexpr uint32_t LD_TEXT_INTERVAL_MS = 100;

// The region picture of a region value of the map's row; values past the
// table take the default picture.
uint32_t LdRegionArt(uint32_t region);

// The phase text of the tracker's figures (rotating-buffer coded text).
// Phase 1 is never produced by the tracker: fatal.
const char16_t* LdPhaseText(uint32_t phase, uint32_t bytes, uint32_t bytesPerSecond);
// The files-left text: empty for -1.
const char16_t* LdFilesText(int32_t filesLeft);

// The background's image record, made for the map (its region, or a still
// of it when reuse is asked and possible). The caller sends it to the image
// control and closes the material.
void LdBackgroundMake(uint32_t mapId, bool reuse, CtlImgImage* image);
// The still: the current target read back at the screen's size, scaled to
// sides that are powers of two of at most 1024, as a texture of one level;
// null for a zero size.
HGrTexture LdCaptureTexture(uint32_t width, uint32_t height);
