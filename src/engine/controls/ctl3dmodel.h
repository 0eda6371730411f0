// The 3-D model view: loads a model file, animates it and draws it with a
// light and a camera of its own during the UI render pass, for previews of
// characters and items. Its owner sets a model and a light (with an
// intensity above 0) before the view takes part in a render pass and keeps
// both set: drawing without them is a fatal error.
#pragma once

#include "engine/controls/ctldef.h"

#include <cstdint>

enum Ctl3dModelMsgId : uint32_t {
    CTL_3D_MODEL_MSG_SET_EYE = 70,          // msg: const GrVector3*, the camera position
    CTL_3D_MODEL_MSG_SET_LIGHT = 71,        // msg: const Ctl3dModelLight*
    CTL_3D_MODEL_MSG_SET_MODEL = 73,        // msg: the archive file id of a model file
    CTL_3D_MODEL_MSG_PLAY_SEQUENCE = 74,    // msg: const Ctl3dModelSequence*
    CTL_3D_MODEL_MSG_SET_TARGET = 75,       // msg: const GrVector3*, the point the camera looks at
};

// Colours are 0x00RRGGBB. Both intensities 0: the view keeps no light.
struct Ctl3dModelLight {
    uint32_t ambientColor;
    float ambientIntensity;
    GrVector3 direction;
    uint32_t lightColor;
    float lightIntensity;
};

struct Ctl3dModelSequence {
    uint32_t flags;         // ModelSeqPlay flags
    uint32_t animationId;
};

int32_t Ctl3dModelProc(const FrameMsgHdr* hdr, void* msg, void* out);

void Ctl3dModelSetEye(FrameId frameId, const GrVector3* eye);
void Ctl3dModelSetLight(FrameId frameId, const GrVector3* direction, uint32_t lightColor, float ambientIntensity,
                        uint32_t ambientColor, float lightIntensity);
void Ctl3dModelSetModel(FrameId frameId, uint32_t fileId);
void Ctl3dModelPlaySequence(FrameId frameId, uint32_t animationId, uint32_t flags);
