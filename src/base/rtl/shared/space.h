// The shared buffer space: a process-wide cache of heap buffers for
// short-lived work areas. Buffers of up to SPACE_CACHE_LIMIT bytes stay
// cached after release and are handed out again, so that per-frame work does
// not reallocate; larger ones go back to the heap. Any thread may use it.
//
// A request always takes the largest free buffer, even when a smaller one
// would do; buffers only grow, so the cache settles on a few buffers of the
// largest sizes in use. Every buffer must be back by process exit: a buffer
// still handed out then is a fatal assertion ("spaceReleased").
#pragma once

#include <cstddef>

constexpr size_t SPACE_CACHE_LIMIT = 65536;

// A buffer of at least bytes (> 0); with zero set its first bytes are
// cleared. A buffer taken from the cache keeps its old contents otherwise.
void* SpaceAlloc(size_t bytes, bool zero);
// buffer must come from SpaceAlloc and not have been released since.
void SpaceFree(void* buffer);
