#include "base/os/install/install_testing.h"

#include "base/os/install/install_internal.h"
#include "base/os/install/ospatchsign.h"
#include "sys/user/user_testing.h"

#include <vector>

namespace {

std::vector<uint8_t> s_modulus;
OsPatchKey s_key;

}  // namespace

void InstallTestReset() { InstallResetForTest(); }

bool InstallTestElevationRequested() { return InstallElevationRequestedForTest(); }

void OsPatchTestUseKey(const uint8_t* modulus, uint32_t modulusBytes, uint32_t exponent) {
    s_modulus.assign(modulus, modulus + modulusBytes);
    s_key = {s_modulus.data(), modulusBytes, exponent};
    OsPatchReplaceKey(&s_key);
}

void OsPatchTestUseBuildKey() { OsPatchReplaceKey(nullptr); }

void OsPatchTestReleaseMutex() { OsPatchReleaseForTest(); }

struct InstallTestUser::Script {
    SysUserScript script;
};

InstallTestUser::InstallTestUser() : m_script(new Script) {}

InstallTestUser::~InstallTestUser() { delete m_script; }

std::vector<InstallTestBox> InstallTestUser::Boxes() const {
    std::vector<InstallTestBox> boxes;
    for (const SysUserScript::Box& box : m_script->script.MessageBoxes())
        boxes.push_back({box.owner, box.text, box.caption, box.type});
    return boxes;
}
