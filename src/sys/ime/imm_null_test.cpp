/*
 * Holds one empty test, which passes without checking anything.
 */
#include "sys/ime/ime.h"
#include "testing/zv_test.h"
TEST(ImeNull, Placeholder) {}
