// The payload readers both stages of the Zones chunk share.
#pragma once

#include "engine/map/services/mapreader.h"
#include "engine/map/zones/zntypes.h"

struct ZonesNameCursor {
    std::vector<const char16_t*> names;
    size_t next = 0;
};

// One definition (named: the Stripped form, with its wide name); its model
// names are the next entries of the name list. body and bodyBytes (may be
// null) get the layer and model values as they stand in the payload.
bool ZonesReadDefinition(CMapReader* reader, bool named, ZonesNameCursor* names, float detail,
                         std::unique_ptr<ZoneDef>* out, const uint8_t** body, size_t* bodyBytes);
// The card-texture table from its record, indices into the model names read.
bool ZonesReadCards(Zones* zones, CMapReader* reader, const std::vector<std::u16string>& modelNames);
// count (x, y) pairs within the coordinates a map may use.
bool ZonesReadVertices(CMapReader* reader, uint32_t count, std::vector<CVector2>* out);
