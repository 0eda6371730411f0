// The cell map of one world: which agents lie near a rectangle. The world is
// cut into square cells of CELL_SIZE units; each cell holds, per link, the
// bit set of the ids of the agents registered in it (link 0 the bodies,
// link 1 the sensors). A query ORs the cells of a rectangle into one set.
//
// Cell coordinates are signed bytes, so a world reaches about 262144 units
// either way from the origin.
#pragma once

#include "base/rtl/container/bitarray.h"
#include "base/rtl/math/math.h"
#include "core/error/error.h"

#include <cstdint>
#include <memory>

constexpr float CELL_SIZE = 2048.0f;
constexpr uint32_t LINKS = 2;
constexpr uint32_t AGENT_LINK_BODY = 0;
constexpr uint32_t AGENT_LINK_SENSOR = 1;

// {x0, y0, x1, y1} in cells, x1 and y1 exclusive; {0, 0, 0, 0} is empty.
struct AgentCellRect {
    int8_t x0, y0, x1, y1;
};
inline bool operator==(const AgentCellRect& a, const AgentCellRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
constexpr AgentCellRect AGENT_CELL_RECT_EMPTY = {0, 0, 0, 0};
constexpr int32_t AGENT_CELL_MIN = -128;
constexpr int32_t AGENT_CELL_MAX = 127;

// A cell: a bit set that can hand its words to another (cells move when
// the map is resized).
class CAgentCell : public CBitArray {
public:
    CAgentCell() { SetChunk(64); }
    void Swap(CAgentCell& other);
};

class CAgentCellMap {
public:
    CAgentCellMap() = default;
    CAgentCellMap(const CAgentCellMap&) = delete;
    CAgentCellMap& operator=(const CAgentCellMap&) = delete;

    // Stores the dimensions; each link gets the new cell count (cells past
    // it are freed, new cells are empty).
    void SetDims(const AgentCellRect& dims);
    const AgentCellRect& Dims() const { return m_dims; }

    // The cells a circle may touch, one cell of margin on every side, not
    // clamped. The circle must lie inside the cell range.
    // Inline, as Clamp, MoveClamped's test and PointTest: every new segment
    // of every agent passes through them, and mostly nothing changes.
    static AgentCellRect CircleRect(const CVector2& centre, float radius);
    // Each bound clamped into the dimensions.
    void Clamp(AgentCellRect* rect) const;
    // Moves an agent's registration in a link from the stored rectangle to
    // rect (clamped): false when it is the same, else the stored rectangle
    // becomes the new one.
    bool Move(uint32_t link, uint32_t agent, AgentCellRect* stored, AgentCellRect rect);
    // The same for a rectangle already clamped (an agent moves its body and
    // its sensor to one rectangle, clamped once).
    bool MoveClamped(uint32_t link, uint32_t agent, AgentCellRect* stored, const AgentCellRect& rect) {
        ASSERT(link < LINKS);
        if (rect == *stored)
            return false;
        MoveChanged(link, agent, stored, rect);
        return true;
    }
    // The ids registered in the rectangle's cells (clamped), in scratch.
    const CBitArray& Query(CBitArray* scratch, uint32_t link, AgentCellRect rect) const;
    // Asserts the point inside the cells.
    void PointTest(const CVector2& point) const {
        ASSERT_MSG(point.x >= m_reach.x0, "point.position.x >= m_dims.x0 * CELL_SIZE");
        ASSERT_MSG(point.y >= m_reach.y0, "point.position.y >= m_dims.y0 * CELL_SIZE");
        ASSERT_MSG(point.x <= m_reach.x1, "point.position.x <= m_dims.x1 * CELL_SIZE");
        ASSERT_MSG(point.y <= m_reach.y1, "point.position.y <= m_dims.y1 * CELL_SIZE");
    }
    bool Contains(const CVector2& point) const;

    uint32_t CellCount() const { return m_count; }
    const CAgentCell& Cell(uint32_t link, uint32_t index) const { return m_links[link][index]; }

private:
    uint32_t CellIndex(int32_t x, int32_t y) const {
        return uint32_t((y - m_dims.y0) * (m_dims.x1 - m_dims.x0) + (x - m_dims.x0));
    }
    void AssertInside(const AgentCellRect& rect) const;
    void MoveChanged(uint32_t link, uint32_t agent, AgentCellRect* stored, const AgentCellRect& rect);

    AgentCellRect m_dims = AGENT_CELL_RECT_EMPTY;
    // The dimensions in world units (exact as floats), for PointTest: every
    // new segment asks it twice.
    struct {
        float x0, y0, x1, y1;
    } m_reach = {0, 0, 0, 0};
    uint32_t m_count = 0;
    std::unique_ptr<CAgentCell[]> m_links[LINKS];
};

inline AgentCellRect CAgentCellMap::CircleRect(const CVector2& centre, float radius) {
    const auto cell = [](int32_t value) {
        return int8_t(value < AGENT_CELL_MIN ? AGENT_CELL_MIN : AGENT_CELL_MAX < value ? AGENT_CELL_MAX : value);
    };
    return {cell(MathCeilToInt((centre.x - radius) / CELL_SIZE) - 1),
            cell(MathCeilToInt((centre.y - radius) / CELL_SIZE) - 1),
            cell(MathFloorToInt((centre.x + radius) / CELL_SIZE) + 1),
            cell(MathFloorToInt((centre.y + radius) / CELL_SIZE) + 1)};
}

inline void CAgentCellMap::Clamp(AgentCellRect* rect) const {
    const auto clamp = [](int8_t v, int8_t low, int8_t high) { return v < low ? low : high < v ? high : v; };
    ASSERT(rect->x1 >= rect->x0);
    ASSERT(rect->y1 >= rect->y0);
    rect->x0 = clamp(rect->x0, m_dims.x0, m_dims.x1);
    rect->x1 = clamp(rect->x1, m_dims.x0, m_dims.x1);
    rect->y0 = clamp(rect->y0, m_dims.y0, m_dims.y1);
    rect->y1 = clamp(rect->y1, m_dims.y0, m_dims.y1);
    ASSERT(rect->x1 >= rect->x0);
    ASSERT(rect->y1 >= rect->y0);
}
