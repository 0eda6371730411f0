// What the controlled character's body shows of an item it equipped: the
// game UI's "equip" answers once the body wears it, so that a picture taken
// next shows the outfit rather than the frame before the server's answer.
#pragma once

#include <cstdint>
#include <string>

// Whether the controlled character's composite holds the item in one of its
// slots, with the model of a held item hanging at its link and the body and
// that model read with their textures. *fields gets what was found: the
// slot, whether a hand model hangs, or why not yet.
bool NetWornShows(uint32_t item, std::string* fields);
