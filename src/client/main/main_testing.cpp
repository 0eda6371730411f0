/*
 * Passes tests' forced failures to the start-up and clears its process-wide state between runs.
 */
#include "client/main/main_testing.h"

#include "base/os/install/install_testing.h"
#include "client/param/param_testing.h"
#include "client/pref/pref.h"
#include "client/pref/pref_testing.h"

void MainTestingFailStep(MainStep step) { IMain::SetFailStep(step); }

// After a start-up, call MainShutdown first: IMain::Reset asserts that log reader and download
// have ended.
void MainTestingReset() {
    IMain::Reset();
    ParamTestingReset();
    PrefSetHost(nullptr);
    PrefTestingReset();
    InstallTestReset();
}
