// The model file's format is in file/mdlfile.h; this path stays only while
// code written against the engine's earlier layout lands.
#pragma once

#include "engine/model/file/mdlfile.h"
