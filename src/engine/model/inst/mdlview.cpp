// The stack of model views.
#include "engine/model/inst/mdlview.h"

#include "core/error/error.h"
#include "engine/model/anim/mdlanim.h"
#include "engine/model/model.h"

#include <cmath>

namespace {

constexpr CModelView START_VIEW = {
    {0, 0, 0},
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
};

// A view screen, an impostor render and a 3-D preview each push one entry;
// more than MODEL_VIEW_ABUSE is a push without its pop.
struct CModelViewState {
    CModelView stack[MODEL_VIEW_ABUSE] = {START_VIEW};
    uint32_t count = 1;
};

CModelViewState s_views;

// The pose reads the billboards of the view in force.
void Publish() {
    const CModelView& top = s_views.stack[s_views.count - 1];
    MdlAnimSetBillboards(top.spherical, top.vertical);
}

}  // namespace

const CModelView& ModelViewTop() { return s_views.stack[s_views.count - 1]; }

uint32_t ModelViewCount() { return s_views.count; }

void ModelViewSet(const GrVector3* eye, const GrVector3* direction) {
    CModelView& view = s_views.stack[s_views.count - 1];
    view.eye = *eye;
    const GrVector3 b = {-direction->x, -direction->y, -direction->z};
    // Looking straight up or down leaves no side axis: the billboards stay.
    if (b.x == 0 && b.y == 0)
        return;
    const float sideLength = std::sqrt(b.x * b.x + b.y * b.y);
    const float sx = b.y / sideLength, sy = -b.x / sideLength;
    const float backLength = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    const GrVector3 n = {b.x / backLength, b.y / backLength, b.z / backLength};
    const float spherical[3][4] = {
        {sx, n.x, n.z * sy, 0},
        {sy, n.y, -sx * n.z, 0},
        {0, n.z, sx * n.y - sy * n.x, 0},
    };
    const float vertical[3][4] = {{sx, -sy, 0, 0}, {sy, sx, 0, 0}, {0, 0, 1, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            view.spherical[r][c] = spherical[r][c];
            view.vertical[r][c] = vertical[r][c];
        }
    Publish();
}

void ModelViewPush() {
    ASSERT_MSG(s_views.count < MODEL_VIEW_ABUSE, "s_modelView.Count()<MODEL_VIEW_ABUSE");
    s_views.stack[s_views.count] = s_views.stack[s_views.count - 1];
    ++s_views.count;
}

void ModelViewPop() {
    ASSERT_MSG(s_views.count > 1, "s_modelView.Count()");
    --s_views.count;
    Publish();
}

void IModelViewReset() {
    s_views = {};
    Publish();
}
