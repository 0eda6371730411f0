/*
 * Checks the records the senders produce by calling them under CharFixture and reading back what
 * was sent for a given message id through SentOf. The cases cover counts that are cut against
 * counts that throw, the packing of knots, and the choice between the plain and the counted
 * transaction.
 */
#include "game/char/char_fixture.h"
#include "game/char/charmsgs.h"
#include "game/char/charsend.h"

#include <numeric>

namespace {

using CharSend = CharFixture;

TEST_F(CharSend, CountsAreCutOrHeldToTheirLimits) {
    uint32_t values[20];
    // The values run from 100 to 119, so 115 at index 15 shows that the cut keeps the first
    // sixteen in order.
    std::iota(values, values + 20, 100u);
    CharMsgSendAttribLoad(7, 20, values, values);
    auto load = SentOf<CharSendAttribLoad>(CHAR_CMSG_ATTRIB_LOAD);
    ASSERT_EQ(load.size(), 1u);
    EXPECT_EQ(load[0].attribsCount, 16u);
    EXPECT_EQ(load[0].ranksCount, 16u);
    EXPECT_EQ(load[0].attribs[15], 115u);
    CharMsgSendSkillBarSet(7, 10, values);
    auto bar = SentOf<CharSendSkillbarSet>(CHAR_CMSG_SKILLBAR_SET);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(bar[0].skillsCount, 8u);
    // The program's own arguments past a limit that cuts nothing stop it.
    CharMinimapKnot knots[17] = {};
    // This and the next three throwing calls each go one past a limit: 17 knots, 257 bytes, 5
    // service items and 17 transaction items.
    EXPECT_ANY_THROW(CharMsgSendMinimapDraw(1, 17, knots));
    uint8_t bytes[257] = {};
    EXPECT_ANY_THROW(CharMsgSendPrefsUpload(257, bytes));
    EXPECT_ANY_THROW(CharMsgSendGuildServiceBuy(1, 0, 5, values));
    EXPECT_ANY_THROW(CharMsgSendTransaction(0, {0, 17, values, nullptr}, {}));
    // Exactly 256 bytes must pass. Finding one record afterwards also shows that the 257-byte call
    // sent nothing.
    CharMsgSendPrefsUpload(256, bytes);
    EXPECT_EQ(SentOf<CharSendPrefsUpload>(CHAR_CMSG_PREFS_UPLOAD).size(), 1u);
}

TEST_F(CharSend, SixteenKnotsArePackedWhole) {
    CharMinimapKnot knots[16];
    for (uint16_t k = 0; k < 16; ++k)
        knots[k] = {uint16_t(k + 1), uint16_t(k + 100)};
    CharMsgSendMinimapDraw(3, 16, knots);
    auto sent = SentOf<CharSendMinimapDraw>(CHAR_CMSG_MINIMAP_DRAW);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].knotsCount, 16u);
    // The first knot is x = 1, y = 100 and the last is x = 16, y = 115, with y in the upper half.
    EXPECT_EQ(sent[0].knots[0], 100u << 16 | 1u);
    EXPECT_EQ(sent[0].knots[15], 115u << 16 | 16u);
}

TEST_F(CharSend, CountsForOneSideMakeTheCountedTransaction) {
    const uint32_t give[2] = {11, 12}, recv[1] = {21};
    const uint8_t recvCounts[1] = {5};
    CharMsgSendTransaction(2, {100, 2, give, nullptr}, {0, 1, recv, recvCounts});
    auto counted = SentOf<CharSendTransactCounted>(CHAR_CMSG_TRANSACT_COUNTED);
    ASSERT_EQ(counted.size(), 1u);
    // The give side came without counts, so each of its two items is counted as 1.
    EXPECT_EQ(counted[0].giveCountsCount, 2u);
    EXPECT_EQ(counted[0].giveCounts[0], 1u);
    EXPECT_EQ(counted[0].giveCounts[1], 1u);
    EXPECT_EQ(counted[0].recvCounts[0], 5u);
    EXPECT_EQ(counted[0].giveGold, 100u);
    // The same trade with neither side counted must take the plain record.
    CharMsgSendTransaction(2, {100, 2, give, nullptr}, {0, 1, recv, nullptr});
    auto plain = SentOf<CharSendTransact>(CHAR_CMSG_TRANSACT);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].giveItemsCount, 2u);
    EXPECT_EQ(plain[0].recvItems[0], 21u);
    CharMsgSendTraderTransact(4, 1, {0, 0, nullptr, nullptr}, {9, 1, recv, nullptr});
    auto trader = SentOf<CharSendTraderTransact>(CHAR_CMSG_TRADER_TRANSACT);
    ASSERT_EQ(trader.size(), 1u);
    EXPECT_EQ(trader[0].trader, 4u);
    EXPECT_EQ(trader[0].recvGold, 9u);
}

}  // namespace
