/*
 * Runs each of the eight registered vertex writers on two vertices and compares the interleaved
 * floats with the separate input arrays. It also checks that registering twice is harmless and
 * that a number of sets without a writer finds nothing.
 */
#include "engine/gr/models/grvertexop.h"

#include "testing/zv_test.h"

#include <vector>

namespace {

TEST(GrVertexOp, WritersInterleaveAndNegateNormals) {
    GrVertexOpRegisterAll();
    GrVertexOpRegisterAll();   // once only
    const float positions[6] = {1, 2, 3, 4, 5, 6};
    const float normals[6] = {0, 0, 1, 0, 1, 0};
    for (uint32_t sets = 1; sets <= 4; ++sets)
        for (uint32_t negate = 0; negate < 2; ++negate) {
            const GrVertexOp* op = GrVertexOpFind(sets, negate);
            ASSERT_TRUE(op);
            EXPECT_EQ(op->m_texCoordSets, sets);
            EXPECT_EQ(op->m_negate, negate);
            // Two vertices with sets pairs each; the values all differ, so a swapped or shifted
            // coordinate shows up.
            std::vector<float> texCoords(2 * sets * 2);
            for (size_t i = 0; i < texCoords.size(); ++i)
                texCoords[i] = 10.0f + float(i);
            const uint32_t stride = 6 + 2 * sets;
            // One float more than the two records need: for four sets the stride is 14, so index
            // 28 must keep its -99.
            std::vector<float> out(2 * stride + 1, -99.0f);
            op->m_write(out.data(), positions, normals, texCoords.data(), 2);
            const float sign = negate ? -1.0f : 1.0f;
            for (uint32_t v = 0; v < 2; ++v) {
                const float* record = out.data() + v * stride;
                for (uint32_t k = 0; k < 3; ++k) {
                    EXPECT_EQ(record[k], positions[3 * v + k]);
                    EXPECT_EQ(record[3 + k], sign * normals[3 * v + k]);
                }
                for (uint32_t k = 0; k < 2 * sets; ++k)
                    EXPECT_EQ(record[6 + k], texCoords[2 * sets * v + k]);
            }
            EXPECT_EQ(out.back(), -99.0f);   // nothing past the last record
        }
    EXPECT_FALSE(GrVertexOpFind(5, 0));
}

}  // namespace
