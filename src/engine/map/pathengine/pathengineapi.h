// The outside path-finding library as the adapter uses it: an engine that
// makes agent shapes and loads meshes, meshes that place points and answer
// collision and path questions, and the objects they hand out. The library
// exports one entry point (ordinal 1) that takes the adapter's error
// handler and returns the engine. Only these calls are relied on.
#pragma once

#include <cstdint>

// A point on a mesh: cell -1 when it is not on the mesh.
struct PeiPosition {
    int32_t x, y, cell;
};

class IPeiErrorHandler {
public:
    virtual ~IPeiErrorHandler() = default;
    // Returns 0 (go on).
    virtual int32_t Handle(const char* type, const char* description, const char* const* attributes) = 0;
};

class IPeiShape {
public:
    virtual ~IPeiShape() = default;
};

// Objects the caller releases (argument 1) when done.
class IPeiCollision {
public:
    virtual void GetEdge(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) const = 0;
    virtual void Release(int32_t flags) = 0;
    virtual ~IPeiCollision() = default;
};

class IPeiPath {
public:
    virtual uint32_t Size() const = 0;
    virtual const PeiPosition* Positions() const = 0;
    virtual void Release(int32_t flags) = 0;
    virtual ~IPeiPath() = default;
};

class IPeiMesh {
public:
    virtual void PrepareForCollision(IPeiShape* shape, const char* const* options) = 0;
    virtual void PrepareForPathfinding(IPeiShape* shape, const char* const* options) = 0;
    virtual PeiPosition PositionFor3DPoint(const int32_t point[3]) const = 0;
    virtual float HeightAtPosition(const PeiPosition& position) const = 0;
    // Null when the agent can move along the line; endCell gets the cell of
    // the end point.
    virtual IPeiCollision* FirstCollision(IPeiShape* shape, const void* context, const PeiPosition& start,
                                          int32_t endX, int32_t endY, int32_t* endCell) const = 0;
    // Null when there is no path.
    virtual IPeiPath* ShortestPath(IPeiShape* shape, const void* context, const PeiPosition& start,
                                   const PeiPosition& goal) const = 0;
    virtual ~IPeiMesh() = default;
};

class IPeiEngine {
public:
    virtual IPeiShape* MakeShape(int32_t vertexCount, const int32_t* coordinates) = 0;
    // Null when the data is not a mesh.
    virtual IPeiMesh* LoadMesh(const char* format, const char* data, uint32_t bytes, const char* const* options) = 0;
    // Releases everything the engine made; the library may be unloaded after.
    virtual void CleanUp() = 0;
    virtual ~IPeiEngine() = default;
};

using PeiEntryPoint = IPeiEngine* (*)(IPeiErrorHandler* handler);

// The library's file name and its entry point's ordinal.
constexpr const char* PEI_LIBRARY_NAME = "PathEngine.dll";
constexpr uint32_t PEI_ENTRY_ORDINAL = 1;
