// Expansion types by the file's first bytes, and what each does without
// the expanders of later subsystems.
#include "download/dnbloat.h"

#include "testing/zv_test.h"

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Chunked(uint8_t type) {
    std::vector<uint8_t> data = {'f', 'f', 'w', 'm', type, 1, 0, 0, 0, 0, 0, 0, 0};
    return data;
}

struct TypeCase {
    std::vector<uint8_t> data;
    uint32_t type;
    uint32_t kind;
    bool fails;
};

TEST(DnBloat, TypesKindsAndWhatFails) {
    const std::string mtex = "MTEX....", mttx = "MTTX....", other = "plain text";
    const TypeCase cases[] = {
        {{'a', 'b', 'c'}, DN_BLOAT_NONE, 0, false},   // 3 bytes: not a chunk file, stored unchanged
        {{mtex.begin(), mtex.end()}, DN_BLOAT_TEXTURE, 0, false},
        {{mttx.begin(), mttx.end()}, DN_BLOAT_TERRAIN_TEXTURE, 0, false},
        {{other.begin(), other.end()}, DN_BLOAT_NONE, 0, false},
        {Chunked(1), DN_BLOAT_SERVER_MAP, 0, true},   // a server map is refused, not fatal
        {Chunked(2), DN_BLOAT_MODEL, 0, false},
        {Chunked(3), DN_BLOAT_MAP, 3, false},
        {Chunked(4), DN_BLOAT_INVALID, 0, true},
        {Chunked(5), DN_BLOAT_MODEL_2, 0, false},
        {Chunked(6), DN_BLOAT_INVALID, 0, true},
        {Chunked(7), DN_BLOAT_INVALID, 0, true},
        {Chunked(8), DN_BLOAT_PLAIN_CHUNKS, 0, false},
        {Chunked(9), DN_BLOAT_NONE, 0, false},   // not a chunk file: no known type above 8
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.data));
        EXPECT_EQ(DnBloatGetType(uint32_t(c.data.size()), c.data.data()), c.type);
        EXPECT_EQ(DnBloatGetKind(uint32_t(c.data.size()), c.data.data()), c.kind);
        bool failed = true;
        TArray<uint8_t> newData;
        DnBloat(0x1234, uint32_t(c.data.size()), c.data.data(), &failed, &newData, nullptr);
        EXPECT_EQ(failed, c.fails);
        EXPECT_EQ(newData.Count(), 0u);   // no expander: stored as downloaded
    }
}

}  // namespace
