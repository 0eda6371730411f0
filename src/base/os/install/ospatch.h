// Self-patching of the program file.
//
// A running program cannot write its own file, so a new program image is
// written beside it under a temporary name and started; that copy writes
// itself over the program file and starts it; the updated program then
// removes the leftovers. Three processes take part, one after the other,
// each holding the named mutex OS_PATCH_MUTEX_NAME while it works: the first
// two end while holding it, and the next one gets it when the system reports
// its owner gone.
//
// Names: from the program's path P (whose extension is PROGRAM_EXT, none on
// this system) the image is P with ".tmp", and files in the way are moved to
// the numbered names ".000" to ".999" (PathSetExt). A process whose own
// file carries one of those extensions is a patch image.
//
// Downloaded images are applied only when signed (ospatchsign.h).
#pragma once

#include <cstdint>

#define OS_PATCH_MUTEX_NAME "MW-Mutex-OsPatch"

// Writes a new program image and starts it. With data (bytes > 0) the image
// must be signed; an unsigned one is refused and logged, and false comes
// back without anything written. The image goes to path with ".tmp" (path
// when it names an existing file, else this program's own path), or, when
// that name cannot be written, to the first numbered name that can; it is
// started with this run's arguments (see OsPatchRun) and " -image" when
// image is set. Without data the file at path (or this program) is started
// as it is. True when started: the caller then ends the program. A patch
// file that cannot be written or started is fatal. The patch mutex stays
// held until this process ends.
bool OsPatchApply(const void* data, uint32_t bytes, const char16_t* path, bool image);

// Called once at start-up. In a patch image: writes the image over the
// program file, starts it and returns false, and the process must end now.
// In the program: empties the ".tmp" file, deletes the numbered leftovers
// ".000" to ".099" up to the first that cannot go, and returns true; so does
// a patch image whose copy failed (the program goes on unchanged).
bool OsPatchUpdateExe();

// Makes the file at path hold exactly bytes of data (none: an empty file),
// clearing its read-only attribute first. When the file cannot be opened
// it is moved to the first free numbered name and the open is tried again;
// while another process holds it open the open is retried for up to waitMs.
// The file is left readable and executable by everyone and writable only by
// its owner. True when the file holds the data.
bool OsPatch(const char16_t* path, const void* data, uint32_t bytes, uint32_t waitMs);

// Starts the program at programPath with this run's arguments, less the
// switches that carry secrets (OsGetRelaunchArguments), and "-image" when
// image is set. Nothing is inherited. True when the program was started.
bool OsPatchRun(const char16_t* programPath, bool image);
