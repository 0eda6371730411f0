// What the tests of this library share: the platform's start-up, once per
// test program.
#pragma once

void GcTestIoInit();
