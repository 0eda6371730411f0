// The pregame scene's content, which no download supplies here: the nine
// scene models at the file ids the scene reads (a ground disc with the
// scene centre's action point, a backdrop, light props, the focus marker, a
// pedestal, the overlay surface and a sky), the placeholder body that
// stands for a character until composites exist (with the marker's action
// point), and the plain colour textures they name by archive file id. Used
// by tests and by tools/mdltool; never in the product.
#pragma once

#include <cstdint>
#include <vector>

struct PgContentFile {
    uint32_t fileId;
    std::vector<uint8_t> bytes;     // a model's full form (archive stream 2), or a texture
    bool model;
    std::vector<uint8_t> compact;   // a model's compact form, as a download delivers it (stream 0)
};

// The scene's nine models and the textures they name.
std::vector<PgContentFile> PgContentScene();
// The focus marker alone, with its texture.
std::vector<PgContentFile> PgContentMarker();
// The placeholder body (PG_BODY_FILE_ID) and its texture: a figure 70 units
// tall standing on z = 0, one second-long sequence per idle animation id,
// the marker's action point (the head point portraits look at) in the middle
// of its face.
std::vector<PgContentFile> PgContentBody();
