// Views: what the back end reads instead of the transform stacks.
//
// A view is a reference-counted snapshot of the current view and projection
// matrices with what culling needs: the eye and the far corners, the five
// frustum planes (no near plane), the distance from the near to the far
// face, and occluder planes. It is built the first time it is asked for
// after the projection or the view kind changed, shared by everything drawn
// with that camera, and addressed by the back end through its DDI id (type
// DDI_ID_VIEW). A view whose last reference goes is not freed: it loses its
// id and waits in a spare list for the next build. Rendering thread only;
// reference counts are interlocked.
#pragma once

#include "base/rtl/mem/array.h"
#include "base/rtl/container/list.h"
#include "engine/gr/device/grid.h"
#include "engine/gr/transform/grmatrix.h"

#include <cstdint>

class GrView : public CGrIdObject {
public:
    GrView();
    ~GrView() override;

    float m_depth = 0;
    GrMatrix m_view{};
    GrMatrix m_projection{};
    // Sides 0 to 3 (through the eye and far edges (p1, p4), (p2, p1), (p3,
    // p2), (p4, p3)), then the far plane; normals point out.
    GrPlane m_planes[5]{};
    // The eye, then the far corners of screen (-1, -1), (1, -1), (1, 1),
    // (-1, 1).
    GrVector3 m_points[5]{};
    // Five per occluder quad.
    TArray<GrPlane> m_occluders{16};
    TLink m_spareLink;

    // The view's own release path (IGrViewRelease).
    uint32_t ReleaseView();
};

// The current view, built on demand (a device must exist). A caller that
// keeps it adds a reference and gives it back with IGrViewRelease.
GrView* IGrViewGetCurrent();
void IGrViewRelease(GrView* view);
// Drops the module's reference to the current view, if any: the transform
// stacks call it whenever the projection or the view changes.
void IGrViewDropCurrent();
// The device is going away: the current view is released and every spare
// view destroyed.
void IGrViewShutdown();
// Replaces the current view's occluders: count quads of four world points.
void GrViewSetOccluders(uint32_t count, const GrVector3* quads);

void IGrViewGetPlanes(GrView* view, const GrPlane** planes, const GrVector3** points);
void IGrViewGetCullData(GrView* view, uint32_t* id, const GrPlane** planes, float* depth, uint32_t* occluderCount,
                        const GrPlane** occluderPlanes);
const GrMatrix* IGrViewGetMatrix(GrView* view);

// Accessor slot 38: the view matrix in affine device form, the projection in
// orthographic or perspective device form, and the eye.
void IGrViewGetMatrices(uint32_t viewId, float* view, float* projection, float* eye);
// Views waiting for reuse (tests and diagnostics).
uint32_t IGrViewGetSpareCount();
