// The icon statics, for the tests and the benchmark.
#pragma once

#include "ui/icons/uiiconcache.h"

enum UiIconKind : uint32_t {
    UI_ICON_KIND_ITEM,
    UI_ICON_KIND_PVP,
    UI_ICON_KIND_UNLOCK,
    UI_ICON_KIND_SKILL,
    UI_ICON_KINDS,
};

// Null before UiIconInit and after UiIconShutdown.
TIconCache* UiIconGetCache(UiIconKind kind);
HFrameImageList UiIconGetOverlays();
