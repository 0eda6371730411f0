/*
 * Shows only that the file header compiles; its test is empty.
 */
#include "base/rtl/file/file.h"
#include "testing/zv_test.h"
TEST(FilePath, Placeholder) {}
