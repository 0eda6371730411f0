/*
 * Swaps SysGetEnv's lookup for a map that lives as long as the one SysEnvOverride.
 */
#include "sys/env/env_testing.h"

#include "core/error/error.h"
#include "sys/env/env.h"

namespace {

std::map<std::string, std::string>* s_vars = nullptr;

bool OverrideLookup(const char* name, const char** value) {
    const auto it = s_vars->find(name);
    if (it == s_vars->end())
        return false;
    *value = it->second.c_str();
    return true;
}

}  // namespace

SysEnvOverride::SysEnvOverride() {
    // A second override would replace the first one's map and leak it.
    ASSERT(!s_vars);
    s_vars = new std::map<std::string, std::string>;
    SysEnvSetLookup(OverrideLookup);
}

SysEnvOverride::~SysEnvOverride() {
    // The lookup is put back before the map goes, so it never points at a deleted map.
    SysEnvSetLookup(nullptr);
    delete s_vars;
    s_vars = nullptr;
}

void SysEnvOverride::Set(const std::string& name, const std::string& value) { (*s_vars)[name] = value; }
void SysEnvOverride::Unset(const std::string& name) { s_vars->erase(name); }
