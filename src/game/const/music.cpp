/*
 * Looks up a location music type in a fixed table and returns its music value and track key
 * through two pointers.
 */
#include "game/const/music.h"

#include "game/const/tablecheck.h"

#include <iterator>

namespace {

struct MusicLocation {
    uint32_t value;
    uint32_t track;
};

// Value 4 plays a location's music; the last row ends it.
const MusicLocation s_musicLocation[] = {
    {4, 0x3060A72D}, {4, 0x30000644}, {4, 0xDEC204ED}, {4, 0x301455B5}, {4, 0x8F9F524F}, {4, 0x38971ACC},
    {4, 0x38AD32DA}, {4, 0x746F4345}, {4, 0x8F7126FE}, {4, 0x9CF5CEBB}, {4, 0x30028B4E}, {4, 0xF87CE8BA},
    {4, 0x36E8942E}, {4, 0x30034C44}, {4, 0x30079165}, {4, 0x300BD686}, {4, 0x36F128D3}, {4, 0x3FC40204},
    {4, 0x4896DB35}, {4, 0x5169B466}, {4, 0x5A3C8D97}, {4, 0x5443E1CD}, {0, 0x3000074B},
};
// The row position is the type, so rows must keep their order.
static_assert(std::size(s_musicLocation) == CONST_MUSIC_LOCATIONS);

}  // namespace

// Type 22 also answers true although its value is 0. Both pointers are written on failure too, so
// neither may be null.
bool ConstMusicGetLocation(uint32_t type, uint32_t* value, uint32_t* track) {
    const MusicLocation* row = CONST_TABLE_ROW(s_musicLocation, type, "type < arrsize(s_musicLocation)");
    *value = row ? row->value : 0;
    *track = row ? row->track : 0;
    return row != nullptr;
}
