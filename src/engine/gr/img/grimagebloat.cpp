// The front end's door to the MTEX bloat: it looks only at the magic, so
// that MTTX files and other images never reach the rebuild.
#include "engine/gr/img/grimage.h"
#include "engine/gr/img/imgmtex.h"

#include <cstring>

uint32_t GrImageBloat(uint32_t bytes, const void* data, TArray<uint8_t>* fileData, ImgMtexBloatState** state) {
    if (!data || bytes < 4 || std::memcmp(data, "MTEX", 4))
        return 0;
    return ImgMtexBloat(bytes, data, fileData, state);
}
