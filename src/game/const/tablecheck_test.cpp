/*
 * Checks the index check on a table of three rows: the valid ends, the first bad index, the
 * largest one, and the wording of the logged line.
 */
#include "game/const/tablecheck.h"

#include "game/const/const_test_util.h"
#include "testing/zv_test.h"

namespace {

const int s_rows[3] = {10, 20, 30};

const int* Row(uint32_t index) { return CONST_TABLE_ROW(s_rows, index, "index < arrsize(s_rows)"); }

TEST(TableCheck, RowsInRangeOthersNullAndLogged) {
    EXPECT_EQ(*Row(0), 10);
    EXPECT_EQ(*Row(2), 30);
    for (uint32_t index : {3u, 4u, 0xFFFFFFFFu}) {
        ExpectLoggedOutOfRange("index < arrsize(s_rows)", [&] { EXPECT_EQ(Row(index), nullptr) << index; });
    }
}

TEST(TableCheck, TheLineNamesTheIndex) {
    LogCapture capture;
    EXPECT_FALSE(CONST_CHECK_INDEX(77, 5, "chapter < CHAPTERS"));
    EXPECT_TRUE(capture.Saw(u"chapter < CHAPTERS fails for 77"));
    // With a count of 5, index 4 is the last that passes.
    EXPECT_TRUE(CONST_CHECK_INDEX(4, 5, "chapter < CHAPTERS"));
}

}  // namespace
