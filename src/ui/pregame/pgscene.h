// The pregame frame: the host of everything the player sees before entering
// the world. It draws a 3-D scene (scene models, lights, haze, a sky and one
// character model per character slot) behind its screens, hosts the login
// front frame (child 0), the character select screen (child 1) and the
// page that prepares a character creation (child 2), turns their
// notifications into the Game frame's, keeps the character slots and their
// models in step with character select, and drives the scene's camera.
//
// One scene exists at a time, made by the frame's create message. Game
// context only.
#pragma once

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"
#include "ui/pregame/pgcamera.h"

#include <cstdint>

class CCharModel;
class CCharSummary;

// The scene's models, by archive file id.
constexpr uint32_t PG_SCENE_FILE_SET = 301007;         // the set; its 0x8EBF point is the centre
constexpr uint32_t PG_SCENE_FILE_MARKER = 301072;      // at the focused character
constexpr uint32_t PG_SCENE_FILE_LIGHTS = 300852;
constexpr uint32_t PG_SCENE_FILE_LIGHTS_RICH = 300851;  // instead of the above on a capable device
constexpr uint32_t PG_SCENE_FILE_SURFACE = 229360;     // textured by post-processing target 3
constexpr uint32_t PG_SCENE_FILE_PEDESTAL = 164377;    // at the centre while a slot is focused
constexpr uint32_t PG_SCENE_FILE_SKY = 301069;
constexpr uint32_t PG_SCENE_FILE_PROP1 = 301016;
constexpr uint32_t PG_SCENE_FILE_PROP2 = 301026;
constexpr uint32_t PG_SCENE_MODELS = 9;
constexpr uint32_t PG_SCENE_CENTRE_KEY = 0x8EBF;
constexpr uint32_t PG_SCENE_SOUND = 96693;
constexpr uint32_t PG_SCENE_SOUND_LATE = 134812;

constexpr int32_t PG_CHILD_LOGIN = 0;
constexpr int32_t PG_CHILD_SELECT = 1;
constexpr int32_t PG_CHILD_PREPARE = 2;
constexpr int32_t PG_CHILD_DNSTAT = 3;

// Messages the pregame frame takes (beside the Game frame's, uigame.h).
constexpr uint32_t PG_MSG_CREATION_LEFT = 70;
constexpr uint32_t PG_MSG_CREATION_BEGIN = 71;
constexpr uint32_t PG_MSG_CREATION_HEIGHT = 72;      // out: float
constexpr uint32_t PG_MSG_CREATION_EXTENT = 73;      // out: float[2]
constexpr uint32_t PG_MSG_CREATION_APPEARANCE = 74;  // msg: the appearance word (by value)
constexpr uint32_t PG_MSG_CREATION_ITEM = 75;        // msg: PgSceneCreationItem
constexpr uint32_t PG_MSG_CREATION_FOCUS = 76;       // msg: non-zero focuses the creation slot
constexpr uint32_t PG_MSG_CREATION_SLOT = 77;        // out: uint32_t
constexpr uint32_t PG_MSG_GET_STATE = 78;            // out: uint32_t
constexpr uint32_t PG_MSG_LOGIN_REQUEST = 79;
constexpr uint32_t PG_MSG_LOGIN_DONE = 80;
constexpr uint32_t PG_MSG_CAMERA_MODE = 81;          // msg: the mode (by value)
constexpr uint32_t PG_MSG_STORE_CLOSED = 82;
constexpr uint32_t PG_MSG_SHOW_SCREEN = 83;          // msg: 1 show, 0 hide (by value)

// An item put on (0: taken off) an equipment slot of the creation model.
struct PgSceneCreationItem {
    uint32_t item;
    uint32_t equipSlot;
};

// Child 1's notification 7: a character's slot, or an empty slot when
// either is null.
struct PgSceneSlotRecord {
    const char16_t* name;
    uint32_t summaryBytes;
    const void* summary;
};
struct PgSceneAddSlot {
    const PgSceneSlotRecord* record;
    CCharModel* model;
};
// Child 1's notification 13.
struct PgSceneRename {
    const char16_t* oldName;
    const char16_t* newName;
};

// The classes of the screens the pregame hosts (null: that screen is not
// there yet).
struct PgSceneClasses {
    FrameProc login;
    FrameProc select;
    FrameProc prepare;
};
void PgSceneSetClasses(const PgSceneClasses* classes);

// Whether the content files of a summary's composite parts are all in the
// archive, requesting them from the file server when asked. Until the
// player composites exist no part names a file; tests install their own.
using PgScenePartFilesCheck = bool (*)(const CCharSummary& summary, bool request);
void PgSceneSetPartFilesCheck(PgScenePartFilesCheck check);

int32_t UiPregameProc(const FrameMsgHdr* hdr, void* msg, void* out);

// For tests and the screens that steer the scene.
bool PgSceneExists();
const CPgCamera* PgSceneCamera();
uint32_t PgSceneSlotCount();
CCharModel* PgSceneSlotModel(uint32_t slot);
const char16_t* PgSceneSlotName(uint32_t slot);
uint32_t PgSceneFocusedSlot();   // (uint32_t)-1 for none
void PgSceneFocusSlot(uint32_t slot, bool tellSelect);
uint32_t PgSceneDeferredCount();
HModel PgSceneModel(uint32_t index);
