#include "engine/agentview/objects/avobjects.h"

#include "engine/agentview/action/avaction.h"
#include "engine/agentview/agentview.h"
#include "engine/agentview/avhooks.h"
#include "engine/agentview/objects/avitemdata.h"
#include "engine/agentview/objects/avitemview.h"
#include "engine/agentview/objects/avmannequin.h"
#include "game/char/charview.h"
#include "game/item/itemtable.h"

namespace {

void RenderMannequins(TArray<HGrModel>* pickMeshes) {
    const GrVector3 eye = AvGetCameraEye();
    MannequinRender({eye.x, eye.y, eye.z}, pickMeshes);
}

void ObjectsShutdown() {
    AvItemListsShutdown();
    MannequinShutdown();
}

}  // namespace

void AvObjectsInstall() {
    g_avHooks.mannequinsRender = RenderMannequins;
    g_avHooks.objectsShutdown = ObjectsShutdown;

    AvCharActCalls acts = AvCharActs();
    acts.completePickUps = AvItemPickedUp;
    AvSetCharActCalls(&acts);

    CharViewCalls calls = CharCliGetViewCalls();
    calls.mannequinCreate = MannequinCreateFromWords;
    calls.mannequinDestroy = MannequinDestroy;
    calls.mannequinPlace = MannequinPlace;
    CharCliSetViewCalls(&calls);

    g_itemHooks.itemViewCreate = AvItemCreate;
    g_itemHooks.itemViewRemove = AvItemRemove;
    g_itemHooks.itemViewSetOwner = AvItemSetOwner;
    g_itemHooks.itemPickUp = AvItemPickUp;
    g_itemHooks.itemSpawnedFrom = AvItemSpawnedFrom;
    g_itemHooks.refreshItemView = AvItemReload;
    AvItemDataInstall();
}

void AvObjectsRemove() {
    g_avHooks.mannequinsRender = nullptr;
    g_avHooks.objectsShutdown = nullptr;
    AvCharActCalls acts = AvCharActs();
    acts.completePickUps = nullptr;
    AvSetCharActCalls(&acts);
    CharViewCalls calls = CharCliGetViewCalls();
    calls.mannequinCreate = nullptr;
    calls.mannequinDestroy = nullptr;
    calls.mannequinPlace = nullptr;
    CharCliSetViewCalls(&calls);
    g_itemHooks.itemViewCreate = nullptr;
    g_itemHooks.itemViewRemove = nullptr;
    g_itemHooks.itemViewSetOwner = nullptr;
    g_itemHooks.itemPickUp = nullptr;
    g_itemHooks.itemSpawnedFrom = nullptr;
    g_itemHooks.refreshItemView = nullptr;
    AvItemDataRemove();
}
