// The GUID key on its own, so that the map writer can scramble a GUID
// without the rest of the parameters.
#include "base/rtl/str/str.h"
#include "core/error/error.h"
#include "engine/map/mapparams.h"

uint32_t MapParamsGuidKey(const char16_t* filename) {
    ASSERT(filename[0]);
    return 2 * StrHashI(filename + 1) ^ StrHashI(filename);
}
