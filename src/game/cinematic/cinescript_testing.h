// Writes cinematic scripts by the statement table, for the tests, the fuzz
// seeds and the test server's scenarios: events with their header (kind,
// tag when the script has tags, group, time in milliseconds) and their
// fields in definition order, position tokens, and the bytes cut into the
// server's chunks.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

struct CineArg {
    template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    CineArg(T value) : number(uint32_t(value)) {}
    CineArg(const char16_t* value) : text(value), isText(true) {}
    uint32_t number = 0;
    std::u16string text;
    bool isText = false;
};

class CineScriptWriter {
public:
    explicit CineScriptWriter(bool tags = true) : m_tags(tags) { m_bytes.push_back(tags ? 1 : 0); }

    // One statement of a kind with a definition; the arguments fill the
    // fields after the header, each cut to its width. Missing ones are 0.
    CineScriptWriter& Event(uint32_t kind, uint32_t group, uint32_t ms, std::vector<CineArg> args = {},
                            uint32_t tag = 0);
    // Position tokens (kinds 8 and 9); the coordinates are whole units.
    CineScriptWriter& Position(uint32_t token, int32_t x, int32_t y, int32_t z);
    CineScriptWriter& GroundPosition(uint32_t token, int32_t x, int32_t y);
    // Raw bytes, for scripts that break off.
    CineScriptWriter& Raw(std::vector<uint8_t> bytes);

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    // The bytes in chunks of at most 1024, as message 262 carries them.
    std::vector<std::vector<uint8_t>> Chunks(uint32_t size = 1024) const;

private:
    void Put(uint32_t value, uint32_t bytes);
    bool m_tags;
    std::vector<uint8_t> m_bytes;
};
