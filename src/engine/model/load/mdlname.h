// Names of model files: an archive path (a file id of the default archive)
// or a disk path, how messages name them, and where the lineage names a
// model file carries lead.
//
// Lineage names come from downloaded content. A model from the archive may
// name only archive files; a model on disk may also name disk files, but
// only relative ones that stay inside its own folder, so that no model
// makes the client open an arbitrary path.
#pragma once

#include <cstddef>
#include <string>

// The longest full path a lineage name may become.
constexpr size_t MDL_MAX_PATH = 260;

// Whether a name is an archive path rather than a disk path.
bool MdlIsArchiveName(const std::u16string& name);
// How messages name a model file: its archive id printed "%#08x", or its
// path.
std::u16string MdlNameReference(const std::u16string& name);
// Whether a disk path is absolute (a root or a drive).
bool MdlIsFullDiskPath(const std::u16string& name);
// The length of a path's folder part, its last separator included.
size_t MdlDirectoryLength(const std::u16string& path);
// The file a lineage name of the model file from names: an archive name as
// it stands; a disk name only when from is a disk file and the name is
// relative with no empty, "." or ".." part, joined to from's folder and no
// longer than MDL_MAX_PATH. False for a name that cannot be used.
bool MdlLineageResolve(const std::u16string& from, const std::u16string& name, std::u16string* full);
