/*
 * Appends statements to one growing byte buffer whose first byte, set by the constructor, says
 * whether the script has tags. Event walks the kind's field definitions to order and size its
 * bytes, while the position writers lay out their fixed form by hand and Raw adds bytes unchecked.
 * These calls return the writer so that they chain; Bytes and Chunks read the buffer.
 */
#include "game/cinematic/cinescript_testing.h"

#include "core/error/error.h"
#include "game/cinematic/cinescript.h"

#include <algorithm>

// Low byte first; bits above the width are dropped. 500 in 2 bytes becomes 0xF4, 0x01.
void CineScriptWriter::Put(uint32_t value, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; ++i)
        m_bytes.push_back(uint8_t(value >> (8 * i)));
}

CineScriptWriter& CineScriptWriter::Event(uint32_t kind, uint32_t group, uint32_t ms, std::vector<CineArg> args,
                                          uint32_t tag) {
    const CineField* field = CinematicStatementGetDef(kind);
    ASSERT_MSG(field, "a kind with a definition");
    size_t next = 0;
    // The kind, tag, group and time fields move on with continue before next is touched, so they
    // use up no entry of args.
    for (; field->target != CINE_TARGET_END; ++field) {
        switch (field->target) {
        case CINE_TARGET_KIND: Put(kind, 1); continue;
        case CINE_TARGET_TAG:
            if (m_tags)
                Put(tag, 1);
            continue;
        case CINE_TARGET_GROUP: Put(group, 1); continue;
        case CINE_TARGET_TIME: Put(ms, 4); continue;
        default: break;
        }
        const CineArg arg = next < args.size() ? args[next] : CineArg(0);
        ++next;
        if (field->type == CINE_VALUE_STRING) {
            for (char16_t unit : arg.text)
                Put(unit, 2);
            Put(0, 2);
        } else {
            Put(arg.number, field->type == CINE_VALUE_BYTE ? 1 : field->type == CINE_VALUE_SHORT ? 2 : 4);
        }
    }
    return *this;
}

CineScriptWriter& CineScriptWriter::Position(uint32_t token, int32_t x, int32_t y, int32_t z) {
    Put(CINE_KIND_POSITION_XYZ, 1);
    Put(token, 1);
    Put(uint32_t(x), 4);
    Put(uint32_t(y), 4);
    Put(uint32_t(z), 4);
    return *this;
}

CineScriptWriter& CineScriptWriter::GroundPosition(uint32_t token, int32_t x, int32_t y) {
    Put(CINE_KIND_POSITION_XY, 1);
    Put(token, 1);
    Put(uint32_t(x), 4);
    Put(uint32_t(y), 4);
    return *this;
}

CineScriptWriter& CineScriptWriter::Raw(std::vector<uint8_t> bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

std::vector<std::vector<uint8_t>> CineScriptWriter::Chunks(uint32_t size) const {
    std::vector<std::vector<uint8_t>> chunks;
    // The last chunk holds what is left: 2500 bytes at 1024 give 1024, 1024 and 452.
    for (size_t at = 0; at < m_bytes.size(); at += size)
        chunks.emplace_back(m_bytes.begin() + at, m_bytes.begin() + std::min(m_bytes.size(), at + size));
    return chunks;
}
