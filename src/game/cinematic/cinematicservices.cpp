// The services the cinematic client starts with: a world without map,
// views, sound or downloads, until the start-up installs the real ones.
#include "game/cinematic/cinematicservices.h"

#include "game/cinematic/cinematic_internal.h"

namespace {

// Supplies the cinematic client's table of services, so that its calls always have a function to
// land in. The entries here do nothing and return neutral values: no view, no sound handle, full
// volume. They fill CinematicCliServices by position, so a new member needs its entry at the same
// place.
const CinematicCliServices s_none = {
    [] {},
    [] {},
    [] { return 0u; },
    [](float, float) { return 0.0f; },
    [](uint32_t, uint32_t, float) {},
    [](uint32_t) {},
    [] {},
    [] {},
    [](uint32_t, float*) { return false; },
    [](uint32_t) { return 0.0f; },
    [](uint32_t, float, uint32_t) {},
    [](uint32_t, uintptr_t) {},
    [](uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t, uint32_t, uint32_t) {},
    [](uint32_t) {},
    [](uint32_t, uint32_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](uint32_t, uint32_t, float) {},
    [](uint32_t) { return 1.0f; },
    [](uint32_t, float) {},
    [](uint32_t, float, uint32_t) {},
    [](uint32_t, uint32_t, const float*) { return uintptr_t(0); },
    [](uintptr_t, float) {},
    [](uintptr_t, uint32_t) {},
    [](uint32_t, uint32_t) {},
    [](void (*)(uintptr_t), uint32_t) {},
    [](uint32_t) {},
    [](float) {},
    [](float) {},
    [](float) {},
    [](float, float) {},
    [](float, uint32_t, float) {},
    [](bool) {},
    [](uint32_t, AgentClassFactoryFunc) {},
};
// Never null, so CineServices can dereference it unchecked.
const CinematicCliServices* s_services = &s_none;

}  // namespace

const CinematicCliServices& CinematicCliDefaultServices() { return s_none; }
// Only the pointer changes: a reference taken earlier from CineServices still leads to the old
// table.
void CinematicCliSetServices(const CinematicCliServices* services) { s_services = services ? services : &s_none; }
const CinematicCliServices& CineServices() { return *s_services; }
