// The "null" back end: the runtime core alone, which draws nothing and
// keeps no log; misuse is a fatal assertion.
#include "sys/d3d9/d3d9_device.h"

namespace d3d9 {

const SysD3d9Backend g_nullBackend = {"null", false, true, nullptr};

}   // namespace d3d9
