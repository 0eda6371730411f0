#include "testing/zv_test.h"
