// The per-frame update: which props stand in the visible cells around the
// camera.
#include "core/error/error.h"
#include "engine/map/props/prtypes.h"

#include <cmath>

namespace {

// Refills two lists of props from the partition cells around the camera. PropsUpdate stores the
// camera, turns the smaller of two distances into a square of cells, and asks CellMark which lists
// each cell feeds. Props tagged in a marked cell go into those lists, with an epoch stamp keeping
// out repeats; the globals follow, and listed props without a model get one built. PropsGetListed
// reads what the last update left.
constexpr uint32_t MARK_VISIBLE = 1;
// Bit n of a mark selects lists[n], so these values must keep step with the list order.
constexpr uint32_t MARK_WATER = 2;

bool Bit(const PropsVisGrid& vis, uint32_t layer, int32_t col, int32_t row) {
    if (col < 0 || row < 0 || uint32_t(col) >= vis.cols || uint32_t(row) >= vis.rows)
        return false;
    // Each row starts on a whole word: column 37 is bit 5 of its row's word 1.
    return (vis.layers[layer][uint32_t(row) * vis.wordsPerRow + uint32_t(col) / 32] >> (uint32_t(col) % 32)) & 1;
}

uint32_t CellMark(const PropsVisGrid& vis, int32_t x, int32_t y) {
    // Without layer 0 the grid's bounds are not consulted either: every cell is visible and none
    // is marked for water, even if layer 1 exists.
    if (!vis.layers[0])
        return MARK_VISIBLE;
    const int32_t col = x - vis.originX, row = y - vis.originY;
    uint32_t mark = 0;
    if (Bit(vis, 0, col, row))
        mark |= MARK_VISIBLE;
    if (vis.layers[1] && Bit(vis, 1, col, row))
        mark |= MARK_WATER;
    return mark;
}

IProps::Prop* PropOfTag(const IPartition& partition, const IPartition::Tag& tag) {
    (void)partition;
    return static_cast<IProps::Prop*>(tag.item);
}

}  // namespace

void PropsUpdate(Props* props, const CVector3& cameraPos, const CVector3& cameraTarget, float distance,
                 const PropsVisGrid& vis) {
    ASSERT_MSG(props, "props");
    props->cameraPos = cameraPos;
    props->cameraVec = {cameraTarget.x - cameraPos.x, cameraTarget.y - cameraPos.y, cameraTarget.z - cameraPos.z};
    const CVector3& v = props->cameraVec;
    props->cameraLength = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const float inverse = props->cameraLength > 0 ? 1 / props->cameraLength : 0;
    props->cameraUnit = {v.x * inverse, v.y * inverse, v.z * inverse};

    props->lists[0].clear();
    props->lists[1].clear();
    ++props->listEpoch;
    IPartition& partition = props->partition;
    if (partition.dimsX && partition.dimsY) {
        float reach = props->drawDistance < distance ? props->drawDistance : distance;
        // Written as a negation so that NaN also becomes 0, which still leaves the camera's own
        // cell.
        if (!(reach >= 0))
            reach = 0;
        const float cells = reach * partition.inverseChunkSize;
        // The cap comes before the cast, keeping it in int32_t range. 2.1 cells round up to radius
        // 3, a square of 7 x 7 cells.
        const int32_t radius = cells < 512 ? int32_t(std::ceil(cells)) : 512;
        const float fx = (cameraPos.x - partition.rect.minX) * partition.inverseChunkSize;
        // Rows count downward from maxY, so a larger world y gives a smaller row.
        const float fy = (partition.rect.maxY - cameraPos.y) * partition.inverseChunkSize;
        if (std::isfinite(fx) && std::isfinite(fy) && std::fabs(fx) < 1e6f && std::fabs(fy) < 1e6f) {
            const int32_t cx = int32_t(std::floor(fx)), cy = int32_t(std::floor(fy));
            // For a camera far outside the range turns empty: cx = -10 with radius 3 gives x0 = 0,
            // x1 = -7.
            const int32_t x0 = cx - radius < 0 ? 0 : cx - radius;
            const int32_t y0 = cy - radius < 0 ? 0 : cy - radius;
            const int32_t x1 = cx + radius >= int32_t(partition.dimsX) ? int32_t(partition.dimsX) - 1 : cx + radius;
            const int32_t y1 = cy + radius >= int32_t(partition.dimsY) ? int32_t(partition.dimsY) - 1 : cy + radius;
            for (int32_t y = y0; y <= y1; ++y) {
                for (int32_t x = x0; x <= x1; ++x) {
                    const uint32_t mark = CellMark(vis, x, y);
                    if (!mark)
                        continue;
                    IPartition::Cell& cell = partition.cells[size_t(y) * partition.dimsX + size_t(x)];
                    for (IPartition::Tag* tag = cell.tags.Head(); tag; tag = cell.tags.Next(tag)) {
                        IProps::Prop* prop = PropOfTag(partition, *tag);
                        for (uint32_t list = 0; list < 2; ++list) {
                            // Stamps are kept per list, so a prop already listed as visible can
                            // still join the water list from another cell.
                            if (!(mark & (1u << list)) || prop->listEpoch[list] == props->listEpoch)
                                continue;
                            prop->listEpoch[list] = props->listEpoch;
                            props->lists[list].push_back(prop);
                        }
                    }
                }
            }
        }
    }
    // Globals skip the distance, visibility and stamp tests.
    for (IProps::Prop* prop : props->globals) {
        props->lists[0].push_back(prop);
        props->lists[1].push_back(prop);
    }
    // A prop first listed now gets its model here, before the frame's
    // drawing has begun: the device checks new materials only outside it.
    for (const auto& list : props->lists)
        for (IProps::Prop* prop : list)
            if (!prop->model)
                PropsBuildModel(props, prop);
}

// Adds to indexes without clearing it; the result counts this list's entries only.
uint32_t PropsGetListed(const Props* props, uint32_t list, TArray<uint32_t>* indexes) {
    ASSERT(list < 2);
    for (const IProps::Prop* prop : props->lists[list])
        indexes->Add(prop->propIndex);
    return uint32_t(props->lists[list].size());
}
