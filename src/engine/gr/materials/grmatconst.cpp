/*
 * Stores each constant in a deque indexed by its id and finds it by name through a map into that
 * deque. Registration looks the name up first and appends to both only when it is new, so the two
 * always grow together. Nothing is ever removed, which keeps ids and name pointers valid.
 */
#include "engine/gr/materials/grmatconst.h"

#include "base/rtl/log/log.h"
#include "core/error/error.h"

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

struct Constant {
    std::string name;
    uint32_t registerCount;
};

struct Registry {
    // By id; a deque, so that the names handed out stay where they are.
    std::deque<Constant> constants;
    // The keys view the strings held in constants, so those must never move or change.
    std::unordered_map<std::string_view, uint32_t> byName;
};

Registry& Constants() {
    static Registry s_registry;
    return s_registry;
}

}  // namespace

uint32_t GrMatConstRegister(const char* name, uint32_t registerCount) {
    ASSERT(name);
    Registry& registry = Constants();
    auto found = registry.byName.find(name);
    if (found != registry.byName.end()) {
        Constant& constant = registry.constants[found->second];
        if (constant.registerCount != registerCount) {
            LogMsg(LOG_SEVERITY_ERROR, "Constant %s already specified as %u registers not %u.", name,
                   constant.registerCount, registerCount);
            if (registerCount < constant.registerCount)
                constant.registerCount = registerCount;
        }
        return found->second;
    }
    uint32_t id = uint32_t(registry.constants.size());
    registry.constants.push_back({name, registerCount});
    // The key comes from the stored copy, because the caller's string may not outlive the call.
    registry.byName.emplace(registry.constants.back().name, id);
    return id;
}

// Not a pure query: an unknown name is added, and a known one with more registers is logged and
// cut to 1.
uint32_t GrMatConstGetId(const char* name) { return GrMatConstRegister(name, 1); }

const char* IGrMatConstGetName(uint32_t id) {
    const Registry& registry = Constants();
    return id < registry.constants.size() ? registry.constants[id].name.c_str() : "";
}
