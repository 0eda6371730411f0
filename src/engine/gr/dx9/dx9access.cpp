/*
 * One static table is overwritten in place, so references from Dx9Access see later sets.
 */
#include "engine/gr/dx9/dx9access.h"

#include "core/error/error.h"

namespace {

GrDdiAccessors s_accessors;

}  // namespace

void Dx9AccessSet(const GrDdiAccessors* table) {
    ASSERT(table);
    s_accessors = *table;
}

const GrDdiAccessors& Dx9Access() { return s_accessors; }
