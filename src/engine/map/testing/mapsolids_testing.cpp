/*
 * Writes a generated map into the archive, loads it as the current map, and reads the collision
 * planes of its placed models straight from their model files. The load has to come first, because
 * the reader takes its placements from the current map. Both steps report failure by returning
 * false with a reason in why.
 */
#include "engine/map/testing/mapsolids_testing.h"

#include "base/file/file.h"
#include "base/rtl/shared/handle.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/props/props.h"
#include "engine/map/props/prworld_testing.h"
#include "engine/map/record/maprecord.h"
#include "engine/map/sight/sight.h"
#include "engine/map/terrain/trntexture_testing.h"
#include "engine/map/testing/mapwrite_testing.h"
#include "engine/model/collision/mdlcoll.h"
#include "engine/model/compact/mdldecomp.h"
#include "engine/model/model.h"

namespace {

bool WriteStream(uint32_t fileId, uint32_t stream, const uint8_t* data, size_t bytes) {
    HFile file = ArchiveFileOpen(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return false;
    FileWrite(file, data, uint32_t(bytes));
    HandleClose(file);
    return true;
}

}  // namespace

bool MapTestLoadWorldWithProps(uint32_t fileId, uint32_t seed, uint32_t chunks, std::string* why) {
    std::vector<PropsWorldFile> files;
    const MapBytes image = MapWriteWorldWithProps(fileId, seed, chunks, &files);
    bool written = true;
    // The write stands left of the &&, so it still runs after an earlier one has failed.
    for (const PropsWorldFile& file : files)
        written = WriteStream(file.fileId, 0, file.bytes.data(), file.bytes.size()) && written;
    // These ids must match the names the terrain chunk depends on: for map 1000, ground 0 goes to
    // 1001.
    for (uint32_t k = 0; k < TRN_TEST_GROUNDS; ++k) {
        const MapBytes texture = TrnTestTileTexture(TrnTestGround(k), seed);
        written = WriteStream(fileId + 1 + k, 0, texture.data(), texture.size()) && written;
    }
    const std::u16string name = MapArchiveName(fileId);
    TArray<uint8_t> bloated;
    MsProgress progress;
    // The conversion builds the sight layer from the props, reading their model files, so those
    // are written before this point.
    if (!MapConvert(name.c_str(), uint32_t(image.size()), image.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOATED, &progress,
                    &bloated, nullptr, nullptr)) {
        *why = "the generated world does not convert";
        return false;
    }
    written = WriteStream(fileId, 0, image.data(), image.size()) && written;
    written = WriteStream(fileId, 1, bloated.Ptr(), bloated.Count()) && written;
    if (!written) {
        *why = "the archive cannot be written";
        return false;
    }
    // A map without a sight layer counts as a failure, since that layer is what callers compare
    // against.
    if (MapLoad(name.c_str(), 0, nullptr, nullptr) != 1 || !MapGetCurrent()->sight) {
        *why = "the generated world does not load with a sight layer";
        return false;
    }
    return true;
}

// Needs a loaded map. When a model file is missing, out keeps the placements read before it.
bool MapTestReadPlacedSolids(std::vector<MapTestPlacedSolids>* out, std::string* why) {
    out->clear();
    TArray<PropsPlacement> placements(64);
    PropsGetPlacements(static_cast<Props*>(MapGetCurrent()->props), &placements);
    for (const PropsPlacement& p : placements) {
        MapTestPlacedSolids placed{};
        const GrVector3 position = {p.position.x, p.position.y, p.position.z};
        const GrVector3 forward = {p.vectorA.x, p.vectorA.y, p.vectorA.z};
        const GrVector3 up = {p.vectorB.x, p.vectorB.y, p.vectorB.z};
        ModelCalcPlacementAxes(&position, &forward, &up, p.scale, placed.rows[0], placed.rows[1], placed.rows[2]);
        HFile file =
            ArchiveFileOpen(nullptr, ExtractArchiveFileId(p.modelFileName), MDL_STREAM_FULL, FILE_OPEN_READ, nullptr);
        if (!file) {
            *why = "a placed model's file is missing";
            return false;
        }
        TArray<uint32_t> kinds, counts;
        TArray<CPlane> planes;
        ModelReadPlanes(file, &kinds, &counts, &planes);
        HandleClose(file);
        // The planes of all solids lie end to end in one array: with counts 6 and 5, the first
        // solid takes planes 0 to 5 and the second 6 to 10.
        uint32_t first = 0;
        for (uint32_t s = 0; s < kinds.Count(); ++s) {
            placed.solids.push_back(
                {kinds[s], std::vector<CPlane>(planes.Ptr() + first, planes.Ptr() + first + counts[s])});
            first += counts[s];
        }
        // A plain cast would turn a negative id into a huge one, -1 into 0xFFFFFFFF, so every
        // negative id maps to the one marker.
        placed.id = p.propId < 0 ? SIGHT_NO_ID : uint32_t(p.propId);
        out->push_back(std::move(placed));
    }
    return true;
}
