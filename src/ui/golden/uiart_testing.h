// The game skins' art, drawn procedurally: plain shapes in the game's
// colours at each art file's image and art size (framed panels, title band,
// close buttons, button faces and highlight, check marks, tabs, scroll-bar
// arrows, thumbs and tracks, tooltip, hint, list and drop-list panels), so
// that skinned windows look like windows in tests and in local runs. The
// real art is content of the archive; this is what tools/uiart writes and
// the golden pictures draw with. Never in the product.
#pragma once

#include <cstdint>
#include <vector>

struct UiArtFile {
    uint32_t fileId;                 // the archive file id the skins name
    uint32_t width, height;          // the art size
    std::vector<uint32_t> argb;      // rows from the top
};

std::vector<UiArtFile> UiArtGameSkins();
// The file as the texture loader reads it: a DDS of ARGB 8888, one level.
std::vector<uint8_t> UiArtDds(const UiArtFile& file);

// The loading screen's art: one picture of 1024 x 512 per region (a
// landscape of hills in the region's own colours under a blue sky, with
// the region's number in digits low in the left corner), the header band
// (8 x 32), the bottom band (1024 x 256, upside down as the band shows
// it), and the game's action bar (its four looks and its frame) that shows
// the download.
// Without pixels: the files' ids and sizes only (argb empty).
std::vector<UiArtFile> UiArtLoadingScreen(bool withPixels = true);

// The login screen's art: the logo (512 x 128, the game's name in block
// letters on a fading plate).
std::vector<UiArtFile> UiArtLoginScreen();

// The icons' art: the skill overlay list (frame, empty slot, elite border
// and two marks in a 256 x 128 file), the skill placeholder, map 0's
// thumbnail (a landscape of 256 x 256) and four icon pictures of 64 x 64
// (ids UI_ART_TEST_ICON_FIRST and up: a sword, a shield, a flame and a
// star on coloured grounds).
constexpr uint32_t UI_ART_TEST_ICON_FIRST = 990001;
constexpr uint32_t UI_ART_TEST_ICONS = 4;
std::vector<UiArtFile> UiArtIcons();

// The skill icons' art: the frame atlas of the icon frames, the empty slot,
// the recharge sweep (which darkens what is under it), the key labels, the
// combo, weapon and failed-requirement marks, the warning, the corner marks
// and the veil's picture; and a numbered icon of 64 x 64 for each skill the
// skill table names an icon for (ids UI_ART_SKILL_ICON_FIRST + skill - 1).
constexpr uint32_t UI_ART_SKILL_ICON_FIRST = 600001;
constexpr uint32_t UI_ART_SKILL_ICONS = 16;
std::vector<UiArtFile> UiArtSkills();

// The item icons' art: the frame atlas (four 52 x 64 frames: plain, blue,
// gold, red), the overlay atlas (none, a highlight, a dark veil, a red veil),
// the key glyphs ('1' to '9', '0' and twelve marks on round plates), the
// sheet of count digits (20 x 20 cells, the mark of cell 11 among them), the
// corner star and the alternative icon.
std::vector<UiArtFile> UiArtItems();

// The doll's ring backdrop: two soft light bands that scroll across each
// other round the ring.
std::vector<UiArtFile> UiArtDoll();
