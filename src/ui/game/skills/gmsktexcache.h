// The icon texture cache of the skill images: one texture per icon file id,
// shared through reference counts by every skill image that shows it.
// Textures nobody references stay until a trim, so that icons shown again
// soon do not load again; a trim frees the least recently used of them.
//
// One cache object; the skill image class creates it on its first
// registration and destroys it on its last. Game context only.
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>
#include <vector>

// The format every icon is converted to (pixel format, width, height).
struct IconCacheFormat {
    uint32_t format;
    uint32_t width;
    uint32_t height;
};

void IconCacheCreate();
// Every record must be unreferenced.
void IconCacheDestroy();
bool IconCacheExists();
// A copy is kept; null drops the format.
void IconCacheSetFormat(const IconCacheFormat* format);
// Loads the file's texture when it is not cached, adds a reference and
// makes it the most recently used; out (when given) receives a new handle.
void IconCacheAddRef(uint32_t fileId, HGrTexture* out = nullptr);
// The file's texture, which must be cached and referenced, as a new
// handle; it becomes the most recently used.
void IconCacheGet(uint32_t fileId, HGrTexture* out);
// Drops one reference of a cached, referenced file.
void IconCacheRelease(uint32_t fileId);
// Loads the file's texture when it is not cached, without a reference and
// without touching the use order.
void IconCachePreload(uint32_t fileId);
// Frees unreferenced records, least recently used first, until keep remain
// or none of the rest may go.
void IconCacheTrim(uint32_t keep);

// What the cache holds, for tests and diagnostics.
uint32_t IconCacheCount();
// The references of a file (0 also when not cached).
uint32_t IconCacheRefCount(uint32_t fileId);
bool IconCacheHas(uint32_t fileId);
// The file ids from least to most recently used.
std::vector<uint32_t> IconCacheOrder();
