// Cluster models: small models (ground cover, zone decoration) that the map
// layer draws by the thousand from their raw pieces instead of as
// instances: one geoset per model file, a shared list of textures, and a
// few flags per model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CModelGeometry;

// Cluster flags.
constexpr uint32_t MDL_CLUSTER_FLAG_CLASS_1000 = 0x1;     // the geometry has geometry flag 0x20
constexpr uint32_t MDL_CLUSTER_FLAG_TEXCOORDS = 0x2;      // its geoset has a first or second uv set

// Why a loaded geometry cannot be drawn as a cluster (one geoset, one plain
// material), or null when it can.
const char* MdlClusterWhyNot(const CModelGeometry& geom);
// The cluster flags of an accepted geometry.
uint32_t MdlClusterFlags(const CModelGeometry& geom);

// The distinct textures of one call: a texture path with the folder it is
// read from, matched without regard to ASCII case.
struct MdlClusterTextures {
    struct Entry {
        std::u16string dir;
        std::u16string path;
    };
    std::vector<Entry> entries;

    // The index of the texture of an accepted geometry loaded from
    // fileName; added (set) when it is new. A relative texture path is read
    // from the model file's folder.
    uint32_t FindOrAdd(const char16_t* fileName, const std::u16string& texturePath, bool* added);
    // Where a texture is read from: its folder joined with its path.
    std::u16string FullPath(uint32_t index) const;
};
