/*
 * Drives the performance overlay through command packets, direct calls and window messages against
 * a fake device and front end. Each test makes a context with the overlay on, describes graphs to
 * the front end and sends a sample, which is what builds a graph. Presenting then lays the graph
 * out and draws it, so checks on positions and rings come after a present. Results are read from
 * the graph's own fields, from the front end's records and from the log of device calls made since
 * a mark.
 */
#include "engine/gr/dx9/dx9perfhud.h"
#include "engine/gr/dx9/dx9shader_fixture.h"
#include "sys/user/user.h"

namespace perfhud {

class PerfHudTest : public ShaderTest {
protected:
    // A hidden device of width x height with the overlay shown.
    Dx9Context* MakeOverlay(uint32_t width = 320, uint32_t height = 200) {
        EXPECT_EQ(Create(1), DDI_RESULT_OK);
        Dx9FakeFrontEndSetMode(DX9_MODE_HIDDEN);
        // Metrics 10 and 11 carry the width and height the back buffer will have, so they must be
        // set before the settings are applied.
        Dx9FakeFrontEndSetMetric(10, width);
        Dx9FakeFrontEndSetMetric(11, height);
        InstallSlots();
        DdiCmdApplySettings update{};
        update.changeMask = 0xfffff & ~0x80000u;
        EXPECT_EQ(Dx9Packets().Add(update).Send(1), DDI_RESULT_OK);
        DdiCmdPerfOverlay overlay{};
        overlay.on = 1;
        EXPECT_EQ(Dx9Packets().Add(overlay).Send(1), DDI_RESULT_OK);
        Dx9Context* context = Dx9ContextGet(1);
        EXPECT_NE(context->perfHud, nullptr);
        return context;
    }
    // Only describes the graph to the fake front end; the overlay's copy appears with the first
    // sample for that id.
    static void AddGraph(uint32_t id, uint32_t series, uint32_t toggles = 0) {
        ShaderFrontEnd::Graph graph;
        graph.title = u"Frame";
        for (uint32_t s = 0; s < series; ++s) {
            graph.names.push_back(u"series");
            // Gives each series a different colour: 0x40 for the first, 0x80 for the second.
            graph.colors.push_back(0xFF000000 | (0x40 * (s + 1)));
        }
        for (uint32_t t = 0; t < toggles; ++t)
            graph.toggles.push_back(u"toggle");
        ShaderFront().graphs[id] = graph;
    }
    static void Sample(uint32_t id, std::vector<float> values) {
        DdiCmdPerfSample sample{};
        sample.graphId = id;
        sample.values.Set(values.data());
        EXPECT_EQ(Dx9Packets().Add(sample).Send(1), DDI_RESULT_OK);
    }
    static void Present() { Dx9Packets().Add(DdiCmdPresent{}).Send(1); }
    // Returns only the drawing calls logged after the mark, with primitive type, count and vertex
    // size.
    static std::vector<std::string> Draws(size_t mark) {
        return SysD3d9LogLines({SYS_D3D9_CALL_DrawPrimitiveUP}, mark);
    }
};

TEST_F(PerfHudTest, SamplesOfALiveGraphBuildItAndDrawAsStripCharts) {
    Dx9Context* context = MakeOverlay();
    Sample(9, {1, 2});   // no such graph
    EXPECT_TRUE(context->perfHud->graphs.size() <= 9 || !context->perfHud->graphs[9]);
    AddGraph(3, 2, 2);
    // Builds the graph but leaves no point, as the rings are still empty; the cursor stays at 0
    // for the samples sent after the present.
    Sample(3, {10, 20});
    ASSERT_GT(context->perfHud->graphs.size(), 3u);
    Dx9PerfHudGraph* graph = context->perfHud->graphs[3];
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(ShaderFront().dirty.back(), (std::pair<uint32_t, uint32_t>{DDI_ID_PERF_GRAPH, 3}));

    size_t mark = Mark();
    Present();
    // The layout of a 320 x 200 back buffer.
    EXPECT_EQ(graph->left, 4.0f);
    // 320 - 188 - 4 = 128 pixels of chart, starting at 4.
    EXPECT_EQ(graph->right, 132.0f);
    EXPECT_EQ(graph->top, 40.0f);
    EXPECT_EQ(graph->bottom, 160.0f);
    ASSERT_EQ(graph->rings.size(), 2u);
    // Two pixels per sample. Below, the 21 lines are 4 for the frame, 9 for the grid and 4 for
    // each of the two unticked boxes; the 20 triangles are ten labels of two each.
    EXPECT_EQ(graph->rings[0].size(), 64u);
    // Frame, grid and two toggle boxes as lines, two strips, then the
    // labels, headers, names and toggle names.
    EXPECT_EQ(Draws(mark), (std::vector<std::string>{
                               "DrawPrimitiveUP(2, 21, 20)", "DrawPrimitiveUP(3, 63, 20)", "DrawPrimitiveUP(3, 63, 20)",
                               "DrawPrimitiveUP(4, 20, 28)", "DrawPrimitiveUP(4, 6, 28)", "DrawPrimitiveUP(4, 4, 28)",
                               "DrawPrimitiveUP(4, 4, 28)"}));

    // Samples land at the cursor, clamped to the range, 0 to 100.
    Sample(3, {25, 150});
    // A quarter of the 120 pixel height above the bottom, which is 130.
    EXPECT_EQ(graph->rings[0][0].y, 160.0f - 0.25f * 120);
    EXPECT_EQ(graph->rings[1][0].y, 40.0f);
    EXPECT_EQ(graph->cursor, 1u);
    // One sample is in already, so 63 more fill the 64 points and bring the cursor back to the
    // start.
    for (uint32_t i = 1; i < 64; ++i)
        Sample(3, {-5, 50});
    EXPECT_EQ(graph->cursor, 0u) << "the ring wraps";
    EXPECT_EQ(graph->rings[0][63].y, 160.0f);
}

TEST_F(PerfHudTest, AResizeLaysTheGraphOutAgainFromTheBottom) {
    Dx9Context* context = MakeOverlay();
    AddGraph(1, 1);
    // An empty sample is enough to build the graph.
    Sample(1, {});
    Present();
    Sample(1, {100});
    Dx9PerfHudGraph* graph = context->perfHud->graphs[1];
    EXPECT_EQ(graph->rings[0][0].y, graph->top);
    // Changes the size the overlay reads without resizing the device; the next present notices the
    // difference and lays out again.
    context->backBufferDesc.Width = 400;
    Present();
    EXPECT_EQ(graph->rings[0].size(), (400u - 192) / 2);
    EXPECT_EQ(graph->rings[0][0].y, graph->bottom);
    EXPECT_EQ(graph->cursor, 0u);
}

TEST_F(PerfHudTest, ANarrowWindowLeavesNoRoomForTheChartButDrawsTheRest) {
    // 100 is less than the 192 taken by the panel and left margin, so the chart's width becomes 0.
    Dx9Context* context = MakeOverlay(100, 50);
    AddGraph(1, 2);
    Sample(1, {});
    const size_t mark = Mark();
    Present();
    Dx9PerfHudGraph* graph = context->perfHud->graphs[1];
    EXPECT_EQ(graph->right, graph->left);
    EXPECT_TRUE(graph->rings[0].empty());
    // With no points in the rings, the sample must return before writing anything.
    Sample(1, {5, 5});
    EXPECT_EQ(Draws(mark).size(), 4u) << "lines and three texts, no strips";
}

TEST_F(PerfHudTest, KeysSwitchGraphsAndFlipToggles) {
    Dx9Context* context = MakeOverlay();
    Dx9PerfHud* hud = context->perfHud;
    AddGraph(2, 1, 3);
    AddGraph(5, 1);
    Sample(2, {});
    Sample(5, {});
    Dx9PerfHudKey(hud, '1');
    EXPECT_TRUE(ShaderFront().togglesSet.empty()) << "no graph shown yet";
    // Starts from slot 0, which is always empty, and stops at the first graph.
    Dx9PerfHudCycle(hud, false);
    EXPECT_EQ(hud->current, 2u);
    Dx9PerfHudCycle(hud, false);
    EXPECT_EQ(hud->current, 5u);
    // The list has six slots, so going on from 5 passes 0 and 1.
    Dx9PerfHudCycle(hud, false);
    EXPECT_EQ(hud->current, 2u) << "wrapping round";
    Dx9PerfHudCycle(hud, true);
    EXPECT_EQ(hud->current, 5u);
    Dx9PerfHudCycle(hud, true);
    EXPECT_EQ(hud->current, 2u);

    Dx9PerfHudKey(hud, '0');
    Dx9PerfHudKey(hud, 'w');   // bit (22 + 10) mod 32: the same as 0
    Dx9PerfHudKey(hud, 'b');
    Dx9PerfHudKey(hud, '!');
    // '0' sets bit 0, 'w' clears it again and 'b' sets bit 11. The '!' is ignored and adds no
    // entry.
    EXPECT_EQ(ShaderFront().togglesSet,
              (std::vector<std::pair<uint32_t, uint32_t>>{{2, 1}, {2, 0}, {2, 1u << 11}}));
    EXPECT_TRUE(hud->graphs[2]->layoutDirty);

    // Releasing the graph shown moves to the next.
    DdiCmdRelease release{};
    release.idType = DDI_ID_PERF_GRAPH;
    release.id = 2;
    EXPECT_EQ(Dx9Packets().Add(release).Send(1), DDI_RESULT_OK);
    // The release reaches the overlay, which moves on from the deleted graph to the one left.
    EXPECT_EQ(hud->current, 5u);
    release.id = 5;
    EXPECT_EQ(Dx9Packets().Add(release).Send(1), DDI_RESULT_OK);
    // With the last graph gone there is nothing to move to, so the overlay shows none.
    EXPECT_EQ(hud->current, 0u);
}

TEST_F(PerfHudTest, TheWindowPassesTabAndAltKeys) {
    Dx9Context* context = MakeOverlay();
    AddGraph(4, 1, 1);
    Sample(4, {});
    ASSERT_NE(context->devWindow, nullptr);
    // No graph has been shown yet, so Tab picks the first one.
    SysSendMessage(context->devWindow, SYS_WM_CHAR, '\t', 0);
    EXPECT_EQ(context->perfHud->current, 4u);
    // Alt with a letter arrives as a system character. 'a' flips bit 10 although the graph has one
    // toggle, as keys are not limited by the toggle count.
    SysSendMessage(context->devWindow, SYS_WM_SYSCHAR, 'a', 0);
    EXPECT_EQ(ShaderFront().togglesSet, (std::vector<std::pair<uint32_t, uint32_t>>{{4, 1u << 10}}));
}

TEST_F(PerfHudTest, HidingTheOverlayStopsItsDrawing) {
    Dx9Context* context = MakeOverlay();
    AddGraph(1, 1);
    Sample(1, {});
    // The overlay exists already, so this command only hides it and the graph is kept.
    DdiCmdPerfOverlay overlay{};
    overlay.on = 0;
    Dx9Packets().Add(overlay).Send(1);
    EXPECT_FALSE(context->perfHud->visible);
    const size_t mark = Mark();
    Present();
    EXPECT_TRUE(Draws(mark).empty());
}

}  // namespace perfhud
