// The front end's start-up registrations, in one explicit sequence rather
// than in the order static initialisers of several files happen to run.
#include "engine/gr/gr.h"
#include "engine/gr/effects/grclothmodel.h"
#include "engine/gr/models/grmodel.h"
#include "engine/gr/models/grvertexop.h"

#include <mutex>

void GrRegisterAll() {
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        // The transform stacks, the DDI id managers, the counters' frame
        // list and the tables of the other objects start empty as
        // function-level statics on first use, in no order that matters;
        // the registries that are filled are filled here, converters first.
        GrFvfRegisterConverters();
        GrFvfRegisterAssemblers();
        GrVertexOpRegisterAll();
        // Cloth and mesh emitters read the models they ride on through it.
        IGrModelReaderSet(IGrModelGetReader());
    });
}
