// Character summaries as the login server or an old server hands them over:
// any bytes go through the conversion and the decoder without a crash, an
// assertion or a read outside them; whatever decodes encodes into a version-6
// summary that decodes to the same values, and the decoded record of the
// character screens agrees with the flat one.
#include "game/summary/charsummary.h"
#include "game/summary/summarycodec.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_char_summary.cpp:%d: check failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    // An exact copy, so that a read past the end shows.
    std::vector<uint8_t> bytes(data, data + size);
    MissionFlatSummary flat;
    bool converted = false;
    const bool ok = MissionCliDecodeSummary(uint32_t(size), bytes.data(), &flat, &converted);
    if (ok) {
        Check(flat.partCount <= SUMMARY_PARTS);
        TArray<uint8_t> again;
        MissionCliEncodeSummary(flat, &again);
        Check(again.Count() == SUMMARY_HEAD_BYTES + SUMMARY_PART_BYTES * flat.partCount);
        MissionFlatSummary back;
        bool convertedBack = true;
        Check(MissionCliDecodeSummary(again.Count(), again.Ptr(), &back, &convertedBack));
        Check(!convertedBack);
        Check(!std::memcmp(&back, &flat, sizeof back));
    }
    CCharSummary summary;
    bool screenConverted = false;
    const int decoded = summary.Decode(uint32_t(size), bytes.data(), &screenConverted);
    const bool shortForm = size == 8 || (size == 1 && data[0] == 0);
    Check(decoded == (ok || shortForm ? 1 : 0));
    if (!shortForm) {
        Check(screenConverted == converted);
        if (ok) {
            Check(summary.m_parts.Count() == flat.partCount);
            Check(summary.m_appearance == flat.appearance && summary.m_mapId == flat.mapId);
        }
    }
    return 0;
}
