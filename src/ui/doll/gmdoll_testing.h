// A figure of the tests' own for the doll control: boxes standing on
// z = 0 (legs, a body, a head, arms, a pack on the back and a shield on the
// left arm, so that a turn shows), written into the archive under fixed
// ids and handed to every doll through the figure factory. Pictures that
// show a doll use it so that they change only when the doll or the window
// around it does, never with the game's content.
#pragma once

#include "ui/doll/gmdoll.h"

#include <cstdint>
#include <vector>

constexpr uint32_t GM_DOLL_TESTING_FIGURE_FILE = 990101;
constexpr uint32_t GM_DOLL_TESTING_FIGURE_TEXTURE = 990102;

// The figure's model file and its two-tone texture, as bytes.
std::vector<uint8_t> GmDollTestingFigureFile();
std::vector<uint8_t> GmDollTestingFigureTexture();

// Writes both files into the archive (false if a write failed) and makes
// every doll created after it show the box figure;
// GmDollTestingRemoveFigure puts the factory back.
bool GmDollTestingInstallFigure();
void GmDollTestingRemoveFigure();

// The figure the factory hands out, for a test that builds one itself.
CGmDollFigure* GmDollTestingMakeFigure(uint32_t, uint32_t, uint32_t);
