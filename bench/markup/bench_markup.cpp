// A long rich-text document (paragraphs with bold, underlined and coloured
// runs, links with colours, list items, line breaks and images) parsed and
// laid out by the markup against libxml2's HTML parser reading the same
// document written as HTML into a tree. Our side runs the whole markup layout
// (tags, parameter series, style stack, text runs, images and obstacles)
// with a fixed-pitch snippet callback in place of the glyph measuring, which
// belongs to the frame text layout and has a benchmark of its own; the peer
// builds its document tree and frees it.
#include "engine/controls/ctlmarkup.h"

#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <string>

namespace {

enum Side { OURS, PEER };

constexpr uint32_t PARAGRAPHS = 400;

std::u16string Markup() {
    std::u16string doc;
    for (uint32_t i = 0; i < PARAGRAPHS; ++i) {
        doc += u"<img=0 size=(32,32) halign=left>The <b>ancient gate</b> of the northern keep opens only to those "
               u"who carry the <c=@ItemRare>Sigil of Dawn</c>. Speak with the <a=7 color=#64BEEB>gatekeeper</a> "
               u"and <u>bring three</u> shards of <c=#A0F5F8>frozen light</c>.<br>";
        doc += u"<li>Find the first shard in the caverns</li><li>Defeat the <c=@Warning>warden</c></li>";
        doc += u"<indent>Rewards: <b>120 gold</b>, <s>nothing else</s>.</indent><p>";
    }
    return doc;
}

std::string Html() {
    std::string doc = "<html><body>";
    for (uint32_t i = 0; i < PARAGRAPHS; ++i) {
        doc += "<p><img src=\"0\" width=\"32\" height=\"32\" align=\"left\">The <b>ancient gate</b> of the northern "
               "keep opens only to those who carry the <font color=\"#FFD24F\">Sigil of Dawn</font>. Speak with the "
               "<a href=\"7\" style=\"color:#64BEEB\">gatekeeper</a> and <u>bring three</u> shards of "
               "<font color=\"#A0F5F8\">frozen light</font>.<br></p>";
        doc += "<ul><li>Find the first shard in the caverns</li><li>Defeat the <font color=\"#ED0002\">warden</font></li>"
               "</ul>";
        doc += "<blockquote>Rewards: <b>120 gold</b>, <s>nothing else</s>.</blockquote>";
    }
    doc += "</body></html>";
    return doc;
}

// Fixed-pitch layout of a run: characters 7 wide, lines 18 apart, broken at
// the rect's width. What a measuring callback does, without the glyphs.
void Snippet(const CtlTextMl::Style*, const FrameRect* rect, FramePoint* offset, FrameRect* bounds,
             uint32_t* count, const char16_t*, void* param) {
    const float width = rect->right - rect->left;
    float x = offset->x;
    float y = offset->y;
    for (uint32_t i = 0; i < *count; ++i) {
        x += 7;
        if (x > width) {
            x = 7;
            y -= 18;
        }
    }
    *bounds = {rect->left, rect->top + y - 16, rect->left + width, rect->top + offset->y};
    offset->x = x;
    offset->y = y;
    ++*static_cast<uint64_t*>(param);
}

void Image(const CtlTextMl::Style*, HGrMaterial, FramePoint, FramePoint, FramePoint, FramePoint, FramePoint,
           void* param) {
    ++*static_cast<uint64_t*>(param);
}

uint64_t s_sink = 0;

void markup_parse(benchmark::State& state, Side side) {
    if (side == OURS) {
        const std::u16string doc = Markup();
        CtlTextMl::Style base{};
        base.textStyle = -1;
        const FrameRect rect{0, -1e9f, 600, 0};
        HGrMaterial images[1] = {reinterpret_cast<HGrMaterial>(uintptr_t(1))};
        for (auto _ : state) {
            uint64_t placed = 0;
            FrameRect bounds{};
            CtlTextMl::Markup(&base, 16, &rect, &bounds, doc.c_str(), images, 1, Image, Snippet, &placed);
            s_sink += placed;
            benchmark::DoNotOptimize(bounds);
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
    } else {
        const std::string doc = Html();
        for (auto _ : state) {
            htmlDocPtr tree = htmlReadMemory(doc.data(), int(doc.size()), nullptr, "UTF-8",
                                             HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
            benchmark::DoNotOptimize(tree);
            xmlFreeDoc(tree);
        }
        // The same document: the throughput counts the markup's units for
        // both sides, so that the ratio compares documents per second.
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Markup().size()));
    }
}

}  // namespace

BENCHMARK_CAPTURE(markup_parse, ours, OURS);
BENCHMARK_CAPTURE(markup_parse, peer, PEER);
