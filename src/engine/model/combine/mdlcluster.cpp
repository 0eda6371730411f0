// Cluster models: the acceptance rules, the flags and the shared texture
// list.
#include "engine/model/combine/mdlcluster.h"

#include "base/os/ospath.h"
#include "base/rtl/program/path.h"
#include "base/rtl/str/str.h"
#include "engine/model/file/mdlfile.h"

namespace {

constexpr uint32_t CLUSTER_RENDER_FLAGS = 0x80;         // disable culling, the one flag allowed
constexpr uint32_t CLUSTER_TEX_FLAGS = 0x40000;
constexpr uint32_t CLUSTER_TEX_OP = 7;
constexpr uint32_t CLUSTER_UV_SETS = 0x300;

bool EqualI(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() && !StrCmpI(a.c_str(), b.c_str());
}

}  // namespace

// Returns the first reason the model cannot be a cluster, or null if it can. The order matters:
// the later checks index the first material and its layer, which the earlier ones have shown to
// exist. A model without layered materials passes once it has a texture.
const char* MdlClusterWhyNot(const CModelGeometry& geom) {
    if (geom.geosets.size() != 1)
        return "not one geoset";
    if (geom.MaterialCount() != 1)
        return "not one material";
    if (geom.textureModeFlag)
        return "blit textures";
    if (geom.texturePaths.strings.empty())
        return "no texture";
    if (!geom.m_layeredMtls.empty()) {
        const CModelLayeredMtl& mtl = geom.m_layeredMtls[0];
        if (!mtl.shaderCount || mtl.firstLayer >= geom.m_layers.size())
            return "a material without layers";
        const CModelLayer& layer = geom.m_layers[mtl.firstLayer];
        // Bits outside the allowed masks refuse the material: render flags 0x80 pass, 0x81 do not.
        if ((mtl.renderFlags & ~CLUSTER_RENDER_FLAGS) || (layer.texFlags & ~CLUSTER_TEX_FLAGS) ||
            layer.texOp != CLUSTER_TEX_OP)
            return "a material that is not plain";
    }
    return nullptr;
}

uint32_t MdlClusterFlags(const CModelGeometry& geom) {
    uint32_t flags = 0;
    if (geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_CLASS_1000)
        flags |= MDL_CLUSTER_FLAG_CLASS_1000;
    // Either of the two bits in the mask is enough, and only the first geoset is looked at, as an
    // accepted model has just one.
    if (!geom.geosets.empty() && (geom.geosets[0].fvf & CLUSTER_UV_SETS))
        flags |= MDL_CLUSTER_FLAG_TEXCOORDS;
    return flags;
}

uint32_t MdlClusterTextures::FindOrAdd(const char16_t* fileName, const std::u16string& texturePath, bool* added) {
    std::u16string dir;
    // A relative path means a different file in each model's folder, so the folder is part of the
    // key. An absolute path keeps an empty folder and is shared by models anywhere.
    if (PathIsRelative(texturePath.c_str())) {
        char16_t folder[SYS_MAX_PATH];
        PathGetDir(folder, fileName, SYS_MAX_PATH);
        dir = folder;
    }
    *added = false;
    for (uint32_t i = 0; i < entries.size(); ++i)
        if (EqualI(entries[i].path, texturePath) && EqualI(entries[i].dir, dir))
            return i;
    // Entries are only appended here, so indices handed out earlier stay valid.
    entries.push_back({dir, texturePath});
    *added = true;
    return uint32_t(entries.size() - 1);
}

std::u16string MdlClusterTextures::FullPath(uint32_t index) const {
    // The index must be one that FindOrAdd returned; it is not checked.
    const Entry& entry = entries[index];
    if (entry.dir.empty())
        return entry.path;
    char16_t joined[SYS_MAX_PATH];
    PathCombine(joined, entry.dir.c_str(), entry.path.c_str(), SYS_MAX_PATH);
    return joined;
}
