// The model loader: the geometry and skeleton records of a model file, read
// once per file name into the model cache (mdlrecord.h) and shared by every
// instance of the file. Loading is synchronous: it waits for the file's
// bytes. Runs on the thread that owns the models.
#pragma once

#include "base/rtl/shared/handle.h"

class CMdlGeometryRecord;
class CMdlSkeletonRecord;

// The records of the model file name (a disk path or the archive path of a
// file id; archive models are read from their full form, expanded from the
// compact form when it is missing). Each out pointer is optional. A kind
// already in the cache is returned as it is and not read again; a kind
// that is not gets a new record, added to the cache before its file is
// read, so a file that cannot be read leaves an empty record that later
// requests return. file, when given, receives the open model file (an
// HFile the caller closes; null when it could not be opened); otherwise
// the file is closed before returning.
void ModelFileLoad(const char16_t* name, CMdlGeometryRecord** geom, CMdlSkeletonRecord** skel, HHandle* file);
