// The characters of the world as the program shows them, for the clients
// that tests and tools run in place of the program: the character client
// makes agent views and tells them, the views take their actions, and
// players stand as composite models built from their looks (the composite
// data read now, the bodies built in the views' draw pass). Game context;
// linked as ui_pregame_testing, never in the product.
#pragma once

void PgTestingInstallWorldCharacters();
// Both sides back to their empty tables, the composites let go.
void PgTestingRemoveWorldCharacters();
