// The non-client texts (title and hotkey label), kept in a table keyed by
// the frame rather than in its record.
#include "engine/frame/frame_record.h"

void FrameNonClientDestroy(Frame*) {}
