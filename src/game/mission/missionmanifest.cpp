// Map manifests, the background prefetch of other missions' content and
// the mission content store, and their messages.
#include "game/mission/missionmanifest.h"

#include "base/file/file.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/log/log.h"
#include "base/services/riff.h"
#include "core/endian/endian.h"
#include "download/download.h"
#include "engine/frame/frame.h"
#include "game/const/mission.h"
#include "game/const/skill.h"
#include "game/mission/missioncontext.h"
#include "game/mission/missionhandlers.h"
#include "game/mission/missionmsgs.h"
#include "game/mission/missionservices.h"
#include "game/mission/missionui.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Receives a map's file lists in pieces, has the files downloaded and keeps a saved record of the
// missions whose content is there. Phase and data messages fill two byte lists; the start message
// decodes them, weighs the new manifest against the running one and requests the download, and
// OnManifestDone later updates the store and tells the server. The prefetch is a chain: each
// finished background manifest asks for the next queued mission, and an empty queue sends the
// mask. Handlers check missions against MISSIONS but index arrays sized by MISSIONS_STORED, so the
// two must agree.
static_assert(MISSIONS_STORED == MISSIONS);

namespace {

// flags go to the download request as they are. priority decides between a new manifest and the
// running one, callback tells whether OnManifestDone is registered, and whenWritten is passed
// along with it.
struct ManifestType {
    uint32_t flags;
    uint32_t priority;
    bool callback;
    bool whenWritten;
};
// By manifest type: the map's own content, two more of the map, and the
// background content of a listed mission.
constexpr ManifestType MANIFEST_TYPE_ROWS[MANIFEST_TYPES] = {
    {DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_RELEASE_HOLD, 3, true, true},
    {DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_HIGH_PRIORITY, 2, true, true},
    {DOWNLOAD_FLAG_CANCELABLE, 3, false, false},
    {DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_LOW_PRIORITY, 1, true, false},
};
constexpr uint32_t MANIFEST_TYPE_MAP = 0;
constexpr uint32_t MANIFEST_TYPE_NO_CONTENT = 2;
constexpr uint32_t MANIFEST_TYPE_BACKGROUND = 3;
constexpr uint32_t STORE_CHUNK_HEADER = 0, STORE_CHUNK_MASK = 1, STORE_CHUNK_VALUES = 2;
// Eight bytes of time stamp, then four of mission count.
constexpr uint32_t STORE_HEADER_BYTES = 12;
// A starting capacity only; the list may grow past it.
constexpr uint32_t SKILL_FILE_IDS_RESERVE = 3422;

MissionServicesState& State() { return MissionCliGetContext()->services; }

// Leaves phaseNow alone, so a caller that also wants to refuse further data must set it to
// MANIFEST_PHASE_NONE itself.
void FreePhases(MissionManifest& m) {
    m.phase[0].clear();
    m.phase[1].clear();
}

// MANIFEST_TYPES as the type means that no manifest is running, and MISSIONS_STORED is one past
// the last mission. The byte lists, the queue and the gathered content ids stay.
void ResetManifest(MissionManifest& m) {
    m.type = MANIFEST_TYPES;
    m.mission = MISSIONS_STORED;
    m.value = 0;
}

// ---- The content store ---------------------------------------------------------------------

void StoreLoad(MissionContentStore& store) {
    MissionStoreImage image{};
    bool ok = false;
    if (ArchiveFileExists(nullptr, MISSION_STORE_FILE_ID, 0)) {
        if (HFile file = ArchiveFileOpen(nullptr, MISSION_STORE_FILE_ID, 0, FILE_OPEN_READ, nullptr)) {
            uint32_t bytes = 0;
            if (const void* data = FileLock(file, &bytes)) {
                // The image is a copy, so the file can be unlocked and closed before the store is
                // filled.
                ok = MissionCliReadStore(static_cast<const uint8_t*>(data), bytes, &image);
                FileUnlock(file, data);
            }
            HandleClose(file);
        }
        if (!ok)
            LogMsg(LOG_SEVERITY_WARNING, "The mission content store is damaged; it starts empty");
    }
    store.flags = MISSION_STORE_LOADED;
    if (!ok) {
        std::memset(store.values, 0, sizeof store.values);
        std::memset(store.mask, 0, sizeof store.mask);
        store.timeStamp = 0;
        // An empty start counts as a change, so the next StoreSave writes a whole file.
        store.flags |= MISSION_STORE_CHANGED;
        return;
    }
    std::memcpy(store.values, image.values, sizeof store.values);
    std::memcpy(store.mask, image.mask, sizeof store.mask);
    store.timeStamp = image.timeStamp;
    const uint64_t now = TimeGetFileTime();
    // The first test keeps the unsigned subtraction from wrapping: a stamp in the future leaves
    // the mask as it is. The life is 864000000000 units of 100 ns, one day, so a mask 25 hours old
    // (900000000000) is cleared while the values stay.
    if (now > image.timeStamp && now - image.timeStamp > MISSION_STORE_MASK_LIFE) {
        std::memset(store.mask, 0, sizeof store.mask);
        store.timeStamp = now;
        store.flags |= MISSION_STORE_CHANGED;
    }
}

// The store must be reached through here wherever its contents matter: before the first load, and
// again after MissionCliManifestCancelAndSave, the record in memory is only zeros.
MissionContentStore& Store() {
    MissionContentStore& store = State().store;
    if (!(store.flags & MISSION_STORE_LOADED))
        StoreLoad(store);
    return store;
}

void StoreSave(MissionContentStore& store) {
    // Both flags are needed. A store that was emptied in memory is marked changed but not loaded,
    // and this test keeps its zeros from overwriting the file.
    if (!(store.flags & MISSION_STORE_LOADED) || !(store.flags & MISSION_STORE_CHANGED))
        return;
    store.flags &= ~MISSION_STORE_CHANGED;
    MissionStoreImage image{};
    image.timeStamp = store.timeStamp;
    std::memcpy(image.mask, store.mask, sizeof image.mask);
    std::memcpy(image.values, store.values, sizeof image.values);
    const std::vector<uint8_t> bytes = MissionCliWriteStore(image);
    HFile file = ArchiveFileOpen(nullptr, MISSION_STORE_FILE_ID, 0, FILE_OPEN_WRITE, nullptr);
    if (!file) {
        LogMsg(LOG_SEVERITY_ERROR, "The mission content store cannot be written");
        return;
    }
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
}

// Eight missions to a byte, lowest bit first: mission 876 is byte 109, bit 4. The mask has 896
// bits for 877 missions, so a checked mission stays inside it.
bool MaskBit(const MissionContentStore& store, uint32_t mission) {
    return store.mask[mission / 8] >> (mission % 8) & 1;
}

// The caller checked the mission.
void StoreUpdate(uint32_t mission, uint32_t value) {
    MissionContentStore& store = Store();
    // Nothing new leaves the changed flag alone, so the StoreSave that follows does not write the
    // file again.
    if (MaskBit(store, mission) && store.values[mission] == value)
        return;
    store.mask[mission / 8] |= uint8_t(1u << (mission % 8));
    store.values[mission] = value;
    store.flags |= MISSION_STORE_CHANGED;
}

// Sends one request per call. The next call comes from OnManifestDone once the background manifest
// has finished, so the missions are fetched one after another.
void NextPrefetchStep() {
    MissionManifest& m = State().manifest;
    if (!m.pendingMissions.empty()) {
        MissionSendManifest msg{};
        msg.mission = m.pendingMissions.front();
        // The mission leaves the queue when it is asked for, not when it arrives; if its manifest
        // is dropped, this queue does not ask again.
        m.pendingMissions.pop_front();
        MissionCliSend(msg);
        return;
    }
    MissionSendContentMask msg{};
    msg.maskCount = MISSION_MASK_BYTES;
    std::memcpy(msg.mask, Store().mask, MISSION_MASK_BYTES);
    MissionCliSend(msg);
}

// ---- Manifests -----------------------------------------------------------------------------

bool OnManifestDone() {
    MissionContext* context = MissionCliGetContext();
    MissionManifest& m = context->services.manifest;
    // Copied out first, because ResetManifest overwrites all three and the store update below
    // needs them.
    const uint32_t type = m.type, mission = m.mission, value = m.value;
    ResetManifest(m);
    if (type == MANIFEST_TYPE_BACKGROUND) {
        StoreUpdate(mission, value);
        StoreSave(Store());
        NextPrefetchStep();
    } else if (type == MANIFEST_TYPE_MAP) {
        // Elsewhere than on a game map the store is left alone, but the server is still told that
        // the content is there.
        if (context->mapKind == MISSION_MAP_GAME) {
            StoreUpdate(mission, value);
            StoreSave(Store());
            // The message points into the vector, so the ids are cleared after the broadcast.
            if (!m.contentFileIds.empty()) {
                UiMsgMissionContentReady ready{uint32_t(m.contentFileIds.size()), m.contentFileIds.data()};
                FrameBroadcastMsg(UI_MSG_MISSION_CONTENT_READY, &ready, nullptr);
                m.contentFileIds.clear();
            }
        }
        MissionSendContentDone done{};
        MissionCliSend(done);
    }
    return true;
}

// The callback is withdrawn before the downloads are cancelled, so OnManifestDone does not record
// cancelled content as complete.
void CancelManifest(MissionManifest& m) {
    const MissionCliServices& services = MissionCliGetServices();
    services.downloadCancelCallback(OnManifestDone);
    services.downloadCancelAll();
    ResetManifest(m);
}

int OnManifestData(const void* record, void*) {
    const auto& msg = *static_cast<const MissionRecvManifestData*>(record);
    MissionManifest& m = State().manifest;
    // MANIFEST_PHASE_NONE is 2 and would index past lists 0 and 1, so data is accepted only after
    // a phase message has opened one of them.
    if (!MISSION_SERVER_CHECK(m.phaseNow != MANIFEST_PHASE_NONE, msg.id))
        return 1;
    // The count comes from the message and is held to the size of its data array.
    const uint32_t count = std::min<uint32_t>(msg.dataCount, sizeof msg.data);
    m.phase[m.phaseNow].insert(m.phase[m.phaseNow].end(), msg.data, msg.data + count);
    return 1;
}

int OnManifestPhase(const void* record, void*) {
    const MissionRecvManifestPhase msg = MissionRecvManifestPhaseDecode(record);
    if (!MISSION_SERVER_CHECK(msg.phase <= 1, msg.id))
        return 1;
    MissionManifest& m = State().manifest;
    // A repeated phase starts its list afresh instead of appending to the earlier bytes.
    m.phase[msg.phase].clear();
    m.phaseNow = msg.phase;
    return 1;
}

int OnManifestStart(const void* record, void*) {
    const MissionRecvManifestStart msg = MissionRecvManifestStartDecode(record);
    MissionContext* context = MissionCliGetContext();
    MissionManifest& m = context->services.manifest;
    // The type is checked before it indexes the row table. Types 1 and 2 may name any mission,
    // since OnManifestDone records a mission just for types 0 and 3, and those must be in range
    // for the store.
    if (!MISSION_SERVER_CHECK(context->mapKind != MISSION_MAPS, msg.id) ||
        !MISSION_SERVER_CHECK(msg.type < MANIFEST_TYPES, msg.id) ||
        !MISSION_SERVER_CHECK(msg.type == 1 || msg.type == MANIFEST_TYPE_NO_CONTENT || msg.mission < MISSIONS, msg.id)) {
        FreePhases(m);
        return 1;
    }
    const MissionCliServices& services = MissionCliGetServices();
    const ManifestType& row = MANIFEST_TYPE_ROWS[msg.type];
    if ((row.flags & DOWNLOAD_FLAG_LOW_PRIORITY) && services.isLoadingScreen()) {
        FreePhases(m);
        return 1;
    }
    // A higher priority cancels the running manifest and a lower one is dropped. An equal one goes
    // on without cancelling, and its type, mission and value replace the earlier ones: a type 1
    // (2) cancels a type 3 (1), while a second type 0 (3) joins the first.
    if (m.type != MANIFEST_TYPES) {
        const uint32_t running = MANIFEST_TYPE_ROWS[m.type].priority;
        if (row.priority > running) {
            CancelManifest(m);
        } else if (row.priority < running) {
            // The server sends it again when it is still wanted.
            FreePhases(m);
            return 1;
        }
    }
    std::vector<uint32_t> files, composites;
    // Phase 1 carries the file ids and phase 0 the composite ids. Both are decoded before anything
    // is requested, so one bad list refuses the whole manifest.
    if (!MissionCliDecodeIdList(m.phase[1].data(), uint32_t(m.phase[1].size()), &files) ||
        !MissionCliDecodeIdList(m.phase[0].data(), uint32_t(m.phase[0].size()), &composites)) {
        LogMsg(LOG_SEVERITY_ERROR, "Manifest of mission %u refused: a malformed id list", msg.mission);
        FreePhases(m);
        m.phaseNow = MANIFEST_PHASE_NONE;
        return 1;
    }
    if (msg.type == MANIFEST_TYPE_MAP && context->mapKind == MISSION_MAP_OUTPOST)
        services.compositeFilesInUse(&files);
    services.compositeManifest(composites.data(), uint32_t(composites.size()), &files);
    if (msg.type != MANIFEST_TYPE_NO_CONTENT && context->mapKind == MISSION_MAP_GAME) {
        for (uint32_t id : files)
            if (std::binary_search(m.skillFileIds.begin(), m.skillFileIds.end(), id))
                m.contentFileIds.push_back(id);
    }
    // OnManifestDone reads these fields, so they are set before the callback is registered.
    m.value = msg.value;
    m.mission = msg.mission;
    m.phaseNow = MANIFEST_PHASE_NONE;
    m.type = msg.type;
    FreePhases(m);
    // An empty list is requested too, so a manifest with nothing to fetch still goes through the
    // download layer and its callback.
    services.downloadRequest(uint32_t(files.size()), files.data(), row.flags);
    if (row.callback)
        services.downloadCallWhenDone(OnManifestDone, row.whenWritten);
    return 1;
}

int OnManifestValues(const void* record, void*) {
    const auto& msg = *static_cast<const MissionRecvManifestValues*>(record);
    const uint32_t count = std::min<uint32_t>(msg.valuesCount, 16);
    // All entries are checked before one is applied, so a bad mission in the last entry leaves the
    // store and the queue untouched.
    for (uint32_t k = 0; k < count; ++k)
        if (!MISSION_SERVER_CHECK(msg.values[k].mission < MISSIONS, msg.id))
            return 1;
    MissionManifest& m = State().manifest;
    MissionContentStore& store = Store();
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t mission = msg.values[k].mission, value = msg.values[k].value;
        // Equal values mean the content is already known, and StoreUpdate just sets the mask bit.
        // On an empty store {0, 0} marks mission 0, while {876, 9} is queued.
        if (store.values[mission] == value)
            StoreUpdate(mission, value);
        else
            m.pendingMissions.push_back(mission);
    }
    StoreSave(store);
    NextPrefetchStep();
    return 1;
}

const MissionHandlerRow s_handlers[] = {
    {MISSION_RECV_MANIFEST_DATA, OnManifestData},
    {MISSION_RECV_MANIFEST_START, OnManifestStart},
    {MISSION_RECV_MANIFEST_PHASE, OnManifestPhase},
    {MISSION_RECV_MANIFEST_VALUES, OnManifestValues},
};

}  // namespace

MissionHandlerList MissionCliManifestHandlers() { return {s_handlers, uint32_t(std::size(s_handlers))}; }

// 403 on a town map, not observing: the prefetch goes on.
void MissionCliManifestMapEntered() {
    const MissionContext* context = MissionCliGetContext();
    if (context->mapKind == MISSION_MAP_OUTPOST && !(context->playerFlags & PLAYER_FLAG_OBSERVER))
        NextPrefetchStep();
}

// Does not cancel a running download, and keeps skillFileIds, which are filled just once.
void MissionCliResetManifest(MissionServicesState* state) {
    MissionManifest& m = state->manifest;
    FreePhases(m);
    ResetManifest(m);
    m.phaseNow = MANIFEST_PHASE_NONE;
    m.pendingMissions.clear();
    m.contentFileIds.clear();
}

// The layout is a 16-bit count, a 32-bit first id, then one delta per further id, up to the end of
// the bytes. Empty input and a count of 0 are valid and add nothing.
bool MissionCliDecodeIdList(const uint8_t* data, uint32_t bytes, std::vector<uint32_t>* ids) {
    if (bytes == 0)
        return true;
    if (bytes < 2)
        return false;
    const uint32_t count = EndianLoad16(data);
    if (count == 0)
        return true;
    if (bytes < 6)
        return false;
    std::vector<uint32_t> out;
    // The count is only a hint for the reserve, capped by the byte length so that a large count in
    // a short list reserves little.
    out.reserve(std::min<uint32_t>(count, bytes));
    uint32_t id = EndianLoad32(data + 2);
    out.push_back(id);
    uint32_t at = 6;
    while (at < bytes) {
        const uint8_t b = data[at++];
        if (b < 254) {
            // Steps of 1 to 254 take one byte, as a delta of 0 would only repeat the id: after
            // 1000, byte 0 gives 1001.
            id += b + 1u;
        } else if (b == 254) {
            if (bytes - at < 2)
                return false;
            // The 16-bit form continues where the short one ends, at 255: after 5, the bytes 254,
            // 10, 0 give 5 + 10 + 255 = 270.
            id += EndianLoad16(data + at) + 255u;
            at += 2;
        } else {
            if (bytes - at < 4)
                return false;
            // The 32-bit form has no offset, and the sum wraps modulo 2^32.
            id += EndianLoad32(data + at);
            at += 4;
        }
        out.push_back(id);
    }
    // Appended only now, so a list cut in the middle leaves the caller's ids untouched.
    ids->insert(ids->end(), out.begin(), out.end());
    return true;
}

// Numbers go through the endian helpers instead of being copied as they lie in memory, so the file
// does not depend on the host's byte order. MissionCliReadStore must change together with this
// layout.
std::vector<uint8_t> MissionCliWriteStore(const MissionStoreImage& image) {
    HRiff riff = RiffCreate(uint8_t(MISSION_STORE_CHUNK_FILE_TYPE));
    auto put = [&](uint32_t id, const void* data, uint32_t bytes) {
        TArray<uint8_t>* buffer = RiffChunkLockWrite(riff, id);
        const auto* p = static_cast<const uint8_t*>(data);
        for (uint32_t k = 0; k < bytes; ++k)
            buffer->Add(p[k]);
        RiffChunkUnlockWrite(riff, id);
    };
    uint8_t header[STORE_HEADER_BYTES];
    EndianStore64(header, image.timeStamp);
    EndianStore32(header + 8, MISSIONS_STORED);
    put(STORE_CHUNK_HEADER, header, sizeof header);
    put(STORE_CHUNK_MASK, image.mask, MISSION_MASK_BYTES);
    uint8_t values[MISSIONS_STORED * 4];
    for (uint32_t k = 0; k < MISSIONS_STORED; ++k)
        EndianStore32(values + 4 * k, image.values[k]);
    put(STORE_CHUNK_VALUES, values, sizeof values);
    TArray<uint8_t> out;
    RiffWrite(riff, &out);
    HandleClose(riff);
    return std::vector<uint8_t>(out.Ptr(), out.Ptr() + out.Count());
}

bool MissionCliReadStore(const uint8_t* data, uint32_t bytes, MissionStoreImage* image) {
    if (!data || RiffGetType(bytes, data) != MISSION_STORE_CHUNK_FILE_TYPE)
        return false;
    HRiff riff = RiffOpen(0, bytes, data);
    if (!riff)
        return false;
    // Every chunk must have exactly its size; the container has bounded
    // each by the image already.
    unsigned headerBytes = 0, maskBytes = 0, valueBytes = 0;
    const uint8_t* header = RiffChunkLock(riff, STORE_CHUNK_HEADER, &headerBytes);
    const uint8_t* mask = RiffChunkLock(riff, STORE_CHUNK_MASK, &maskBytes);
    const uint8_t* values = RiffChunkLock(riff, STORE_CHUNK_VALUES, &valueBytes);
    // The pointers and the header's size are tested before its count is read. The image is filled
    // only when everything fits, so a refused file leaves it unchanged.
    const bool ok = header && mask && values && headerBytes == STORE_HEADER_BYTES &&
                    EndianLoad32(header + 8) == MISSIONS_STORED && maskBytes == MISSION_MASK_BYTES &&
                    valueBytes == MISSIONS_STORED * 4;
    if (ok) {
        image->timeStamp = EndianLoad64(header);
        std::memcpy(image->mask, mask, MISSION_MASK_BYTES);
        for (uint32_t k = 0; k < MISSIONS_STORED; ++k)
            image->values[k] = EndianLoad32(values + 4 * k);
    }
    const std::pair<uint32_t, const uint8_t*> locked[] = {
        {STORE_CHUNK_HEADER, header}, {STORE_CHUNK_MASK, mask}, {STORE_CHUNK_VALUES, values}};
    // Runs for refused files as well: each chunk that was locked is unlocked before the container
    // is closed.
    for (const auto& [id, chunk] : locked)
        if (chunk)
            RiffChunkUnlock(riff, id);
    HandleClose(riff);
    return ok;
}

bool MissionCliIsContentComplete(uint32_t mission) { return mission < MISSIONS && MaskBit(Store(), mission); }

uint32_t MissionCliGetContentValue(uint32_t mission) { return mission < MISSIONS ? Store().values[mission] : 0; }

void MissionCliManifestCancelAndSave() {
    MissionServicesState& state = State();
    // With no manifest running, other downloads are not cancelled.
    if (state.manifest.type != MANIFEST_TYPES)
        CancelManifest(state.manifest);
    // Takes the store directly and not through Store(), so one that was never used is not loaded
    // just for leaving.
    StoreSave(state.store);
    MissionContentStore& store = state.store;
    std::memset(store.values, 0, sizeof store.values);
    std::memset(store.mask, 0, sizeof store.mask);
    store.timeStamp = 0;
    // Without the loaded flag the next use reads the file again, and until then StoreSave writes
    // nothing.
    store.flags = MISSION_STORE_CHANGED;
}

void MissionCliFillSkillFileIds() {
    std::vector<uint32_t>& ids = State().manifest.skillFileIds;
    if (!ids.empty())
        return;
    ids.reserve(SKILL_FILE_IDS_RESERVE);
    for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
        const ConstSkillData* data = ConstSkillGetData(skill);
        for (uint32_t id : {data->icon, data->file2})
            if (id)
                ids.push_back(id);
    }
    // Sorted for the binary search in OnManifestStart, with ids that several skills share kept
    // once.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// The values stay, so a later values message can mark a mission complete again when its value
// still matches.
void MissionCliResetContentMask() {
    MissionContentStore& store = Store();
    std::memset(store.mask, 0, sizeof store.mask);
    store.timeStamp = TimeGetFileTime();
    store.flags |= MISSION_STORE_CHANGED;
    StoreSave(store);
}
