/*
 * Keeps a table of figures, an entry holding a place, a composite and its model. Creating and
 * placing may come in either order, because the place is stored in the entry and applied once a
 * model exists. Creating closes the figure that was there, dresses a new composite, asks the
 * download for files not yet asked for, then places, poses and scales the model. Rendering hands
 * out the models near a point, and shutdown closes the figures but leaves the download call set.
 */
#include "engine/agentview/objects/avmannequin.h"

#include "base/rtl/shared/handle.h"
#include "engine/agentview/avfallback.h"
#include "engine/agentview/player/compplayer.h"
#include "engine/composite/compdata.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

struct Mannequins {
    std::vector<AvMannequin> table;
    // Files already asked for: each is asked once.
    std::unordered_set<uint32_t> requested;
    bool boundLogged = false;
    MannequinDownloadFunc download = nullptr;
};
Mannequins& M() {
    static Mannequins m;
    return m;
}

// With grow, the table is extended to reach the index, so asking for 3 first makes entries 0 to 3.
// The pointer holds until the table next grows, which may move the entries.
AvMannequin* Entry(uint32_t index, bool grow) {
    // Tested before the resize: for 0xFFFFFFFF, index + 1 would wrap to 0 and empty the table.
    if (index >= AV_MANNEQUINS) {
        AvLog(2, "Mannequin %u is past the mannequins", index);
        return nullptr;
    }
    std::vector<AvMannequin>& table = M().table;
    if (index >= table.size()) {
        if (!grow)
            return nullptr;
        table.resize(index + 1);
    }
    return &table[index];
}

// Nulls what it closes, so a second call does nothing; pos and dir stay for the next figure of
// this index.
void Close(AvMannequin* entry) {
    if (entry->composite) {
        HandleClose(entry->composite);
        entry->composite = nullptr;
    }
    if (entry->model) {
        HandleClose(entry->model);
        entry->model = nullptr;
    }
}

void Place(const AvMannequin& entry) {
    const GrVector3 at{entry.pos.x, entry.pos.y, entry.pos.z};
    const GrVector3 forward{entry.dir.x, entry.dir.y, 0};
    ModelSetPosition(entry.model, &at, &forward);
}

// Set the download before the first figure: files are marked as asked for even while it is null.
void RequestFiles(uint32_t count, const uint32_t* ids) {
    Mannequins& m = M();
    std::vector<uint32_t> files;
    CompositeGetManifest(count, ids, &files);
    std::vector<uint32_t> wanted;
    for (uint32_t file : files) {
        if (!file || m.requested.count(file))
            continue;
        if (m.requested.size() >= AV_MANNEQUIN_REQUESTS_MAX) {
            if (!m.boundLogged)
                AvLog(2, "Mannequin files past %u are not asked for", AV_MANNEQUIN_REQUESTS_MAX);
            m.boundLogged = true;
            break;
        }
        // Marked inside the loop, so a file listed twice in one manifest is also sent once.
        m.requested.insert(file);
        wanted.push_back(file);
    }
    if (!wanted.empty() && m.download)
        m.download(uint32_t(wanted.size()), wanted.data(), AV_MANNEQUIN_DOWNLOAD_FLAGS);
}

}  // namespace

void MannequinCreate(uint32_t index, uint32_t appearance, uint32_t count, const uint32_t* ids,
                     const uint32_t* colors, const uint32_t* dyeMixes) {
    AvMannequin* entry = Entry(index, true);
    if (!entry)
        return;
    Close(entry);
    // The clamp bounds the reads of the three arrays and the writes to worn, which has room for
    // five.
    if (count > AV_MANNEQUIN_ITEMS) {
        AvLog(2, "Mannequin %u wears %u items, past %u", index, count, AV_MANNEQUIN_ITEMS);
        count = AV_MANNEQUIN_ITEMS;
    }
    const GrVector3 at{entry->pos.x, entry->pos.y, entry->pos.z};
    float scale = 1;
    entry->composite = CompositeCreatePlayer(COMPOSITE_PLAYER_OWN, 0, appearance, &at, &entry->model, &scale);
    // Both handles are needed; Close releases whichever one was made.
    if (!entry->composite || !entry->model) {
        Close(entry);
        return;
    }
    uint32_t worn[AV_MANNEQUIN_ITEMS];
    uint32_t wornCount = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!ids[i]) {
            AvLog(2, "Mannequin %u item %u has no composite id", index, i);
            continue;
        }
        CompositeSetItem(entry->composite, ids[i], colors[i], dyeMixes[i]);
        // Ids are packed without gaps: {a, 0, b} gives worn {a, b} and a count of 2.
        worn[wornCount++] = ids[i];
    }
    RequestFiles(wornCount, worn);
    Place(*entry);
    ModelSeqPlay(entry->model, AV_MANNEQUIN_ANIMATION, 0);
    ModelSetScale(entry->model, AV_MANNEQUIN_SCALE);
}

void MannequinCreateFromWords(uint32_t index, const uint32_t words[AV_MANNEQUIN_WORDS]) {
    // Ids are words 2 to 6, colours 7 to 11 and dye mixes 12 to 16.
    const uint32_t* ids = words + 2;
    MannequinCreate(index, words[0], words[1], ids, ids + AV_MANNEQUIN_ITEMS, ids + 2 * AV_MANNEQUIN_ITEMS);
}

void MannequinDestroy(uint32_t index) {
    if (AvMannequin* entry = Entry(index, false))
        Close(entry);
}

void MannequinPlace(uint32_t index, const float position[3], const float direction[2]) {
    AvMannequin* entry = Entry(index, true);
    if (!entry)
        return;
    entry->pos = {position[0], position[1], position[2]};
    entry->dir = {direction[0], direction[1]};
    // A figure made before its place moves there.
    if (entry->model)
        Place(*entry);
}

void MannequinRender(const CVector3& point, TArray<HGrModel>* models) {
    for (const AvMannequin& entry : M().table) {
        if (!entry.model)
            continue;
        // Squares are compared to spare a root; a figure at exactly 5000 is left out.
        const float dx = entry.pos.x - point.x, dy = entry.pos.y - point.y, dz = entry.pos.z - point.z;
        if (dx * dx + dy * dy + dz * dz >= AV_MANNEQUIN_RANGE * AV_MANNEQUIN_RANGE)
            continue;
        // The pose is submitted, never advanced.
        const uint32_t before = models->Count();
        ModelAnimate(entry.model, 0, models, 0);
        // Entries from before onwards came from this figure; the caller must close them.
        for (uint32_t i = before; i < models->Count(); ++i)
            (*models)[i] = HandleDuplicate((*models)[i]);
    }
}

void MannequinShutdown() {
    Mannequins& m = M();
    for (AvMannequin& entry : m.table)
        Close(&entry);
    m.table.clear();
    m.table.shrink_to_fit();
    m.requested.clear();
    m.boundLogged = false;
}

const AvMannequin* MannequinGet(uint32_t index) {
    return index < M().table.size() ? &M().table[index] : nullptr;
}

void MannequinSetDownload(MannequinDownloadFunc download) { M().download = download; }
