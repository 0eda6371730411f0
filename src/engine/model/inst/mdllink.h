// Links: models hung below other models at the action points of their
// skeletons, which then follow their parent.
#pragma once

#include "engine/model/model.h"

#include <cstdint>

class CModel;

// ModelLink and ModelUnlink on the instances (spawn events link this way).
void MdlLink(CModel* parent, uint32_t linkKey, CModel* child, uint32_t options);
void MdlUnlink(CModel* parent, uint32_t linkKey, CModel* child);
