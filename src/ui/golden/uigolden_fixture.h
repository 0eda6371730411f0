// The scene of the UI's golden pictures: the frame system on the real
// front end and the Direct3D 9 back end over the stand-in's OpenGL renderer
// (hidden device of 1024 x 768), generated art in an archive of the test's
// own, a string table on both threads, manual turns on a fake clock and a
// read-back of the frame after a turn.
#pragma once

#include "base/file/file.h"
#include "engine/event/event.h"
#include "engine/event/event_testing.h"
#include "engine/frame/frame.h"
#include "engine/gr/dx9/dx9golden_fixture.h"
#include "engine/gr/textures/grfilelayer_testing.h"
#include "engine/text/text.h"
#include "engine/text/text_testing.h"
#include "sys/time/sysclock_testing.h"
#include "sys/user/user.h"
#include "testing/zv_test.h"
#include "ui/golden/uiart_testing.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace uigolden {

constexpr uint32_t SCREEN_W = 1024, SCREEN_H = 768;

inline HGrDevice s_device = nullptr;
inline std::vector<std::function<void()>> s_inTurn;
inline std::vector<uint32_t>* s_capture = nullptr;
inline uint32_t s_captureW = 0, s_captureH = 0;

inline void RunInTurn(const EventInfo*, const void*) {
    std::vector<std::function<void()>> work;
    work.swap(s_inTurn);
    for (auto& fn : work)
        fn();
}

inline void CaptureAfterRender(const EventInfo*, const void*) {
    if (!s_capture)
        return;
    Dx9GoldenTest::Capture(s_device, s_captureW, s_captureH, s_capture);
    s_capture = nullptr;
}

inline void OnStart(const EventInfo*, const void*) {
    EventAddHandler(EVENT_TICK, RunInTurn, 1000);
    FrameInitialize(s_device);
    EventAddHandler(EVENT_FRAME, CaptureAfterRender, -1000);
}

inline std::u16string ProgramPath(const std::string& linuxPath) {
    std::u16string path;
    for (char c : linuxPath)
        path += c == '/' ? u'\\' : char16_t(uint8_t(c));
    return path;
}

class UiGoldenTest : public Dx9GoldenTest {
protected:
    // The art the scene draws with and the strings it shows.
    virtual std::vector<UiArtFile> Art() const { return UiArtGameSkins(); }
    virtual std::vector<std::pair<TextStringId, std::u16string>> Strings() const { return {}; }
    // The screen's size in pixels (the UI's size follows it).
    virtual std::pair<uint32_t, uint32_t> ScreenSize() const { return {SCREEN_W, SCREEN_H}; }

    void SetUp() override {
        Dx9GoldenTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SysMsg msg;
        while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) {
        }
        // The art in an archive of the test's own, the default archive.
        GrTestingStartFileLayer();
        m_archive = ArchiveOpen(ProgramPath(ZvTestTempDir() + "/art.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                                nullptr, nullptr);
        ASSERT_NE(m_archive, nullptr);
        ArchiveSetDefault(m_archive);
        for (const UiArtFile& file : Art()) {
            const std::vector<uint8_t> bytes = UiArtDds(file);
            HFile out = ArchiveFileOpen(nullptr, file.fileId, 0, FILE_OPEN_WRITE, nullptr);
            ASSERT_NE(out, nullptr) << file.fileId;
            FileWrite(out, bytes.data(), uint32_t(bytes.size()));
            HandleClose(out);
        }
        m_clock = std::make_unique<SysFakeClock>();
        m_mode = std::make_unique<EventManualMode>();
        const auto [screenW, screenH] = ScreenSize();
        m_gr = MakeHiddenDevice(screenW, screenH);
        ASSERT_NE(m_gr, nullptr);
        m_window = EventTestCreateGameWindow(int32_t(screenW), int32_t(screenH));
        s_device = m_gr;
        EventContextCreate(OnStart, 0, nullptr);
        ASSERT_TRUE(EventTestRunTurn());
        const auto strings = Strings();
        m_strings = std::make_unique<CTextSourceFake>();
        for (const auto& [id, text] : strings)
            m_strings->SetString(id, text);
        s_inTurn.push_back([this, strings] {
            m_turnStrings = std::make_unique<CTextSourceFake>();
            for (const auto& [id, text] : strings)
                m_turnStrings->SetString(id, text);
        });
        Step();
    }
    void TearDown() override {
        if (IsSkipped())
            return;
        s_inTurn.push_back([this] {
            m_turnStrings.reset();
            FrameShutdown();
        });
        Step();
        TextReleaseBuffers();
        m_strings.reset();
        if (m_window && SysIsWindow(m_window))
            SysDestroyWindow(m_window);
        m_mode.reset();
        SysMsg msg;
        while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) {
        }
        if (m_gr)
            HandleClose(m_gr);
        m_gr = s_device = nullptr;
        m_clock.reset();
        if (m_archive)
            HandleClose(m_archive);
        Dx9Test::TearDown();
    }

    void Step(uint32_t ms = 16) {
        m_clock->AdvanceMs(ms);
        EventTestRunTurn();
    }
    // Work that must run on the game context's thread, then a turn.
    void InTurn(std::function<void()> fn) {
        s_inTurn.push_back(std::move(fn));
        Step();
    }
    // Each 2 x 2 block averaged into one pixel: the pictures kept as golden
    // images are half the screen.
    static GlImage HalfSize(const GlImage& image) {
        GlImage half;
        half.width = image.width / 2;
        half.height = image.height / 2;
        half.rgb.resize(size_t(half.width) * half.height * 3);
        for (uint32_t y = 0; y < half.height; ++y)
            for (uint32_t x = 0; x < half.width; ++x)
                for (uint32_t c = 0; c < 3; ++c) {
                    uint32_t sum = 0;
                    for (uint32_t dy = 0; dy < 2; ++dy)
                        for (uint32_t dx = 0; dx < 2; ++dx)
                            sum += image.rgb[((size_t(2 * y + dy) * image.width) + 2 * x + dx) * 3 + c];
                    half.rgb[(size_t(y) * half.width + x) * 3 + c] = uint8_t((sum + 2) / 4);
                }
        return half;
    }
    // The next frame read back (width x height pixels, as Capture reads them).
    GlImage NextFrame(uint32_t width, uint32_t height) {
        std::vector<uint32_t> argb;
        s_capture = &argb;
        s_captureW = width;
        s_captureH = height;
        Step();
        EXPECT_EQ(argb.size(), size_t(width) * height);
        return ImageOf(argb, width, height);
    }
    static FrameId Make(FrameId parent, FrameProc proc, uint32_t styles, FramePoint pos, FrameSize size,
                        int32_t code = 0, uintptr_t createParam = 0) {
        FrameId id = FrameCreate(parent, styles, code, proc, createParam, nullptr);
        FrameSetRect(id, pos, size);
        return id;
    }
    // Screen pixels, y down from the top, of a point of the frame's client.
    void MouseTo(FrameId frame, float x, float y) {
        FramePoint screen{};
        FrameMapPoint(&screen, frame, {x, y}, 0);
        const int32_t px = int32_t(std::lround(screen.x)), py = int32_t(ScreenSize().second) - int32_t(std::lround(screen.y));
        SysPostMessage(m_window, SYS_WM_MOUSEMOVE, 0, intptr_t(uint16_t(px) | uint32_t(uint16_t(py)) << 16));
    }

    std::unique_ptr<SysFakeClock> m_clock;
    std::unique_ptr<EventManualMode> m_mode;
    std::unique_ptr<CTextSourceFake> m_strings;
    std::unique_ptr<CTextSourceFake> m_turnStrings;
    SysHwnd m_window = nullptr;
    HArchive m_archive = nullptr;
};

}  // namespace uigolden
