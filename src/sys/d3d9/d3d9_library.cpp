// "d3d9.dll" as the program loads it.
#include "sys/d3d9/d3d9.h"

#include "sys/dl/dl.h"

void SysD3d9RegisterLibrary() {
    static const SysDlExport s_exports[] = {
        {"Direct3DCreate9", reinterpret_cast<SysFarProc>(&SysDirect3DCreate9)},
    };
    SysDlRegister("d3d9.dll", s_exports, 1);
}
