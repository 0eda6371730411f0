// The class procedures of the creation frame's pages, and the controls and
// outside calls they share. Each page gets the creation context
// (CCharCreateContext*) as its create argument.
//
// Game context only.
#pragma once

#include "engine/frame/frame.h"
#include "ui/pregame/uicardselect.h"

#include <cstdint>
#include <vector>

int32_t AppearanceGroupProc(const FrameMsgHdr* hdr, void* msg, void* out);   // state 3
int32_t BodyScalePageProc(const FrameMsgHdr* hdr, void* msg, void* out);     // state 4
int32_t CameraHelpProc(const FrameMsgHdr* hdr, void* msg, void* out);        // state 5
int32_t ChapterPageProc(const FrameMsgHdr* hdr, void* msg, void* out);       // state 0
int32_t CreationDollProc(const FrameMsgHdr* hdr, void* msg, void* out);      // states 3 to 5
int32_t ItemColorPageProc(const FrameMsgHdr* hdr, void* msg, void* out);     // state 4
int32_t NamePageProc(const FrameMsgHdr* hdr, void* msg, void* out);          // state 5
int32_t ProfessionPageProc(const FrameMsgHdr* hdr, void* msg, void* out);    // state 1
int32_t SexPageProc(const FrameMsgHdr* hdr, void* msg, void* out);          // state 2
int32_t StateBarProc(const FrameMsgHdr* hdr, void* msg, void* out);          // every state
int32_t StateCreateButtonProc(const FrameMsgHdr* hdr, void* msg, void* out); // state 5
int32_t StateTitleProc(const FrameMsgHdr* hdr, void* msg, void* out);        // every state

// The profession page's carousel: eight card places in the first chapter,
// ten in the others.
CardSelectSettings CharCreateProfessionCards(uint32_t chapter);

// The appearance pickers: the cells of one, and the choices it shows of a
// property (the tables' count, held to the cells).
constexpr uint32_t CHAR_CREATE_APPEARANCE_CELLS = 16;
uint32_t CharCreateAppearanceChoices(uint32_t property, uint32_t chapterIndex, uint32_t sex, uint32_t profession);
// For tests: a picker's (the appearance group's children 0 to 3) state.
struct CharCreatePickState {
    uint32_t property;
    uint32_t count;
    bool open;
    uint32_t revealed;
};
bool CharCreateAppearancePickState(FrameId picker, CharCreatePickState* state);

// The creation doll's calls into the modules around it. Null members take
// the real ones (the download layer, the item client, the archive, the
// composites); tests install recorders.
struct CharCreateDollServices {
    void (*request)(uint32_t count, const uint32_t* fileIds, uint32_t flags);
    void (*itemFiles)(uint32_t item, std::vector<uint32_t>* files);
    void* (*openFile)(uint32_t fileId);   // null when it cannot be opened
    bool (*fileReady)(void* file);
    void (*closeFile)(void* file);
    bool (*validate)(uint32_t item);
    void (*tick)();                       // the composites' pending work, once a frame
};
void CharCreateSetDollServices(const CharCreateDollServices* services);
// The real itemFiles: a composite item's manifest, else its model file.
void CharCreateDollItemFiles(uint32_t item, std::vector<uint32_t>* files);
// For tests: the doll's download strip, its icons in order and where each
// stands now.
struct CharCreateStripState {
    uint32_t count;
    uint32_t equipSlots[9];
    float x[9];
};
bool CharCreateDownloadStripState(FrameId doll, CharCreateStripState* state);

// The colour-pick control: swatches of colours in rows; a click chooses
// one (notification 6 with its index by value).
constexpr uint32_t COLOR_PICK_MAX_COLORS = 64;
struct ColorPickCreate {
    const uint32_t* colors;
    uint32_t mode;       // 0 item dye colours, else team colour ids
    uint32_t flag;       // the first swatch shows no colour
    uint32_t count;
    uint32_t rows;
    int32_t selected;    // -1 none
};
struct ColorPickColors {
    const uint32_t* colors;
    uint32_t count;
    int32_t selected;
};
enum : uint32_t {
    COLOR_PICK_MSG_GET_SELECTED = 70,   // out: int32_t
    COLOR_PICK_MSG_SELECT = 71,         // msg: the index (by value)
    COLOR_PICK_MSG_SET_COLORS = 72,     // msg: const ColorPickColors*
};
constexpr uint32_t COLOR_PICK_NOTIFY_CHOSEN = 6;
int32_t ColorPickProc(const FrameMsgHdr* hdr, void* msg, void* out);
// For tests: a swatch's look.
struct ColorPickSwatchState {
    float scale;
    bool raised;
    bool chosen;
    bool colored;
};
bool ColorPickGetSwatch(FrameId pick, uint32_t index, ColorPickSwatchState* state);

// The labels' art: a strip behind a page's label text (a class added to
// the text).
int32_t CharCreateLabelArtProc(const FrameMsgHdr* hdr, void* msg, void* out);
// The item colour page's panels: a head item whose detail byte is 6 or 9
// has no colours. The byte comes from the item client through this call
// (null: no item has one).
using CharCreateItemDetailProc = uint32_t (*)(uint32_t item);
void CharCreateSetItemDetail(CharCreateItemDetailProc detail);
// For tests: a panel's (the page's children 0 to 4) item and whether its
// colours show.
bool CharCreateItemColorPanelState(FrameId panel, uint32_t* item, bool* colorsShown);
