// Links: models hung below other models at the action points of their
// skeletons, which then follow their parent.
#pragma once

#include <cstdint>

class CModel;

// Link options (ModelLink).
constexpr uint32_t MODEL_LINK_TEMPORARY = 0x1;       // unlinked when its animation and particles end
constexpr uint32_t MODEL_LINK_NO_FADE = 0x2;         // keeps its own fade
constexpr uint32_t MODEL_LINK_ALWAYS_UPDATE = 0x4;
constexpr uint32_t MODEL_LINK_WORLD_PLACED = 0x8;
constexpr uint32_t MODEL_LINK_NO_SEQ = 0x10;         // keeps its own sequences

// ModelLink and ModelUnlink on the instances (spawn events link this way).
void MdlLink(CModel* parent, uint32_t linkKey, CModel* child, uint32_t options);
void MdlUnlink(CModel* parent, uint32_t linkKey, CModel* child);
