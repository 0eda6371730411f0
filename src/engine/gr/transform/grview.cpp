/*
 * Builds the current view on first request, as a snapshot of the view and projection matrices with
 * the planes and points derived from them, and keeps it until a transform change drops it.
 * IGrViewGetCurrent takes a view from the spare list or makes one, and IGrViewBuild fills it under
 * a new id. When the last reference goes, ReleaseView returns the view to the spare list still
 * holding that reference, ready for reuse. IGrViewShutdown drops the current view and then frees
 * the spares.
 */
#include "engine/gr/transform/grview.h"

#include "base/rtl/math/math.h"
#include "core/error/error.h"
#include "engine/gr/device/grqueue.h"
#include "engine/gr/transform/grtransform.h"

#include <atomic>
#include <cmath>

namespace {

struct ViewState {
    GrView* m_current = nullptr;
    TList<GrView> m_spareList{&GrView::m_spareLink};
};

ViewState& State() {
    static ViewState s_state;
    return s_state;
}

// Takes a point back from projection space to the world, undoing the projection before the view.
// Both steps work in place on q.
GrVector3 ScreenPoint(const GrMatrix* view, const GrMatrix* inverseProjection, float x, float y, float z) {
    GrVector3 q = {x, y, z};
    GrMatrixTransformPoint(&q, inverseProjection, &q);
    GrMatrixUntransformPoint(&q, view, &q);
    return q;
}

// The view must arrive without an id, as a new one or one from the spare list does; the id
// assigned here lasts until ReleaseView gives it up.
void IGrViewBuild(GrView* view, const GrMatrix* v, const GrMatrix* p, const GrMatrix* inverse) {
    ASSERT(view->Id() == DDI_INVALID_ID);
    ASSERT(view->IdType() == DDI_IDS);
    view->AssignId(DDI_ID_VIEW);
    view->m_view = *v;
    view->m_projection = *p;
    // Point 0 is the apex at depth 0, shared by the four sides of a frustum. Points 1 to 4 are the
    // far corners, in order around the rectangle from (-1, -1).
    static const float screen[5][3] = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    GrVector3* pt = view->m_points;
    for (int i = 0; i < 5; ++i)
        pt[i] = ScreenPoint(v, inverse, screen[i][0], screen[i][1], screen[i][2]);
    GrPlane* planes = view->m_planes;
    if (!(p->flags & GR_MATRIX_ORTHO)) {
        GrPlaneFromPoints(&planes[0], &pt[1], &pt[4], &pt[0]);
        GrPlaneFromPoints(&planes[1], &pt[2], &pt[1], &pt[0]);
        GrPlaneFromPoints(&planes[2], &pt[3], &pt[2], &pt[0]);
        GrPlaneFromPoints(&planes[3], &pt[4], &pt[3], &pt[0]);
        GrPlaneFromPoints(&planes[4], &pt[1], &pt[2], &pt[3]);
    } else {
        // The sides go through the near corners, which are not kept.
        GrVector3 c[4];
        // c[i] is the near corner matching far corner pt[i + 1]. Parallel sides do not meet in
        // pt[0], so each side plane needs a near corner of its own.
        for (int i = 0; i < 4; ++i)
            c[i] = ScreenPoint(v, inverse, screen[i + 1][0], screen[i + 1][1], 0);
        GrPlaneFromPoints(&planes[0], &pt[1], &pt[4], &c[3]);
        GrPlaneFromPoints(&planes[1], &pt[2], &pt[1], &c[0]);
        GrPlaneFromPoints(&planes[2], &pt[3], &pt[2], &c[1]);
        GrPlaneFromPoints(&planes[3], &pt[4], &pt[3], &c[2]);
        GrPlaneFromPoints(&planes[4], &pt[3], &pt[4], &pt[1]);
    }
    // The depth is measured from 1/1024 of the far distance, not from the eye: a centred frustum
    // 50 deep gives 50 * 1023 / 1024, about 49.95.
    GrVector3 nearCentre = ScreenPoint(v, inverse, 0, 0, 1.0f / 1024.0f);
    GrVector3 farCentre = {(pt[1].x + pt[2].x + pt[3].x + pt[4].x) / 4, (pt[1].y + pt[2].y + pt[3].y + pt[4].y) / 4,
                           (pt[1].z + pt[2].z + pt[3].z + pt[4].z) / 4};
    GrVector3 d = {farCentre.x - nearCentre.x, farCentre.y - nearCentre.y, farCentre.z - nearCentre.z};
    view->m_depth = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

GrView* ViewFromId(uint32_t viewId) { return static_cast<GrView*>(GrIdGet(DDI_ID_VIEW, viewId)); }

}  // namespace

GrView::GrView() = default;

GrView::~GrView() = default;

uint32_t GrView::ReleaseView() {
    std::atomic_ref<uint32_t> refCount(m_refCount);
    if (refCount.load(std::memory_order_acquire) == 1) {
        // The last reference: the view keeps it while it waits for reuse.
        ReleaseId();
        // Cleared so that the next use of this view does not inherit its occluders.
        m_occluders.SetCount(0);
        State().m_spareList.Link(this, LIST_LINK_BEFORE, nullptr);
        return 1;
    }
    uint32_t prevCount = refCount.fetch_sub(1, std::memory_order_acq_rel);
    if (!prevCount) {
        // Puts the count back to zero before asserting, so it is not left wrapped around.
        refCount.fetch_add(1, std::memory_order_relaxed);
        ASSERT(prevCount);
    }
    if (prevCount == 1)
        delete this;   // a release that raced with ours
    return prevCount - 1;
}

GrView* IGrViewGetCurrent() {
    ViewState& s = State();
    if (s.m_current)
        return s.m_current;
    ASSERT(IGrDeviceGetCount());
    // Registered before the view is built, so that the next projection or view change drops it.
    IGrTransformSetChangeHook(IGrViewDropCurrent);
    GrView* view = s.m_spareList.Head();
    if (view) {
        view->m_spareLink.Unlink();
    } else {
        view = new GrView();
        // Brings a new view to the single reference a spare one already holds.
        view->AddRef();
    }
    s.m_current = view;
    ASSERT(view->RefCount() == 1);
    IGrViewBuild(view, GrTransformGetCurrent(GR_TRANSFORM_VIEW), GrTransformGetCurrent(GR_TRANSFORM_PROJECTION),
                 IGrTransformGetInverseProjection());
    return view;
}

void IGrViewRelease(GrView* view) { view->ReleaseView(); }

void IGrViewDropCurrent() {
    ViewState& s = State();
    if (!s.m_current)
        return;
    GrView* view = s.m_current;
    // Cleared before the release, so the current pointer never refers to a view already on the
    // spare list.
    s.m_current = nullptr;
    view->ReleaseView();
}

void IGrViewShutdown() {
    // Comes first so that the current view, if this was its last reference, joins the spares freed
    // below.
    IGrViewDropCurrent();
    ViewState& s = State();
    while (GrView* curr = s.m_spareList.Head()) {
        ASSERT(curr->Id() == DDI_INVALID_ID);
        ASSERT(curr->IdType() == DDI_IDS);
        ASSERT(curr->RefCount() == 1);
        curr->Release();   // the destructor unlinks it
        ASSERT(curr != s.m_spareList.Head());
    }
}

// Stores five planes for each quad of four corners: its own plane, then one through the eye and
// each edge. They belong to the current view and are lost when it is dropped.
void GrViewSetOccluders(uint32_t count, const GrVector3* quads) {
    GrView* view = IGrViewGetCurrent();
    const GrVector3 origin = {0, 0, 0};
    GrVector3 eye;
    GrMatrixUntransformPoint(&eye, &view->m_view, &origin);
    view->m_occluders.SetCountAlloc(5 * count, 5 * count);
    GrPlane* out = view->m_occluders.Ptr();
    for (uint32_t i = 0; i < count; ++i, out += 5) {
        const GrVector3* q = quads + size_t(i) * 4;
        GrPlaneFromPoints(&out[0], &q[0], &q[1], &q[2]);
        // The quad's plane is turned to face the eye, so that what lies
        // behind the quad is inside all five planes.
        bool flip = (eye.x - q[0].x) * out[0].x + (eye.y - q[0].y) * out[0].y + (eye.z - q[0].z) * out[0].z < 0;
        // Edge and eye span each side plane. With the eye at the origin, the edge (-1, -1, 10) to
        // (1, -1, 10) gives the normal (0, 20, 2): zero on the edge, positive at the quad's centre
        // (0, 0, 10).
        for (uint32_t e = 0; e < 4; ++e) {
            const GrVector3& a = q[e];
            const GrVector3& b = q[(e + 1) & 3];
            GrVector3 u = {b.x - a.x, b.y - a.y, b.z - a.z};
            GrVector3 w = {eye.x - a.x, eye.y - a.y, eye.z - a.z};
            GrVector3 n = {u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
            float k = n.x * n.x + n.y * n.y + n.z * n.z;
            MathFastRecipSqrt(&k);
            n = {n.x * k, n.y * k, n.z * k};
            out[1 + e] = {n.x, n.y, n.z, -(n.x * eye.x + n.y * eye.y + n.z * eye.z)};
        }
        // The winding of the corners decides the sign of all five normals, so they are turned
        // together.
        if (flip)
            for (uint32_t k = 0; k < 5; ++k)
                out[k] = {-out[k].x, -out[k].y, -out[k].z, -out[k].d};
    }
}

void IGrViewGetPlanes(GrView* view, const GrPlane** planes, const GrVector3** points) {
    *planes = view->m_planes;
    *points = view->m_points;
}

void IGrViewGetCullData(GrView* view, uint32_t* id, const GrPlane** planes, float* depth, uint32_t* occluderCount,
                        const GrPlane** occluderPlanes) {
    *id = view->Id();
    *planes = view->m_planes;
    *depth = view->m_depth;
    *occluderCount = view->m_occluders.Count();
    *occluderPlanes = view->m_occluders.Ptr();
}

const GrMatrix* IGrViewGetMatrix(GrView* view) { return &view->m_view; }

void IGrViewGetMatrices(uint32_t viewId, float* view, float* projection, float* eye) {
    GrView* v = ViewFromId(viewId);
    GrMatrixToDeviceAffine(view, &v->m_view);
    // An orthographic projection stays affine in device form, while a perspective one needs the
    // form that divides by w.
    if (v->m_projection.flags & GR_MATRIX_ORTHO)
        GrMatrixToDeviceAffine(projection, &v->m_projection);
    else
        GrMatrixToDevicePerspective(projection, &v->m_projection);
    const GrVector3 origin = {0, 0, 0};
    GrVector3 e;
    GrMatrixUntransformPoint(&e, &v->m_view, &origin);
    eye[0] = e.x, eye[1] = e.y, eye[2] = e.z;
}

uint32_t IGrViewGetSpareCount() {
    uint32_t count = 0;
    for (GrView* v = State().m_spareList.Head(); v; v = State().m_spareList.Next(v))
        ++count;
    return count;
}
