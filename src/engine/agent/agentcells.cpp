/*
 * Keeps a grid of bit sets that answers which agents are near a rectangle. Move clamps a rectangle
 * and, if it differs from the caller's stored one, MoveChanged clears the old cells and sets the
 * new. The stored rectangle is the sole record of where an agent is registered, so it must be
 * passed back unaltered. SetDims has to come first, since with empty dimensions everything clamps
 * to nothing.
 */
#include "engine/agent/agentcells.h"

#include "core/error/error.h"

#include <algorithm>
#include <cmath>
#include <utility>

void CAgentCell::Swap(CAgentCell& other) {
    std::swap(m_data, other.m_data);
    std::swap(m_alloc, other.m_alloc);
    std::swap(m_count, other.m_count);
    std::swap(m_chunk, other.m_chunk);
}

void CAgentCellMap::SetDims(const AgentCellRect& dims) {
    ASSERT(dims.x1 >= dims.x0 && dims.y1 >= dims.y0);
    const uint32_t count = uint32_t(dims.x1 - dims.x0) * uint32_t(dims.y1 - dims.y0);
    m_dims = dims;
    m_reach = {dims.x0 * CELL_SIZE, dims.y0 * CELL_SIZE, dims.x1 * CELL_SIZE, dims.y1 * CELL_SIZE};
    if (count == m_count)
        return;
    // Contents are carried over by cell index, not by coordinates.
    for (std::unique_ptr<CAgentCell[]>& link : m_links) {
        std::unique_ptr<CAgentCell[]> cells(count ? new CAgentCell[count] : nullptr);
        for (uint32_t i = 0; i < std::min(count, m_count); ++i)
            cells[i].Swap(link[i]);
        link = std::move(cells);
    }
    m_count = count;
}

// Guards CellIndex, which checks nothing itself: a stored rectangle reaching past shrunken
// dimensions stops here.
void CAgentCellMap::AssertInside(const AgentCellRect& rect) const {
    ASSERT(rect.x0 >= m_dims.x0);
    ASSERT(rect.y0 >= m_dims.y0);
    ASSERT(rect.x1 <= m_dims.x1);
    ASSERT(rect.y1 <= m_dims.y1);
}

bool CAgentCellMap::Move(uint32_t link, uint32_t agent, AgentCellRect* stored, AgentCellRect rect) {
    Clamp(&rect);
    return MoveClamped(link, agent, stored, rect);
}

void CAgentCellMap::MoveChanged(uint32_t link, uint32_t agent, AgentCellRect* stored, const AgentCellRect& rect) {
    // A rectangle without area holds no cell, wherever it lies (an agent
    // starts with the empty one).
    if (stored->x1 > stored->x0 && stored->y1 > stored->y0) {
        AssertInside(*stored);
        for (int32_t y = stored->y0; y < stored->y1; ++y)
            for (int32_t x = stored->x0; x < stored->x1; ++x)
                m_links[link][CellIndex(x, y)].ClearBit(agent);
    }
    // A rectangle without area sets no bits, so moving to the empty one unregisters the agent.
    if (rect.x1 > rect.x0 && rect.y1 > rect.y0) {
        AssertInside(rect);
        for (int32_t y = rect.y0; y < rect.y1; ++y)
            for (int32_t x = rect.x0; x < rect.x1; ++x)
                m_links[link][CellIndex(x, y)].SetBits(agent, 1, 1);
    }
    *stored = rect;
}

// The result is the scratch set itself, so it lasts only until the caller's next query with the
// same scratch.
const CBitArray& CAgentCellMap::Query(CBitArray* scratch, uint32_t link, AgentCellRect rect) const {
    ASSERT(link < LINKS);
    Clamp(&rect);
    scratch->SetCount(0);
    for (int32_t y = rect.y0; y < rect.y1; ++y)
        for (int32_t x = rect.x0; x < rect.x1; ++x)
            scratch->Or(m_links[link][CellIndex(x, y)]);
    return *scratch;
}

// The far edges count as inside, as in PointTest, although x1 and y1 are exclusive as cells.
bool CAgentCellMap::Contains(const CVector2& point) const {
    return point.x >= m_dims.x0 * CELL_SIZE && point.y >= m_dims.y0 * CELL_SIZE && point.x <= m_dims.x1 * CELL_SIZE &&
           point.y <= m_dims.y1 * CELL_SIZE;
}
