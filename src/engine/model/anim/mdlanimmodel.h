// Animating a model instance each frame: advancing the sequences it plays,
// and posing its skeleton into its graphics models.
#pragma once

#include <cstdint>

class CModel;
struct SeqState;

// One time step of a playing sequence of the model: 1 while it runs, 0 once
// it has finished or has no length.
uint32_t SeqAdvance(CModel* model, SeqState* state, int32_t dt);
// Advances the primary sequence, the blend or cross-fade beside it and the
// deformers; the weight of m_blendSeq in this frame's pose.
float SeqBlendAdvance(CModel* model, int32_t dt);
// Poses the geo anims and texture animations into the model's transform
// slots, with the model's world matrix current.
void SkelPose(CModel* model, float w);
// Reads the geo anims of the model's skeleton and of its lineage once for
// the poses to come (MdlPoseKeysPrepare): part of the build, never of a
// frame.
void SkelPosePrepare(CModel* model);
