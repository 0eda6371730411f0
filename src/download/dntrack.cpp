// The tracker's figures. All arithmetic is unsigned 32-bit, wrapping where
// the counters do.
#include "download/dntrack.h"

#include "download/download.h"
#include "download/dnarchive.h"

#include "base/os/exe/exetime.h"
#include "core/error/error.h"

namespace {

constexpr uint32_t FLAG_HOLD = 0x1;
constexpr uint32_t FLAG_LOADING_SCREEN = 0x2;
constexpr uint32_t RING = 8;
constexpr uint32_t AVERAGE_FILE_BYTES = 15360;
constexpr uint32_t BLEND_FILES = 32;
constexpr uint32_t ALLOWANCE_BYTES = 131072;

struct Sample {
    uint32_t bytes;
    uint32_t time;
};

// The single instance is replaced as a whole by DnTrackStart. Its start member is the baseline:
// byte and file figures are differences from it, so earlier downloads do not count.
struct Tracker {
    uint32_t flags = 0;
    FileCliProgress start{};
    uint32_t estimate = 0;
    // Bytes already spent on steps of the estimate; only what arrived beyond them can pay for
    // further steps.
    uint32_t accounted = 0;
    uint32_t skew = 0;
    uint32_t lastBloatIndex = 0;
    uint32_t lastBloatTime = 0;
    Sample ring[RING] = {};
    // Always the slot just before next, so the first sample lands in slot 0.
    uint32_t newest = RING - 1;
    uint32_t next = 0;
    uint32_t lastCommit = 0;
};

Tracker s_track;

uint32_t Estimate(const FileCliProgress& p) {
    Tracker& t = s_track;
    if ((t.flags & FLAG_HOLD) || p.pending)
        return t.estimate;
    // Only this reaches the maximum, since the loop below stops one short. The figure then stays
    // there until the next DnTrackStart, even if more files are requested.
    if (p.bloatIndex == p.totalFileCount)
        t.estimate = DN_TRACK_ESTIMATE_MAX;
    if (t.estimate == DN_TRACK_ESTIMATE_MAX)
        return t.estimate;
    const uint32_t b = p.totalBytes - t.start.totalBytes;
    const uint32_t n = (p.downloadIndex - p.skippedCount) - (t.start.downloadIndex - t.start.skippedCount);
    uint32_t average = n ? (b - p.bytesReceived) / n : AVERAGE_FILE_BYTES;
    // Few finished files say little about size, so the default weighs in until 32 are done: 8
    // files averaging 40000 bytes give (24640 * 8 + 15360 * 32) / 32 = 21520. For a smaller
    // average the difference wraps, and the addition wraps it back.
    if (n < BLEND_FILES)
        average = ((average - AVERAGE_FILE_BYTES) * n + AVERAGE_FILE_BYTES * BLEND_FILES) / BLEND_FILES;
    const uint32_t arriving = (p.downloadIndex != p.totalFileCount && p.bytesExpected) ? 1 : 0;
    ASSERT_MSG(p.downloadIndex + arriving <= p.totalFileCount,
               "progress.downloadIndex + downloadingFile <= progress.totalFileCount");
    const uint32_t toCome = p.totalFileCount - p.downloadIndex - arriving;
    // Written files count at most one per 10 ms.
    const uint32_t now = ExeTimeGetMs();
    const uint32_t paced = (now - t.lastBloatTime) / 10;
    // The surplus of a burst goes into skew, which is taken off done and total alike. Five files
    // written within 20 ms count as two.
    if (p.bloatIndex - t.lastBloatIndex > paced)
        t.skew += p.bloatIndex - t.lastBloatIndex - paced;
    t.lastBloatIndex = p.bloatIndex;
    t.lastBloatTime = now;
    const uint32_t done = p.bloatIndex - t.skew - t.start.bloatIndex;
    const uint32_t total = p.totalFileCount - p.bloatIndex + done;
    // The ceiling set by written files, counting one ahead so that the figure can move during the
    // first file. With 4 of 10 written it is (5 * 4096 + 5) / 10 = 2048.
    const uint32_t target = total ? ((done + 1) * DN_TRACK_ESTIMATE_MAX + total / 2) / total : DN_TRACK_ESTIMATE_MAX;
    while (t.estimate < DN_TRACK_ESTIMATE_MAX - 1) {
        // The price of the next step: unspent and expected bytes, spread over the steps left up to
        // 4095 and rounded up. It is worked out anew for each step, so a changed forecast alters
        // the pace but never takes back a step.
        const uint32_t unit = ((b - t.accounted) - t.estimate + toCome * average + (toCome ? ALLOWANCE_BYTES : 0) +
                               p.bytesExpected - p.bytesReceived + (DN_TRACK_ESTIMATE_MAX - 2)) /
                              (DN_TRACK_ESTIMATE_MAX - 1 - t.estimate);
        if (b - t.accounted < unit || target <= t.estimate)
            break;
        ++t.estimate;
        t.accounted += unit;
    }
    return t.estimate;
}

uint32_t Rate(uint32_t b, uint32_t now) {
    Tracker& t = s_track;
    if (b > t.ring[t.newest].bytes) {
        t.newest = t.next;
        t.ring[t.newest] = {b, now};
        t.next = (t.next + 1) % RING;
    }
    uint32_t byteSum = 0, timeSum = 0, k = 0;
    // From the oldest (the next to be written) to the newest.
    for (uint32_t i = t.next; (i + 1) % RING != t.next; i = (i + 1) % RING) {
        const Sample& s = t.ring[i];
        const Sample& successor = t.ring[(i + 1) % RING];
        if (!s.bytes || i == t.newest)
            continue;
        byteSum += successor.bytes - s.bytes;
        timeSum += successor.time - s.time;
        ++k;
    }
    if (k) {
        // A pause longer than twice the average gap is added to the time, so the rate sinks while
        // nothing arrives. With seven gaps of 1000 bytes in 100 ms, a pause of 1200 ms adds 1000
        // ms to 700, and 10000 bytes a second become 4118.
        const uint32_t since = now - t.ring[t.newest].time;
        const uint32_t allowance = 2 * timeSum / k;
        if (since > allowance)
            timeSum += since - allowance;
    }
    return timeSum ? uint32_t((uint64_t(byteSum) * 1000 + timeSum / 2) / timeSum) : 0;
}

}  // namespace

// Must run before the figures are read, as it takes the baseline. Auto-commit stays off from here
// until DnTrackStop.
void DnTrackStart(bool hold, bool loadingScreen) {
    DnArchiveSetAutoCommit(false);
    Tracker& t = s_track;
    t = Tracker{};
    t.lastCommit = ExeTimeGetMs();
    t.flags = (hold ? FLAG_HOLD : 0) | (loadingScreen ? FLAG_LOADING_SCREEN : 0);
    FcArchiveUpdate();
    FileCliGetProgress(&t.start);
    t.lastBloatIndex = t.start.bloatIndex;
    t.lastBloatTime = ExeTimeGetMs();
}

// Clears only the flags, which also ends the hold; baseline and samples stay until the next start.
void DnTrackStop() {
    DnArchiveSetAutoCommit(true);
    s_track.flags = 0;
}

void DnTrackReleaseHold() { s_track.flags &= ~FLAG_HOLD; }

bool ITrackIsLoadingScreenActive() { return (s_track.flags & FLAG_LOADING_SCREEN) != 0; }

void DnTrackGetBytes(EFileCliState state, const FileCliProgress& progress, uint32_t* bytes) {
    *bytes = (state == FILECLI_STATE_CONNECTED || state == FILECLI_STATE_COMPLETE)
                 ? progress.totalBytes - s_track.start.totalBytes
                 : 0;
}

// The key sums the figures into one number: the whole percent from bit 25 up (estimate 2048 gives
// 50 there), the phase from bit 22, then bytes, rate and remaining. Large byte counts carry into
// the upper bits, so it cannot be unpacked again.
void DnTrackCompute(EFileCliState state, const FileCliProgress& progress, uint32_t* key, uint32_t* percent,
                    uint32_t* estimate, uint32_t* phase, uint32_t* bytes, uint32_t* rate, int32_t* remaining) {
    Tracker& t = s_track;
    *bytes = 0;
    *rate = 0;
    *remaining = -1;
    const bool hold = (t.flags & FLAG_HOLD) != 0;
    if (!DownloadIsEnabled()) {
        *percent = hold ? 0 : 100;
        if (estimate)
            *estimate = hold ? 0 : DN_TRACK_ESTIMATE_MAX;
        *phase = DN_TRACK_PHASE_LOADING;
        *key = *percent;
        return;
    }
    const uint32_t now = ExeTimeGetMs();
    // Runs only when figures are computed with downloads enabled, so the interval depends on
    // regular calls.
    if (now - t.lastCommit >= DN_TRACK_COMMIT_MS) {
        DnArchiveSetAutoCommit(false);
        t.lastCommit = now;
    }
    const uint32_t e = Estimate(progress);
    if (estimate)
        *estimate = e;
    *percent = e * 100 / DN_TRACK_ESTIMATE_MAX;
    const uint32_t b = progress.totalBytes - t.start.totalBytes;
    const uint32_t r = Rate(b, now);
    switch (state) {
        case FILECLI_STATE_LOOKUP:
        case FILECLI_STATE_CONNECTING:
            *phase = DN_TRACK_PHASE_CONNECTING;
            break;
        case FILECLI_STATE_CONNECTED:
        case FILECLI_STATE_COMPLETE:
            *bytes = b;
            *rate = r;
            // With every file written, a held estimate is still below the maximum, and the phase
            // is then connecting rather than loading.
            if (progress.downloadIndex != progress.totalFileCount)
                *phase = DN_TRACK_PHASE_DOWNLOADING;
            else if (progress.bloatIndex != progress.totalFileCount)
                *phase = DN_TRACK_PHASE_DECOMPRESSING;
            else
                *phase = e == DN_TRACK_ESTIMATE_MAX ? DN_TRACK_PHASE_LOADING : DN_TRACK_PHASE_CONNECTING;
            if (!hold && !progress.pending)
                *remaining = int32_t(progress.totalFileCount - progress.bloatIndex);
            break;
        case FILECLI_STATE_CONNECT_FAILURE:
            *phase = DN_TRACK_PHASE_FAILED;
            break;
        default:
            ASSERT_NO_DEFAULT(state);
    }
    *key = *phase * 4194304u + ((e * 819200u) & 0xFE000000u) + *bytes + *rate + uint32_t(*remaining);
}
