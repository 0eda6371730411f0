// Skeletons with animation for the animation tests and the pose benchmark:
// geo anims and texture animations with their key tracks, and sequences,
// written into the records the reader makes (mdlfile.h). Linked as
// engine_model_testing; never in the product.
#pragma once

#include "engine/model/anim/mdlanim.h"
#include "engine/model/file/mdlfile.h"

#include <cstdint>
#include <vector>

struct MdlTestVectorKey {
    int32_t t;
    GrVector3 v;
};
struct MdlTestQuatKey {
    int32_t t;
    MdlQuat q;
};

struct MdlTestGeoAnim {
    GrVector3 pivot{0, 0, 0};
    uint32_t flags = 0;   // the low byte its pop count
    std::vector<MdlTestVectorKey> translation;
    std::vector<MdlTestQuatKey> rotation;
    std::vector<MdlTestVectorKey> scale;
};

struct MdlTestTexAnim {
    GrVector3 base{0, 0, 0};
    uint32_t flags = 0;
    uint32_t id = 0;
    std::vector<MdlTestVectorKey> translation;
    std::vector<MdlTestVectorKey> scale;
};

// Replaces the skeleton's geo anims (and m_geoAnimCount) or texture
// animations.
void MdlTestSetGeoAnims(CModelSkeleton* skel, const std::vector<MdlTestGeoAnim>& anims);
void MdlTestSetTexAnims(CModelSkeleton* skel, const std::vector<MdlTestTexAnim>& anims);
// Appends a sequence; keep the ids in ascending order.
void MdlTestAddSequence(CModelSkeleton* skel, uint32_t animationId, int32_t start, int32_t end,
                        uint32_t loopOffset = 0, uint32_t skeletonIndex = 0);

// A rig of boneCount geo anims in chains of up to chainLength below one root,
// each with keyCount translation, rotation and scale keys from 0 to length,
// and one looping sequence over it: the benchmark's skeleton.
std::vector<MdlTestGeoAnim> MdlTestRig(uint32_t boneCount, uint32_t chainLength, uint32_t keyCount, int32_t length,
                                       uint32_t seed);
