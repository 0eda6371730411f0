/*
 * Connects the item views and the mannequins to the function tables through which the agent views,
 * the character client and the item client call them. Install and remove run the same routine,
 * which sets the pointers or nulls them. Item data is installed after the calls and removed after
 * them too.
 */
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

// Adapts the hook, which passes no point, by taking the camera's eye as the centre of the drawing
// range.
void RenderMannequins(TArray<HGrModel>* pickMeshes) {
    const GrVector3 eye = AvGetCameraEye();
    MannequinRender({eye.x, eye.y, eye.z}, pickMeshes);
}

void ObjectsShutdown() {
    AvItemListsShutdown();
    MannequinShutdown();
}

// Hands the objects' calls to the views, the character client and the item
// client, or takes them all back: the two must set the same hooks.
void SetObjectsCalls(bool on) {
    g_avHooks.mannequinsRender = on ? RenderMannequins : nullptr;
    g_avHooks.objectsShutdown = on ? ObjectsShutdown : nullptr;

    // The table is read, changed and written back whole, so entries set elsewhere, such as the
    // equipment calls, survive.
    AvCharActCalls acts = AvCharActs();
    acts.completePickUps = on ? AvItemPickedUp : nullptr;
    AvSetCharActCalls(&acts);

    CharViewCalls calls = CharCliGetViewCalls();
    calls.mannequinCreate = on ? MannequinCreateFromWords : nullptr;
    calls.mannequinDestroy = on ? MannequinDestroy : nullptr;
    calls.mannequinPlace = on ? MannequinPlace : nullptr;
    CharCliSetViewCalls(&calls);

    g_itemHooks.itemViewCreate = on ? AvItemCreate : nullptr;
    g_itemHooks.itemViewRemove = on ? AvItemRemove : nullptr;
    g_itemHooks.itemViewSetOwner = on ? AvItemSetOwner : nullptr;
    g_itemHooks.itemPickUp = on ? AvItemPickUp : nullptr;
    g_itemHooks.itemSpawnedFrom = on ? AvItemSpawnedFrom : nullptr;
    g_itemHooks.refreshItemView = on ? AvItemReload : nullptr;
}

}  // namespace

void AvObjectsInstall() {
    SetObjectsCalls(true);
    AvItemDataInstall();
}

void AvObjectsRemove() {
    SetObjectsCalls(false);
    AvItemDataRemove();
}
