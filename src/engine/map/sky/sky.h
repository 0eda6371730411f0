// The sky around the camera: a dome with up to two blended sky layers (the
// two heaviest environments of the sky group), a sun billboard, and up to
// two flat cloud layers at the altitudes of the two heaviest environments
// of the cloud group, each with an alpha texture that hides the clouds
// where the ground rises into them.
//
// The environment owns the sky and drives it: it hands over its weight
// lists and, by index, what each environment says of the sky and the
// clouds. Materials are rebuilt only when the chosen environments change
// (or after SkyInvalidate). Everything runs on the game context's thread.
#pragma once

#include "base/rtl/math/math.h"
#include "base/rtl/math/rect.h"
#include "base/rtl/mem/array.h"
#include "engine/gr/gr.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

// One entry of a weight list; index -1 is the global environment.
struct SkyChoice {
    int32_t index;
    float weight;
};

// What an environment says of the sky (names may be null).
struct SkyLayerSource {
    const char16_t* textures[3];
};
// ... and of its clouds.
struct SkyCloudSource {
    const char16_t* texture;
    float altitude;    // above z = 0 (up is -z)
    float opacity;
    float tiling;
    float speed;
};
using SkyLayerSourceOf = std::function<SkyLayerSource(int32_t index)>;
using SkyCloudSourceOf = std::function<SkyCloudSource(int32_t index)>;

// The blended numbers the sky reads each frame.
struct SkyLook {
    float domeScale = 1;
    float hazeOffset = 0;
    float hazeDistance = 0;
    float cloudScrollX = 0, cloudScrollY = 0;
    float sunSize = 0;
    const char16_t* sunTexture = nullptr;   // compared by address: names are interned
    float sunAngle = 0;
    CVector3 sunDirection = {0, 0, 1};
    uint32_t fogColour = 0xFF808080;        // ARGB
};

constexpr uint32_t SKY_MAX_LAYERS = 2;
constexpr uint32_t SKY_MAX_CLOUD_ALPHAS = 5;
constexpr float SKY_FAR_DISTANCE = 33941.0f;
// The cloud disc's radius, and the width of its texture space.
constexpr float SKY_CLOUD_RADIUS = 28072.0f;
constexpr float SKY_CLOUD_SPAN = 56144.0f;
constexpr uint32_t SKY_RING_VERTICES = 24;
constexpr uint32_t SKY_DOME_RINGS = 11;
constexpr uint32_t SKY_CLOUD_RINGS = 7;

// Which environments a set of materials was built for; count 0xFFFFFFFF
// forces a rebuild.
struct SkyKeys {
    uint32_t count = 0xFFFFFFFF;
    int32_t index[SKY_MAX_LAYERS] = {0, 0};
    bool operator==(const SkyKeys&) const = default;
};

struct SkyCloudAlpha {
    float altitude;
    HGrTexture texture;
};

struct SkyCloudLayer {
    HGrModel model = nullptr;
    uint32_t hasAlpha = 0;
};

struct MapSky {
    float farDist = 0;
    uint32_t created = 0;
    SkyKeys keys;
    HGrTexture m_placeHolderTexture = nullptr;
    uint32_t hasThirdTexture = 0;
    uint32_t m_useShaders = 0;
    HGrModel model1 = nullptr, model2 = nullptr;
    HGrMaterialProgram pixelPrograms[4] = {};
    HGrMaterialProgram vertexPrograms[2] = {};
    uint32_t constantIds[5] = {};   // weights 0 and 1, scrolls 1 and 2, haze scale
    std::unordered_map<std::u16string, HGrTexture> textureCache;
    float cloudScroll[2] = {0, 0};   // the painted clouds' offsets
    TArray<SkyChoice> m_selectArray{8};
    HGrModel sunModel = nullptr;
    SkyLook last;          // the look of the previous update
    uint32_t lastSunSet = 0;
    // The cloud layers.
    HGrGeoset cloudDisc = nullptr;
    SkyCloudLayer clouds[SKY_MAX_LAYERS];
    std::vector<SkyCloudAlpha> cloudAlphas;
    SkyKeys cloudKeys;
    TArray<SkyChoice> cloudWeights{8};
    float cloudOffset[2] = {0, 0};
    // What the last update chose, for drawing.
    SkyCloudSource cloudSources[SKY_MAX_LAYERS] = {};
    CRect mapRect{};
};

// The layer names of texture files: archive paths only.
// A sky over the map rectangle; nothing is built before the first update.
MapSky* SkyCreate(float farDistance, const CRect& mapRect);
// Null does nothing.
void SkyDestroy(MapSky* sky);
// The next updates rebuild the sky's and the clouds' materials.
void SkyInvalidate(MapSky* sky);

// Terrain heights for the cloud alpha textures: the height (up positive)
// of sample (x, y) of a grid of dims.x x dims.y samples covering the map.
struct SkyHeights {
    uint32_t width = 0, height = 0;
    std::function<float(uint32_t x, uint32_t y)> at;
};
// A cloud alpha texture for the altitude unless one exists; a sixth
// altitude is logged and gets none.
void SkyAddCloudAlpha(MapSky* sky, float altitude, float thickness, const SkyHeights& heights);
// The alpha (0 to 1) of ground at height g under clouds at altitude A of
// thickness t.
float SkyCloudAlphaAt(float g, float altitude, float thickness);

// Per frame. sky: the sky weight list; clouds: the cloud weight list (both
// sorted and cut to two here, stably); wind: the wind's unit direction.
void SkyUpdate(MapSky* sky, float elapsed, const SkyLook& look, TArray<SkyChoice>* skyList, const SkyLayerSourceOf& layers,
               TArray<SkyChoice>* clouds, const SkyCloudSourceOf& cloudOf, const CVector3& wind);
// The cloud models, then the dome's and the sun's, for the camera at camera.
void SkyAddModels(MapSky* sky, const CVector3& camera, TArray<HGrModel>* models);
// A texture of the sky's cache (loaded on first use); the placeholder for
// a name that cannot be loaded.
HGrTexture SkyTexture(MapSky* sky, const char16_t* name);

// Sorts heaviest first, keeping the order of equal weights, and keeps the
// two heaviest, scaled to sum 1 when there were more.
void SkySelect(TArray<SkyChoice>* list);
// The dome's and the cloud disc's geometry (vertex format 265).
struct SkyVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
void SkyDomeGeometry(float farDistance, std::vector<SkyVertex>* vertices, std::vector<uint16_t>* indices);
void SkyCloudGeometry(std::vector<SkyVertex>* vertices, std::vector<uint16_t>* indices);
// The sun square's corners for a direction and a half-size.
void SkySunCorners(const CVector3& direction, float farDistance, float halfSize, CVector3 corners[4]);
