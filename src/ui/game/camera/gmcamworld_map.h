// The camera world's map half: the terrain and sight questions answered by
// the map facade on the current map (an empty world without one). The live
// world (GmCamLiveWorld) adds the agents and clients to it; tools that show
// a map with the game camera add their own subjects.
#pragma once

#include "ui/game/camera/gmcamworld.h"

class CGmCamMapWorld : public CGmCamWorld {
public:
    uint32_t MapId() override;
    CRect MapRect() override;
    float MapAltitude(float x, float y) override;
    void MapTerrainLine(const CVector2& from, const CVector2& to, TArray<CVector3>* line) override;
    bool MapLineOfSight(const CVector3& from, const CVector3& to, uint32_t flags, float* fraction) override;
    bool MapTerrainGrid(TrnRect* rect) override;
    void MapTerrainHeights(const TrnRect& rect, float* out) override;
    void MapSetTerrainBudget(uint32_t budget) override;
};

// The live world of the game: the map, the agent model and views, the
// mission and communication clients (ui_game_camera_live).
CGmCamWorld* GmCamLiveWorld();
