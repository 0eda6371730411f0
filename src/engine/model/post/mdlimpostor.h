// Impostors: beyond its impostor distance a model whose skeleton asks for it
// is drawn as one textured quad showing a picture of the model rendered
// beforehand from the viewer's side. Pictures are rendered on demand from
// eight fixed directions into rectangles of shared render-target sheets;
// models of the same geometry, skeleton, facing octant and option share one
// set of pictures. Model and impostor cross-fade over 1.5 s of model time;
// when the sheets run out, pictures nobody asked for lately make room for
// the most wanted ones.
//
// The public switches (ModelImpostorsInit, ModelImpostorsShutdown,
// ModelImpostorDestroy) are in model.h; the instance build, the placement
// and the animation step call the rest. The game context's thread only.
#pragma once

#include "engine/gr/gr.h"

#include <cstdint>

template <class T>
class TArray;
class CModel;
class CMdlGeometryRecord;
class CMdlSkeletonRecord;

constexpr uint32_t MODEL_IMPOSTOR_ANGLES = 8;
constexpr int32_t IMPOSTOR_FADE_SPAN = 150000;      // model-time units: 1.5 s
constexpr int32_t IMPOSTOR_REFRESH_PERIOD = 50000;  // 0.5 s
constexpr uint32_t IMPOSTOR_SHEETS = 14;
constexpr uint32_t IMPOSTOR_SHEET_SIZE = 256;
constexpr uint32_t IMPOSTOR_ANIMATION = 0x8985FC36;
constexpr uint32_t IMP_STATUS_NOT_AVAILABLE = 0;
constexpr uint32_t IMP_STATUS_AVAILABLE = 1;

// ImpostorDecide's answer.
constexpr uint32_t IMPOSTOR_DRAW_MODEL = 0;
constexpr uint32_t IMPOSTOR_DRAW_IMPOSTOR = 1;

// The octant (0..7) of a horizontal vector; (0, 0) counts as (0, 1).
uint32_t ImpostorOctant(float x, float y);

// At model build: the impostor of a model (numAngles 8, option the
// creation flag 0x40); its id.
uint32_t ImpostorCreate(CMdlGeometryRecord* geom, CMdlSkeletonRecord* skel, const GrVector3* position,
                        const GrVector3* forward, const GrVector3* up, uint32_t numAngles, uint32_t option);
// On every placement of the model.
void ImpostorSetPlacement(uint32_t id, const GrVector3* position, const GrVector3* forward, const GrVector3* up);
// From the animation step: IMPOSTOR_DRAW_IMPOSTOR when the impostor alone is
// drawn; the quad is appended to list when it shows. The eye and the
// spherical billboard are the top model view's (ImpostorDecide reads them
// from the view stack).
uint32_t ImpostorDecide(CModel* model, TArray<HGrModel>* list, uint32_t flags);
uint32_t ImpostorDecideAt(CModel* model, TArray<HGrModel>* list, uint32_t flags, const GrVector3& eye,
                          const float spherical[3][4]);
// Whether the impostor's weight has been decided (it then sets the
// model's alpha, not the animation step's fade).
bool ImpostorWeightDecided(uint32_t id);
// Once per frame, with the model clock before the frame's step.
void ImpostorFrame(int32_t time);
bool ImpostorsActive();

// For tests: pictures holding a render target, the record behind an id,
// and the target set of an impostor.
struct ImpostorTestView {
    HGrModel quad;
    HGrMaterial material;   // the quad's current material
    uint32_t alpha;
    uint32_t targetSet;
    int32_t weight;
    int32_t lastTime;
    float tiltA[4], tiltB[4];
};
uint32_t IImpostorPictureCount();
bool IImpostorGet(uint32_t id, ImpostorTestView* out);
// A set's picture: status, size, request stamp and count, and whether it
// has a material.
struct ImpostorPictureView {
    uint32_t status;
    uint32_t width, height;
    int32_t requestStamp;
    uint32_t requestCount;
    HGrMaterial material;
    float rect[4];   // left, top, right, bottom in the sheet (0..1)
    GrVector3 camera;
};
bool IImpostorGetPicture(uint32_t targetSet, uint32_t angle, ImpostorPictureView* out);
uint32_t IImpostorSetOctant(uint32_t targetSet);
uint32_t IImpostorSetRefCount(uint32_t targetSet);
HGrMaterial IImpostorDummyMaterial();
uint32_t IImpostorFreeSheetCount();
uint32_t IImpostorFullSheetCount();
// Pictures rendered so far (each render of one picture counts once).
uint32_t IImpostorRenderCount();
