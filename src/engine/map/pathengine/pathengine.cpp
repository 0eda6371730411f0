// The adapter: positions are the mesh's points for map points rounded to
// whole units, at a height above anything on the map; the walk's slide is
// done here, one wall at a time.
#include "engine/map/pathengine/pathengine.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"
#include "engine/map/pathengine/pathengineapi.h"
#include "sys/dl/dl.h"

#include <cmath>
#include <cstdlib>

namespace {

// The agent: a hexagon 20 units across.
constexpr int32_t AGENT_SHAPE[12] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};
constexpr int32_t LOCATE_HEIGHT = 50000;
// The first pass is the move itself and the second its slide. A second wall met while sliding ends
// the walk at that wall, since no third pass follows.
constexpr uint32_t WALK_STEPS = 2;

// Passes the library's messages on to the log. A null type or description becomes an empty string,
// because %s must not get a null pointer.
class CErrorHandler final : public IPeiErrorHandler {
public:
    int32_t Handle(const char* type, const char* description, const char* const*) override {
        LogMsg(LOG_SEVERITY_ERROR, "Path error (%s): %s", type ? type : "", description ? description : "");
        return 0;
    }
};

// In the default rounding mode ties go to the even number, so 30.5 gives 30. The value must fit an
// int32_t.
int32_t RoundToInt(double value) { return int32_t(std::nearbyint(value)); }

}  // namespace

// Without the library every pointer here stays null. The object owns the handler and the library
// handle; it never frees shape or mesh itself and leaves them to the engine's CleanUp.
struct PathEngineObject {
    SysModule library = nullptr;
    PeiEntryPoint entry = nullptr;
    IPeiEngine* engine = nullptr;
    CErrorHandler* handler = nullptr;
    IPeiShape* shape = nullptr;
    IPeiMesh* mesh = nullptr;
};

namespace {

// The object must have a mesh. A point off the mesh comes back with cell -1, which callers check
// before they use the position.
PeiPosition Locate(const PathEngineObject* object, float x, float y) {
    const int32_t point[3] = {MathRoundToInt(x), MathRoundToInt(y), LOCATE_HEIGHT};
    return object->mesh->PositionFor3DPoint(point);
}

// Returns false only when the engine refuses the data; an empty payload or a missing engine counts
// as success and leaves mesh null.
bool LoadMesh(PathEngineObject* object, uint32_t bytes, const uint8_t* data) {
    if (!bytes || !object->engine)
        return true;
    object->mesh = object->engine->LoadMesh("tok", reinterpret_cast<const char*>(data), bytes, nullptr);
    if (!object->mesh)
        return false;
    // Both preparations take the same shape that FirstCollision and ShortestPath are given later,
    // so they run once here, before any query.
    object->mesh->PrepareForCollision(object->shape, nullptr);
    object->mesh->PrepareForPathfinding(object->shape, nullptr);
    return true;
}

// Points beyond the capacity are dropped silently. The position's cell is dropped too: map and
// trapezoid are written as 0.
void Output(const PeiPosition& p, uint32_t capacity, uint32_t* count, PathPoint* points) {
    if (*count < capacity)
        points[(*count)++] = {float(p.x), float(p.y), 0, 0};
}

// Strictly on the right of the edge from (x0, y0) along (ex, ey).
bool RightOf(int64_t x, int64_t y, int32_t x0, int32_t y0, int64_t ex, int64_t ey) {
    // A point on the line itself is not on the right. For the edge (600, 0) to (600, 1000), x =
    // 601 gives 1 * 1000 > 0, true, while x = 600 gives 0 > 0, false.
    return (x - x0) * ey > (y - y0) * ex;
}

}  // namespace

PathEngineObject* PathEngineCreate() {
    auto* object = new PathEngineObject;
    object->library = SysLoadLibrary(PEI_LIBRARY_NAME);
    if (object->library) {
        object->entry = reinterpret_cast<PeiEntryPoint>(SysGetProcAddressOrdinal(object->library, PEI_ENTRY_ORDINAL));
        // A library without the entry point is let go at once, so the object ends up in the same
        // state as when the library is absent.
        if (!object->entry) {
            SysFreeLibrary(object->library);
            object->library = nullptr;
        }
    }
    if (object->entry) {
        // The handler has to exist before the entry call, since the library may report through it
        // from then on.
        object->handler = new CErrorHandler;
        object->engine = object->entry(object->handler);
        if (object->engine)
            object->shape = object->engine->MakeShape(6, AGENT_SHAPE);
    }
    return object;
}

PathEngineObject* PathEngineCreateFromMesh(uint32_t bytes, const uint8_t* data) {
    PathEngineObject* object = PathEngineCreate();
    if (!LoadMesh(object, bytes, data)) {
        PathEngineDestroy(object);
        return nullptr;
    }
    return object;
}

void PathEngineDestroy(PathEngineObject* object) {
    ASSERT(object);
    // The engine goes first, while its handler and the library that holds its code are still
    // there; the library is unloaded last.
    if (object->engine)
        object->engine->CleanUp();
    delete object->handler;
    if (object->library)
        SysFreeLibrary(object->library);
    delete object;
}

bool PathEngineHasMesh(const PathEngineObject* object) { return object && object->mesh; }

bool PathEngineQueryAltitude(const PathEngineObject* object, const PathPoint& point, float* altitude) {
    ASSERT(altitude);
    *altitude = 0;
    if (!PathEngineHasMesh(object))
        return false;
    const PeiPosition p = Locate(object, point.x, point.y);
    // The altitude was zeroed on entry, so this return leaves 0. On the mesh the library's height
    // changes sign: 300 becomes -300.
    if (p.cell == -1)
        return false;
    *altitude = -object->mesh->HeightAtPosition(p);
    return true;
}

void PathEngineFind(const PathEngineObject* object, const PathPoint& start, const PathPoint& goal, uint32_t capacity,
                    uint32_t* count, PathPoint* points) {
    ASSERT(count);
    *count = 0;
    if (!PathEngineHasMesh(object))
        return;
    const PeiPosition from = Locate(object, start.x, start.y), to = Locate(object, goal.x, goal.y);
    if (from.cell == -1 || to.cell == -1)
        return;
    IPeiPath* path = object->mesh->ShortestPath(object->shape, nullptr, from, to);
    if (!path)
        return;
    const PeiPosition* positions = path->Positions();
    const uint32_t n = path->Size() < capacity ? path->Size() : capacity;
    for (uint32_t i = 0; i < n; ++i)
        Output(positions[i], capacity, count, points);
    // The positions belong to the path, so it is released only after they have been copied out.
    path->Release(1);
}

void PathEngineWalk(const PathEngineObject* object, const PathPoint& start, const CVector2& vector,
                    bool stopAtFirstHit, uint32_t capacity, uint32_t* count, PathPoint* points) {
    ASSERT(count);
    *count = 0;
    if (!PathEngineHasMesh(object))
        return;
    PeiPosition pos = Locate(object, start.x, start.y);
    if (pos.cell == -1)
        return;
    double dx = vector.x, dy = vector.y;
    for (uint32_t step = 0; step < WALK_STEPS; ++step) {
        // The vector is rounded apart from the start, which is already whole: a start at 100.4
        // with dx 50.4 gives 100 + 50 = 150.
        const int32_t tx = pos.x + RoundToInt(dx), ty = pos.y + RoundToInt(dy);
        int32_t cell = 0;
        IPeiCollision* hit = object->mesh->FirstCollision(object->shape, nullptr, pos, tx, ty, &cell);
        if (!hit) {
            Output({tx, ty, cell}, capacity, count, points);
            return;
        }
        int32_t x0, y0, x1, y1;
        hit->GetEdge(&x0, &y0, &x1, &y1);
        hit->Release(1);
        // Widened before subtracting, so that far-apart ends cannot overflow 32 bits.
        const int64_t ex = int64_t(x1) - x0, ey = int64_t(y1) - y0;
        // An edge of no length has no line to meet or slide along.
        if (!ex && !ey) {
            Output(pos, capacity, count, points);
            return;
        }
        // Where the move's line meets the edge's line; the start itself
        // when they run parallel.
        const double mx = double(tx) - pos.x, my = double(ty) - pos.y;
        const double cross = mx * double(ey) - my * double(ex);
        int64_t hx = pos.x, hy = pos.y;
        if (cross != 0) {
            // s is the fraction of the move done at the wall. From (500, 500) by (200, 100) to the
            // edge (600, 0)-(600, 1000), cross is 200000 and s is 100000 / 200000 = 0.5, so the
            // hit is (600, 550).
            const double s = ((double(x0) - pos.x) * double(ey) - (double(y0) - pos.y) * double(ex)) / cross;
            hx = int64_t(std::trunc(pos.x + s * mx));
            hy = int64_t(std::trunc(pos.y + s * my));
        }
        // A point rounded onto the wall's far side goes back one unit.
        if (RightOf(hx, hy, x0, y0, ex, ey)) {
            // The edge's left normal is (-ey, ex), and the step goes along the axis where it is
            // larger. For the edge (0, 600)-(1000, 500), the hit (564, 543) lies on the right and
            // moves up to (564, 544).
            if (std::llabs(ey) <= std::llabs(ex))
                hy += ex >= 0 ? 1 : -1;
            else
                hx += ey <= 0 ? 1 : -1;
        }
        Output({int32_t(hx), int32_t(hy), 0}, capacity, count, points);
        if (stopAtFirstHit)
            return;
        // Slide: what is left of the move along the wall.
        const int32_t at[3] = {int32_t(hx), int32_t(hy), LOCATE_HEIGHT};
        pos = object->mesh->PositionFor3DPoint(at);
        const float fex = float(ex), fey = float(ey);
        // Projects the whole vector on the edge, with nothing taken off for the way to the wall:
        // (200, 100) on (0, 1000) gives q = 0.1 and a slide of (0, 100). The divisor is not zero,
        // because edges of no length returned above.
        const float q = (fex * float(dx) + fey * float(dy)) / (fex * fex + fey * fey);
        dx = fex * q;
        dy = fey * q;
        // Rounding can also put the slide's end behind the wall, so the vector gets the same
        // one-unit step to the left before the next pass uses it.
        if (RightOf(int64_t(pos.x) + RoundToInt(dx), int64_t(pos.y) + RoundToInt(dy), x0, y0, ex, ey)) {
            if (std::llabs(ex) < std::llabs(ey))
                dx += ey <= 0 ? 1 : -1;
            else
                dy += ex >= 0 ? 1 : -1;
        }
    }
}
