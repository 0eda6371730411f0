// The model engine's own view of a model handle: the instance behind it.
#pragma once

#include "engine/model/model.h"

class CModel;

// The instance of a model handle; asserts "iModel" when the handle yields
// none. Every engine function that takes an HModel goes through it.
CModel* ModelObject(HModel model);
