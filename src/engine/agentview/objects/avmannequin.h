// Mannequins: posed player figures the character client places in the
// world (up to 64, by index), dressed in the composite items the server
// lists, drawn at two and a half times their size in a frozen pose when
// near the camera. Their item files are asked of the content download once
// each. Game thread only.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/mem/array.h"
#include "base/rtl/shared/handle.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"

#include <cstdint>

// A composite's handle (engine/composite), named here so that the item
// client's flag names and the composites' never meet in one unit.
using HComposite = HHandle;

constexpr uint32_t AV_MANNEQUINS = 64;
// The server's record of a figure: appearance, count, then five ids, five
// colours and five dye mixes (a composite's summary without its first word
// doubled).
constexpr uint32_t AV_MANNEQUIN_WORDS = 17;
constexpr uint32_t AV_MANNEQUIN_ITEMS = 5;
constexpr uint32_t AV_MANNEQUIN_ANIMATION = 0x8985FC38;
constexpr float AV_MANNEQUIN_SCALE = 2.5f;
// Figures farther than this from the camera are not drawn.
constexpr float AV_MANNEQUIN_RANGE = 5000.0f;
constexpr uint32_t AV_MANNEQUIN_DOWNLOAD_FLAGS = 16;
// At most this many distinct files are asked for; the figures of later ones
// keep their placeholders.
constexpr uint32_t AV_MANNEQUIN_REQUESTS_MAX = 4096;

struct AvMannequin {
    CVector2 dir{1, 0};
    CVector3 pos{0, 0, 0};
    HComposite composite = nullptr;
    HModel model = nullptr;
};

// (Re)makes the figure of the index; an index past the 64, a count past
// the five or an id of 0 is logged, and the figure is made of what is left.
void MannequinCreate(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t* ids,
                     const uint32_t* colors, const uint32_t* dyeMixes);
// The server's record as it came.
void MannequinCreateFromWords(uint32_t index, const uint32_t words[AV_MANNEQUIN_WORDS]);
// Closes the figure; its place stays.
void MannequinDestroy(uint32_t index);
void MannequinPlace(uint32_t index, const float position[3], const float direction[2]);
// Adds the figures within range of the point, posed, to the list (a
// reference each).
void MannequinRender(const CVector3& point, TArray<HGrModel>* models);
void MannequinShutdown();
// The entry of an index; null when the table does not reach it.
const AvMannequin* MannequinGet(uint32_t index);

// Where the figures' files are asked for (null: nowhere).
using MannequinDownloadFunc = void (*)(uint32_t count, const uint32_t* fileIds, uint32_t flags);
void MannequinSetDownload(MannequinDownloadFunc download);
