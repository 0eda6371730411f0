// Small frame classes and drawing routines that many screens share: a list
// bullet beside a frame, a panel border, a small two-state button, the wide
// banner art, a textured quad and a material from an art file. Each draws
// fixed content art.
#pragma once

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"

#include <cstdint>
#include <vector>

constexpr uint32_t UI_ART_BULLET = 192402;        // 16 x 16
constexpr uint32_t UI_ART_PANEL = 164437;         // 128 x 128, nine parts
constexpr uint32_t UI_ART_SMALL_BUTTON = 151338;  // 3 images of 32 x 16 on 64 x 32
constexpr uint32_t UI_ART_WIDE_BANNER = 164426;   // 256 x 64

// The bullet sits in the 16 x 16 square left of the frame's bottom-left
// corner, from 12 below to 4 above it; the panel draws its border in
// layer 7 and keeps its content 8, 14, 16 and 10 (left, top, right,
// bottom) inside. Both draw only while their frame is shown.
int32_t UiArtBulletProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiArtPanelProc(const FrameMsgHdr* hdr, void* msg, void* out);
// A 32 x 16 button: image 2 when disabled, 1 under the mouse, checked or
// pushed, else 0.
int32_t UiArtSmallButtonProc(const FrameMsgHdr* hdr, void* msg, void* out);
uint32_t UiArtSmallButtonImage(bool enabled, bool underMouse, bool checked, bool pushed);

// The banner art stretched over (0, 0)-(width, 64) of the frame, in a
// content layer (call while the frame paints that layer).
void UiArtDrawBanner(FrameId frameId, FrameSize size, uint32_t layer);

// A quad of size w x h, corners (0, h), (w, h), (0, 0), (w, 0), with one
// texture-coordinate pair per layer running from the layer's origin to
// origin + size; triangles (0, 1, 2) and (1, 3, 2).
HGrGeoset UiArtQuadCreate(FrameSize size, uint32_t layerCount, const FramePoint* sourceSizes,
                          const FramePoint* sourceOrigins);
// The quad's vertices as UiArtQuadCreate lays them out (x, y, z, then u, v
// per layer) and its vertex format.
std::vector<float> UiArtQuadVertices(FrameSize size, uint32_t layerCount, const FramePoint* sourceSizes,
                                     const FramePoint* sourceOrigins);
uint32_t UiArtQuadVertexFormat(uint32_t layerCount);
constexpr uint32_t UI_ART_QUAD_LAYERS_MAX = 4;

// A one-layer material on the texture of an art file; without keepColours
// the texture is greyed first (the cards of choices not yet open).
HGrMaterial UiArtMaterialFromFile(uint32_t textureFileId, bool keepColours);
