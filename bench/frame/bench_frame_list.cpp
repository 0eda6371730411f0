// list_scroll: a list control of 100,000 rows scrolled end to end a page
// at a time, one rendered frame per page, against a plain frame that draws
// the same visible rows directly as text models. Both sides draw the same
// texts at the same places each frame and are counted per row drawn; the
// list also keeps its rows, measures them, tracks the page, the scroll bar
// and the selection. A frame is rendered per page by hand, as the turns'
// pacing would skip some.
#include "engine/controls/ctllist.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_record.h"
#include "engine/gr/fnt/grfontfixed_testing.h"
#include "engine/gr/record/grrecord_testing.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "bench_frame.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32_t ROWS = 100000;
constexpr float WIDTH = 400;
constexpr float HEIGHT = 600;
constexpr TextStringId LITERAL = 1;

std::u16string RowText(uint32_t i) {
    std::string s = "Row " + std::to_string(i) + " of the long list";
    return std::u16string(s.begin(), s.end());
}

void Turn() { EventTestRunTurn(); }

// One rendered frame, whatever the pacing of the turns would do: the layout
// pass, the repaint of the invalidated frames and the draw.
void Render() {
    FrameUpdateLayout();
    FrameContentTick(0.016f);
    FrameRenderDraw(0.016f);
    GrDeviceEndFrame(nullptr);
}

// Text models in the last frame drawn: both sides must show a page of rows.
double TextsDrawn() {
    const std::vector<GrTestDrawnFrame> frames = GrTestDrawnFrames();
    double texts = 0;
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame)
        if (frame->presented) {
            for (const GrTestDrawItem& item : frame->items)
                texts += GrFontFixedTextOf(item.model).empty() ? 0 : 1;
            break;
        }
    return texts;
}

CTextSourceFake* Strings() {
    static CTextSourceFake* s_strings = [] {
        BenchStartFrames();
        auto* strings = new CTextSourceFake;
        strings->SetString(LITERAL, u"%str1%");
        const uint32_t screen[2] = {1024, 768};
        EventTestPost(EVENT_WINDOW_SIZE, sizeof(screen), screen);
        for (int turn = 0; turn < 3; ++turn)
            Turn();
        return strings;
    }();
    return s_strings;
}

void ListScroll(benchmark::State& state) {
    Strings();
    FrameId list = FrameCreate(0, 0, 0, CtlListProc, 0, nullptr);
    FrameSetRect(list, {100, 100}, {WIDTH, HEIGHT});
    for (uint32_t i = 0; i < ROWS; ++i) {
        std::u16string text = RowText(i);
        CtlListItem item{};
        item.fieldMask = CTL_LIST_FIELD_TEXT;
        item.text = const_cast<char16_t*>(TextEncode(LITERAL, TEXT_PARAM_LITERAL_FIRST, text.c_str(), 0));
        CtlListInsertRow(list, &item);
        if (i % 1024 == 1023)
            TextReleaseBuffers();
    }
    TextReleaseBuffers();
    Turn();
    Turn();
    const uint32_t page = uint32_t(HEIGHT / FrameGetTextStyleHeight(list));
    uint32_t top = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        top = top + page >= ROWS ? 0 : top + page;
        CtlListSetTopRow(list, top);
        Render();
        rows += page;
    }
    state.SetItemsProcessed(rows);
    state.counters["texts"] = TextsDrawn();
    FrameDestroy(list);
    Turn();
}

// The peer: the visible rows drawn as text models straight from an array.
struct Direct {
    std::vector<std::u16string> texts;
    uint32_t top = 0;
    uint32_t page = 0;
};
Direct* s_direct = nullptr;

int32_t DirectProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT_LAYERS && s_direct) {
        const FrameMsgPaintLayers* paint = static_cast<const FrameMsgPaintLayers*>(msg);
        float line = FrameGetTextStyleHeight(hdr->frameId);
        for (uint32_t i = 0; i < s_direct->page && s_direct->top + i < s_direct->texts.size(); ++i) {
            float y = paint->height - float(i + 1) * line;
            FrameRect rect{0, y, paint->width, y + line};
            FrameAddTextContent(hdr->frameId, s_direct->texts[s_direct->top + i].c_str(), uint32_t(-1), &rect, 0, 0,
                                0, nullptr, nullptr, FRAME_LAYER_TEXT);
        }
    }
    return FrameCallBaseProc(hdr, msg, out);
}

void DirectScroll(benchmark::State& state) {
    Strings();
    Direct direct;
    for (uint32_t i = 0; i < ROWS; ++i)
        direct.texts.push_back(RowText(i));
    s_direct = &direct;
    FrameId frame = FrameCreate(0, 0, 0, DirectProc, 0, nullptr);
    FrameSetRect(frame, {100, 100}, {WIDTH, HEIGHT});
    direct.page = uint32_t(HEIGHT / FrameGetTextStyleHeight(frame));
    Turn();
    int64_t rows = 0;
    for (auto _ : state) {
        direct.top = direct.top + direct.page >= ROWS ? 0 : direct.top + direct.page;
        FrameInvalidate(frame);
        Render();
        rows += direct.page;
    }
    state.SetItemsProcessed(rows);
    state.counters["texts"] = TextsDrawn();
    FrameDestroy(frame);
    Turn();
    s_direct = nullptr;
}

const bool s_registered = [] {
    benchmark::RegisterBenchmark("list_scroll/ours", ListScroll);
    benchmark::RegisterBenchmark("list_scroll/peer", DirectScroll);
    return true;
}();

}  // namespace
