// Guild tabards (a guild's emblem on a cape) in windows. One material per
// distinct tabard is shared by every control that shows it, counted, and
// closed with the last one, so that the emblem texture is drawn once.
#pragma once

#include "engine/frame/frame.h"
#include "game/guild/guildcli.h"   // UI_MSG_GUILD_EMBLEM_CHANGED

#include <cstdint>

// The tabard description, the manager's key: compared bytewise, 36 bytes
// with no padding.
constexpr uint32_t TABARD_EMBLEM_BYTES = 28;
constexpr uint32_t TABARD_FLAG_NO_EMBLEM = 0x1;
constexpr uint32_t TABARD_FLAG_SMALL = 0x2;
constexpr uint32_t TABARD_FLAG_OVERLAY = 0x4;
struct TabardDesc {
    uint32_t value;   // the set-tabard record's first word (0: the player's own guild)
    uint32_t flags;   // TABARD_FLAG_*
    uint32_t emblem[TABARD_EMBLEM_BYTES / 4];   // zero when absent
};
static_assert(sizeof(TabardDesc) == 36);

// Control styles.
constexpr uint32_t UI_CTL_TABARD_STYLE_OWN_GUILD = 0x1000;   // follows the player's own guild
constexpr uint32_t UI_CTL_TABARD_STYLE_SMALL = 0x2000;
constexpr uint32_t UI_CTL_TABARD_STYLE_OVERLAY = 0x4000;
constexpr uint32_t UI_CTL_TABARD_MSG_SET = FRAME_MSG_EX;         // UiCtlTabardRecord
constexpr uint32_t UI_CTL_TABARD_MSG_GET_ID = FRAME_MSG_EX + 1;  // out: uint32_t tabard id
// Also the create parameter of a control that does not follow its guild.
struct UiCtlTabardRecord {
    uint32_t value;
    const void* emblem;   // 28 bytes, or null for none
};
constexpr uint32_t UI_TABARD_OVERLAY_ART = 107270;

int32_t UiCtlTabardProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The manager. Ids are never 0; a stale or unknown id is refused with a
// log line (null, nothing changes).
uint32_t TabardAcquire(const TabardDesc* desc);
void TabardRelease(uint32_t tabardId);
// A new material handle for the tabard, built on first use; null for an id
// that names no tabard.
HGrMaterial TabardGetMaterial(uint32_t tabardId);

// The control's tabard id (0: none).
uint32_t UiCtlTabardGetId(FrameId frameId);

// What the manager holds: live tabards and built materials.
uint32_t TabardCount();
uint32_t TabardMaterialCount();
uint32_t TabardGetRefCount(uint32_t tabardId);
