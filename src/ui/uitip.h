// Tooltip frames of the game: the content a window attaches to a control
// with FrameSetTooltip (owner, styles, UiTipTextProc or UiTipFactoryProc,
// create parameter, 0). Both sit on the game's tooltip chrome and hold one
// markup text child.
//
// - UiTipTextProc shows the coded text given as its create parameter.
// - UiTipFactoryProc takes a record whose first word is a factory; the
//   factory gets the whole record and makes the tip's content object, which
//   gives the text, names the UI messages after which it may change, and
//   decides on each message whether to refresh.
//
// Width limits by the tip's styles: 200 with UI_TIP_STYLE_NARROW, else 600
// with UI_TIP_STYLE_WIDE, else 400.
#pragma once

#include "base/rtl/mem/array.h"
#include "engine/frame/frame.h"

#include <cstdint>

constexpr uint32_t UI_TIP_STYLE_NARROW = 0x1000;
constexpr uint32_t UI_TIP_STYLE_WIDE = 0x2000;
constexpr float UI_TIP_WIDTH_NARROW = 200;
constexpr float UI_TIP_WIDTH_WIDE = 600;
constexpr float UI_TIP_WIDTH = 400;

class CUiTipContent {
public:
    virtual ~CUiTipContent() = default;
    // The coded text to show (valid until the next call); null: none.
    virtual const char16_t* GetText() = 0;
    // Every message the tip frame receives (its frame messages and the UI
    // messages it subscribed to): true when the text must be read again.
    virtual bool OnMessage(const FrameMsgHdr* hdr, void* msg, void* out) = 0;
    // Appends the UI message ids after which the text may change.
    virtual void GetMessages(TArray<uint32_t>* msgIds) = 0;
};

struct UiTipFactoryParam;
using UiTipFactory = CUiTipContent* (*)(const UiTipFactoryParam* param);
// The head of a factory tip's create record; windows put their own data
// after it.
struct UiTipFactoryParam {
    UiTipFactory factory;
};

int32_t UiTipTextProc(const FrameMsgHdr* hdr, void* msg, void* out);
int32_t UiTipFactoryProc(const FrameMsgHdr* hdr, void* msg, void* out);

// The width a tip frame with these styles may take.
float UiTipWidthLimit(uint32_t styles);
