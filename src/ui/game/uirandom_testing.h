// Seeded random UI notices for property tests: any sequence of records,
// with the values a server can put in them at their limits, must never
// reach a fatal assertion of the windows that read them (the harness turns
// an assertion into a failure of the test).
//
//   UiRandomNotices notices(seed);
//   notices.Add(0x10000197, {UiRandomNotices::AGENT, UiRandomNotices::WORD});
//   for (int i = 0; i < 500; ++i) notices.SendOne();
//
// The catalogue starts with the records of ui/uimsg.h; a window's tests add
// the notices they handle. Each field is drawn from its kind's edge values
// and at random; pointer fields point at data that lives until the next
// send (a coded text, or null where the record allows none).
#pragma once

#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <vector>

class UiRandomNotices {
public:
    enum Field : uint8_t {
        WORD,         // any 32-bit value
        BOOL_WORD,    // 0, 1, or any other value a careless sender might use
        AGENT,        // 0, an agent of the scripted world, or an unknown id
        PLAYER,       // as AGENT, for players
        TEXT,         // a coded text or null
        WORD_ARRAY,   // a pointer to count words (the count is the field before it)
        FLOAT,        // finite, huge, negative, NaN or infinite
        FLOATS_OUT,   // a pointer to three floats the receiver may fill
    };

    explicit UiRandomNotices(uint32_t seed);

    // A record of fields in order, laid out as a struct of them would be:
    // words and floats 4 bytes, pointers 8 bytes on 8.
    void Add(uint32_t msgId, std::vector<Field> fields);
    // Messages that pass one value in place of a record.
    void AddValue(uint32_t msgId, Field field);
    // Agents and players the scripted world knows, drawn beside unknown ids.
    void SetKnownAgents(std::vector<uint32_t> agents) { m_agents = std::move(agents); }
    void SetKnownPlayers(std::vector<uint32_t> players) { m_players = std::move(players); }

    // Broadcasts one random notice of the catalogue; returns its id.
    uint32_t SendOne();
    // The record of the last notice (for a failure's message).
    std::string Describe() const { return m_last; }
    size_t CatalogueSize() const { return m_notices.size(); }

private:
    struct Notice {
        uint32_t msgId;
        bool value;
        std::vector<Field> fields;
    };
    uint32_t Word();
    uint32_t Id(const std::vector<uint32_t>& known);
    // A field's value; pointers point into m_arrays / m_floats / m_texts.
    uint64_t Draw(Field field, uint32_t previous, std::string* text);

    std::mt19937 m_random;
    std::vector<Notice> m_notices;
    std::vector<uint32_t> m_agents;
    std::vector<uint32_t> m_players;
    std::vector<uint64_t> m_record;   // 8-aligned storage of the record's bytes
    std::vector<std::vector<uint32_t>> m_arrays;
    std::vector<std::vector<float>> m_floats;
    std::deque<std::u16string> m_texts;   // a deque: the records hold their addresses
    std::string m_last;
};
