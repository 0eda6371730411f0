#include "sys/d3d9/d3d9_testing.h"

#include "sys/d3d9/d3d9_backend.h"
#include "sys/d3d9/d3d9_record.h"
#include "sys/dl/dl.h"

void SysD3d9TestingStart(const SysD3d9Config* config) {
    SysD3d9Config profile;
    if (!config) {
        SysD3d9DefaultConfig(&profile);
        config = &profile;
    }
    SysD3d9SetConfig(*config);
    SysD3d9UseBackend("record");
    SysD3d9ClearLog();
    SysD3d9ClearMisuse();
    SysD3d9RegisterLibrary();
    SysDlSetPresent("d3d9.dll", true);
}
