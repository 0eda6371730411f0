// A replacement environment for tests: while a SysEnvOverride lives,
// SysGetEnv sees only the variables set on it. One at a time.
#pragma once

#include <map>
#include <string>

class SysEnvOverride {
public:
    SysEnvOverride();
    ~SysEnvOverride();
    SysEnvOverride(const SysEnvOverride&) = delete;
    SysEnvOverride& operator=(const SysEnvOverride&) = delete;

    void Set(const std::string& name, const std::string& value);
    void Unset(const std::string& name);
};
