// The composite data file's fuzz seeds: the writer's files with no rows,
// one and three rows, masks with bits 0 and 10, empty lists, every field
// cut short, 1 to 3 trailing bytes, and more than 65535 pooled ids.
#include "chargen.h"

CompositeDataContent ChargenEmptyContent(uint32_t rows) {
    CompositeDataContent c;
    c.rows = rows;
    c.lists.resize(size_t(rows) * COMPOSITE_LISTS_PER_ROW);
    return c;
}

std::vector<uint16_t>& ChargenList(CompositeDataContent& c, uint32_t row, uint32_t profession, uint32_t type) {
    return c.lists[(size_t(row) * COMPOSITE_LIST_PROFESSIONS + profession) * COMPOSITE_LIST_TYPES + type];
}

namespace {

CompositeRecord SeedRecord(uint32_t type, uint32_t profession, std::initializer_list<uint32_t> slots, uint32_t base,
                           uint32_t bits = 0) {
    CompositeRecord r{};
    r.header = CompositeMakeHeader(type, profession, 0, bits);
    uint32_t n = 0;
    for (uint32_t slot : slots) {
        r.header |= 1u << slot;
        r.file[slot] = base + 2 * n++;
    }
    return r;
}

}  // namespace

std::vector<std::vector<uint8_t>> ChargenDataSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back({0});
    seeds.push_back(CompositeDataWrite(ChargenEmptyContent(1)));

    CompositeDataContent three = ChargenEmptyContent(3);
    three.records.push_back(CompositeRecord{});
    three.records.push_back(SeedRecord(1, 0, {0, 5}, 1000));
    three.records.push_back(SeedRecord(3, 1, {0, 3, 4, 5, 8, 9}, 2000));
    three.records.push_back(SeedRecord(15, 1, {0, 10}, 3000, COMPOSITE_HEADER_OVERLAY));
    three.records.push_back(SeedRecord(16, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 4000, COMPOSITE_HEADER_SKIN_TINT));
    three.records.push_back(SeedRecord(14, 7, {1}, 5000, COMPOSITE_HEADER_DEV));
    three.records.push_back(SeedRecord(0, 0, {}, 0));
    ChargenList(three, 0, 1, 3) = {2};
    ChargenList(three, 0, 1, 15) = {3, 4};
    ChargenList(three, 1, 7, 14) = {5};
    ChargenList(three, 2, 10, 1) = {1};
    const std::vector<uint8_t> full = CompositeDataWrite(three);
    seeds.push_back(full);
    // Every length cut short, at the fields that matter most.
    for (size_t cut : {size_t(2), size_t(3), full.size() / 2, full.size() - 5, full.size() - 1})
        seeds.emplace_back(full.begin(), full.begin() + cut);
    for (size_t trailing = 1; trailing <= 3; ++trailing) {
        std::vector<uint8_t> t = full;
        t.insert(t.end(), trailing, 0x5A);
        seeds.push_back(t);
    }
    // A list naming a record past the end.
    CompositeDataContent bad = three;
    ChargenList(bad, 2, 3, 4) = {99};
    seeds.push_back(CompositeDataWrite(bad));

    CompositeDataContent big = ChargenEmptyContent(1);
    big.records = {CompositeRecord{}, SeedRecord(3, 0, {0}, 100)};
    ChargenList(big, 0, 0, 3).assign(40000, 1);
    ChargenList(big, 0, 1, 3).assign(30000, 1);
    ChargenList(big, 0, 2, 3) = {1};
    seeds.push_back(CompositeDataWrite(big));
    return seeds;
}
