// Model handles and the small accessors and setters of the model API.
#include "engine/model/mdlapi.h"

// The engine's half of the link guard (model.h): in the file of the handle
// accessor, which every engine function on a model pulls into the program.
void ModelEngineLinkGuard() {}
