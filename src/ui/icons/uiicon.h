// The game's 56 x 56 icons: four bounded caches (items, PvP items, unlocks,
// skills) whose textures every window shares, and the overlay image list
// that gives skill icons their frame and marks. Every getter hands out a
// new texture handle the caller closes; the caches keep theirs until
// eviction or shutdown.
//
// Item ids, PvP rows and unlock indexes come from servers: one that names
// nothing (0, or past its table) gives the empty icon and a log line.
#pragma once

#include "engine/frame/frame.h"

#include <cstdint>

constexpr uint32_t UI_ICON_SIZE = 56;
constexpr uint32_t UI_ICON_ITEM_MAX = 54;
constexpr uint32_t UI_ICON_PVP_MAX = 54;
constexpr uint32_t UI_ICON_UNLOCK_MAX = 54;
constexpr uint32_t UI_ICON_SKILL_MAX = 64;
// PvP keys are row x UI_ICON_PVP_VARIANTS + variant.
constexpr uint32_t UI_ICON_PVP_VARIANTS = 340;

// Broadcast with the item id (UiMsgValue) when an item's icon changed.
constexpr uint32_t UI_MSG_ICON_UPDATED = 0x10000172;

// Art: the overlay list (5 images in a 256 x 128 file) and the placeholder.
constexpr uint32_t UI_ICON_OVERLAY_ART = 104946;
constexpr uint32_t UI_ICON_OVERLAY_COUNT = 5;
constexpr uint32_t UI_ICON_PLACEHOLDER_ART = 122685;

// UiIconDrawSkill flags.
constexpr uint32_t UI_ICON_DRAW_DIMMED = 0x1;
constexpr uint32_t UI_ICON_DRAW_PLACEHOLDER = 0x4;
constexpr uint32_t UI_ICON_DRAW_MARK_A = 0x8;    // overlay 3
constexpr uint32_t UI_ICON_DRAW_MARK_B = 0x10;   // overlay 4
// UiIconImageListCreate flags.
constexpr uint32_t UI_ICON_LIST_OPAQUE = 0x1;

// The explicit start-up and shutdown of the icon statics: the caches and
// the overlay list.
HFrameImageList UiIconInit();
void UiIconShutdown();
bool UiIconIsInitialized();

HGrTexture UiIconGetItem(uint32_t itemId);
HGrTexture UiIconGetPvpItem(uint32_t pvpIndex, uint32_t variant);
HGrTexture UiIconGetUnlock(uint32_t unlockIndex);
// The skill cache's texture for a skill, as a new handle.
HGrTexture UiIconGetSkill(uint32_t skillId);
// The item's icon changed: its entry goes and UI_MSG_ICON_UPDATED is sent.
void UiIconItemChanged(uint32_t itemId);
void UiIconForgetItem(uint32_t itemId);

// An empty list of count icons (indexes 0 to count - 1 allocated).
HFrameImageList UiIconImageListCreate(uint32_t count, uint32_t flags);
// A skill icon (0: none) with its frame and marks into image index.
void UiIconDrawSkill(HFrameImageList imgList, uint32_t index, uint32_t skillId, uint32_t flags);
// A texture file (a UTF-8 archive path or art name) with the frame.
void UiIconDrawFile(HFrameImageList imgList, uint32_t index, const char* fileName);
