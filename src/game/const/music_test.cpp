#include "game/const/music.h"

#include "game/const/const_test_util.h"
#include "testing/zv_test.h"

namespace {

TEST(ConstMusic, TheLocationRowsAndTheirEnd) {
    struct Row {
        uint32_t type, value, track;
    };
    // The first, some in between and the last, which ends the location
    // music (value 0).
    const Row rows[] = {
        {0, 4, 0x3060A72D}, {2, 4, 0xDEC204ED}, {9, 4, 0x9CF5CEBB}, {11, 4, 0xF87CE8BA},
        {17, 4, 0x3FC40204}, {21, 4, 0x5443E1CD}, {22, 0, 0x3000074B},
    };
    for (const Row& row : rows) {
        uint32_t value = 99, track = 99;
        EXPECT_TRUE(ConstMusicGetLocation(row.type, &value, &track)) << row.type;
        EXPECT_EQ(value, row.value) << row.type;
        EXPECT_EQ(track, row.track) << row.type;
    }
    // Every type but the last plays a location's music, each its own track.
    for (uint32_t type = 0; type + 1 < CONST_MUSIC_LOCATIONS; ++type) {
        uint32_t value = 0, track = 0, other = 0;
        ASSERT_TRUE(ConstMusicGetLocation(type, &value, &track));
        EXPECT_EQ(value, 4u) << type;
        for (uint32_t next = type + 1; next < CONST_MUSIC_LOCATIONS; ++next) {
            ConstMusicGetLocation(next, &value, &other);
            EXPECT_NE(track, other) << type << " and " << next;
        }
    }
    // A type a server names beyond the table is logged and gives nothing.
    for (uint32_t type : {23u, 0xFFFFFFFFu}) {
        ExpectLoggedOutOfRange("type < arrsize(s_musicLocation)", [&] {
            uint32_t value = 7, track = 7;
            EXPECT_FALSE(ConstMusicGetLocation(type, &value, &track));
            EXPECT_EQ(value, 0u);
            EXPECT_EQ(track, 0u);
        });
    }
}

}  // namespace
