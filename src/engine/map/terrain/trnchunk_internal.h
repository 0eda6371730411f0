// What the chunk's source files share beyond its interface.
#pragma once

#include "engine/map/terrain/trnchunk.h"

// Prepends box to the list with a node from the shared pool.
void TrnEdgeListPush(ITerrain::EdgeList* list, uint32_t box);
// Gives the list's nodes back to the pool.
void TrnEdgeListClear(ITerrain::EdgeList* list);
// The coord of the neighbour in direction dir; false past the grid's edge.
bool TrnNeighbourCoord(TrnCoord coord, TrnCoord dims, uint32_t dir, TrnCoord* out);
// Flags the chunk and lists its coord, unless it is listed already.
void TrnChunkAppendForTriangulation(ITerrain::Chunk* chunk, TArray<TrnCoord>* list);
// Closes a graphics handle the chunk keeps, and forgets it.
void TrnChunkCloseHandle(HHandle* handle);
