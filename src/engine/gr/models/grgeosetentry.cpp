// gr.h's geoset creation, in a file of its own: a test program that links
// the recording fake (gr_testing.cpp) takes the fake's from there and never
// pulls this one in beside it.
#include "engine/gr/models/grgeoset.h"

HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t vertexFormat, const void* vertices, uint32_t indexCount,
                         const uint16_t* indices, uint32_t flags) {
    return GrGeosetCreateEx(vertexCount, vertexFormat, vertices, indexCount, indices, 1, nullptr, 0, nullptr, flags);
}
