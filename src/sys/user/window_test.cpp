/*
 * Exercises the window calls from registration and creation to painting, the back end and the
 * clipboard. Most tests create windows tied to a Recorder, act on them, and compare the logged
 * messages with the state the Sys calls report. Handlers set on a Recorder can answer a message
 * themselves or return nullopt. Some tests start a second thread, because a window belongs to the
 * thread that created it and several calls behave differently elsewhere. The tests share
 * process-wide state such as classes, the foreground window and the chosen back end, so they put
 * back what they change before they end.
 */
#include "sys/user/user_test_util.h"

#include "sys/gdi/gdi.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

using namespace usertest;

namespace {

using WindowTest = UserTest;

// Registers one class under a mixed-case name, then tries the same name in other cases for a
// second registration and for a window. Lookup ignores case, while the reported name keeps the
// spelling of the registration.
TEST_F(WindowTest, ClassesAreProcessWideAndMatchedWithoutCase) {
    SysWndClass c{0, RecordingProc, 0, 0, nullptr, "Morwick_Test_Class"};
    ASSERT_NE(SysRegisterClass(&c), 0);
    SysWndClass again{0, RecordingProc, 0, 0, nullptr, "MORWICK_test_CLASS"};
    EXPECT_EQ(SysRegisterClass(&again), 0);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_CLASS_ALREADY_EXISTS);

    Recorder rec;
    SysHwnd w = SysCreateWindowEx(0, "morwick_test_class", u"x", 0, 0, 0, 10, 10, nullptr, 0, &rec);
    ASSERT_NE(w, nullptr);
    char name[64];
    EXPECT_EQ(SysGetClassName(w, name, sizeof name), 18);
    EXPECT_STREQ(name, "Morwick_Test_Class");   // as registered
    // A buffer of 8 holds 7 characters and the terminator, and the result counts the characters
    // without it.
    EXPECT_EQ(SysGetClassName(w, name, 8), 7);
    EXPECT_STREQ(name, "Morwick");
    // A class cannot go while one of its windows exists, so the same call fails here and succeeds
    // after SysDestroyWindow.
    EXPECT_FALSE(SysUnregisterClass("Morwick_Test_Class"));
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_CLASS_HAS_WINDOWS);
    EXPECT_TRUE(SysDestroyWindow(w));
    EXPECT_TRUE(SysUnregisterClass("Morwick_Test_Class"));
    EXPECT_EQ(SysCreateWindowEx(0, "Morwick_Test_Class", u"x", 0, 0, 0, 10, 10, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_CANNOT_FIND_WND_CLASS);
}

// The rectangle {10, 20, 110, 70} has no frame around it, so the client area is 100 x 50 at (10,
// 20). SYS_WM_SIZE and SYS_WM_MOVE pack such a pair into lParam, the horizontal value in the low
// 16 bits and the vertical one above it.
TEST_F(WindowTest, CreationSendsItsMessagesInOrderAndHandsOverTheParameter) {
    Recorder rec;
    void* seen = nullptr;
    // The handler only looks at the message and returns nullopt, so the creation goes on as usual.
    // createParams must be the Recorder's own address.
    rec.SetHandler([&](SysHwnd, uint32_t m, uintptr_t, intptr_t l) -> std::optional<intptr_t> {
        if (m == SYS_WM_CREATE)
            seen = reinterpret_cast<SysCreateStruct*>(l)->createParams;
        return std::nullopt;
    });
    SysHwnd w = MakeWindow(&rec, SYS_WS_POPUP, {10, 20, 110, 70});
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(seen, &rec);
    EXPECT_EQ(rec.Messages(), (std::vector<uint32_t>{SYS_WM_NCCREATE, SYS_WM_CREATE, SYS_WM_SIZE, SYS_WM_MOVE}));
    Rec size = rec.Of(SYS_WM_SIZE)[0];
    EXPECT_EQ(size.lParam & 0xFFFF, 100);
    EXPECT_EQ(size.lParam >> 16, 50);
    Rec move = rec.Of(SYS_WM_MOVE)[0];
    EXPECT_EQ(move.lParam & 0xFFFF, 10);
    EXPECT_EQ(move.lParam >> 16, 20);
    EXPECT_FALSE(SysIsWindowVisible(w));
    SysDestroyWindow(w);
}

// The two messages refuse in different ways: SYS_WM_NCCREATE with 0, SYS_WM_CREATE with -1. Either
// way the caller gets a null handle, and the half-made window still receives SYS_WM_NCDESTROY
// exactly once.
TEST_F(WindowTest, ACreationMessageCanRefuseTheWindow) {
    for (uint32_t refuse : {SYS_WM_NCCREATE, SYS_WM_CREATE}) {
        Recorder rec;
        rec.SetHandler([&](SysHwnd, uint32_t m, uintptr_t, intptr_t) -> std::optional<intptr_t> {
            if (m == refuse)
                return refuse == SYS_WM_CREATE ? -1 : 0;
            return std::nullopt;
        });
        EXPECT_EQ(MakeWindow(&rec), nullptr);
        EXPECT_EQ(rec.Of(SYS_WM_NCDESTROY).size(), 1u) << refuse;
    }
}

// Builds a parent with one child and one pop-up whose requested owner is the child, then destroys
// the parent alone. The owner is expected to be resolved up to the parent, so the pop-up goes
// along as well.
TEST_F(WindowTest, DestructionOrderAndStaleHandles) {
    Recorder rec;
    SysHwnd parent = MakeWindow(&rec, SYS_WS_OVERLAPPEDWINDOW);
    SysHwnd child = MakeWindow(&rec, SYS_WS_CHILD | SYS_WS_VISIBLE, {0, 0, 10, 10}, parent, 7);
    SysHwnd owned = MakeWindow(&rec, SYS_WS_POPUP, {0, 0, 10, 10}, child);
    EXPECT_EQ(SysGetWindow(owned, SYS_GW_OWNER), parent) << "the owner is the top-level window";
    EXPECT_EQ(SysGetParent(owned), parent) << "pop-ups report their owner";
    EXPECT_EQ(SysGetParent(child), parent);
    // Drops the messages from creation, so the log holds just what the destruction sends.
    rec.Clear();

    ASSERT_TRUE(SysDestroyWindow(parent));
    std::vector<std::pair<SysHwnd, uint32_t>> order;
    for (const Rec& r : rec.Log())
        if (r.message == SYS_WM_DESTROY || r.message == SYS_WM_NCDESTROY)
            order.push_back({r.window, r.message});
    // The owned window is completely finished before the parent starts. The parent then hears
    // SYS_WM_DESTROY before its child does, but SYS_WM_NCDESTROY after it, so a parent can still
    // reach its children in the first message and outlives them in the second.
    const std::vector<std::pair<SysHwnd, uint32_t>> expected = {
        {owned, SYS_WM_DESTROY}, {owned, SYS_WM_NCDESTROY}, {parent, SYS_WM_DESTROY},
        {child, SYS_WM_DESTROY}, {child, SYS_WM_NCDESTROY}, {parent, SYS_WM_NCDESTROY},
    };
    EXPECT_EQ(order, expected);

    for (SysHwnd h : {parent, child, owned}) {
        EXPECT_FALSE(SysIsWindow(h));
        // Clearing the error first proves that the code checked below was set by this
        // SysPostMessage and not left by an earlier call.
        SysSetLastError(0);
        EXPECT_FALSE(SysPostMessage(h, SYS_WM_USER, 0, 0));
        EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_WINDOW_HANDLE);
        EXPECT_EQ(SysSendMessage(h, SYS_WM_USER, 0, 0), 0);
        EXPECT_FALSE(SysShowWindow(h, SYS_SW_SHOW));
        SysRect r;
        EXPECT_FALSE(SysGetWindowRect(h, &r));
    }
}

// A destroy call from another thread must fail with access denied and leave the window alive.
TEST_F(WindowTest, OnlyTheOwningThreadDestroysAWindow) {
    Recorder rec;
    SysHwnd w = MakeWindow(&rec);
    // Starts as true, so the expectation below can hold only if the call really returned false.
    bool destroyed = true;
    uint32_t error = 0;
    std::thread other([&] {
        destroyed = SysDestroyWindow(w);
        error = SysGetLastError();
    });
    other.join();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(error, SYS_ERROR_ACCESS_DENIED);
    EXPECT_TRUE(SysIsWindow(w));
    SysDestroyWindow(w);
}

// The thread ends without destroying its window, so the cleanup at thread end has to do it. After
// the join the handle is stale and the foreground is empty again, not a dangling handle.
TEST_F(WindowTest, AThreadThatEndsTakesItsWindowsAlong) {
    SysHwnd w = nullptr;
    std::thread other([&] {
        Recorder rec;
        w = MakeWindow(&rec);
        EXPECT_EQ(SysGetForegroundWindow(), w);
    });
    other.join();
    EXPECT_FALSE(SysIsWindow(w));
    EXPECT_EQ(SysGetForegroundWindow(), nullptr);
}

TEST_F(WindowTest, FramesFollowTheStyleAndTheDialogWindowIsCentred) {
    struct Case {
        uint32_t style, exStyle;
        SysRect insets;   // left, top, right, bottom
    };
    const Case cases[] = {
        {SYS_WS_POPUP, 0, {0, 0, 0, 0}},
        {SYS_WS_POPUP | SYS_WS_BORDER, 0, {1, 1, 1, 1}},
        {SYS_WS_POPUP, SYS_WS_EX_DLGMODALFRAME, {3, 3, 3, 3}},
        {SYS_WS_CAPTION | SYS_WS_SYSMENU | SYS_WS_MINIMIZEBOX, 0, {3, 26, 3, 3}},
        {SYS_WS_OVERLAPPEDWINDOW, 0, {4, 27, 4, 4}},
    };
    for (const Case& c : cases) {
        // Each side moves outwards by its inset. For SYS_WS_OVERLAPPEDWINDOW, {0, 0, 100, 50}
        // becomes {-4, -27, 104, 54}.
        SysRect r{0, 0, 100, 50};
        ASSERT_TRUE(SysAdjustWindowRectEx(&r, c.style, false, c.exStyle));
        EXPECT_EQ(r.left, -c.insets.left);
        EXPECT_EQ(r.top, -c.insets.top);
        EXPECT_EQ(r.right, 100 + c.insets.right);
        EXPECT_EQ(r.bottom, 50 + c.insets.bottom);
    }

    // The program's dialog window: a client area of 304 x 152 centred.
    const uint32_t style = SYS_WS_CAPTION | SYS_WS_MINIMIZEBOX | SYS_WS_SYSMENU;
    const int32_t cw = 304, ch = 152;
    // Here r is the wanted client area, which SysAdjustWindowRectEx then grows into the window
    // rectangle. The expected origin (808, 464) implies a screen of 1920 x 1080: (1920 - 304) / 2
    // = 808 and (1080 - 152) / 2 = 464.
    SysRect r{(SysGetSystemMetrics(SYS_SM_CXSCREEN) - cw) / 2, (SysGetSystemMetrics(SYS_SM_CYSCREEN) - ch) / 2, 0, 0};
    r.right = r.left + cw;
    r.bottom = r.top + ch;
    SysAdjustWindowRectEx(&r, style, false, 0);
    Recorder rec;
    SysHwnd w = MakeWindow(&rec, style, r);
    SysRect client;
    ASSERT_TRUE(SysGetClientRect(w, &client));
    EXPECT_EQ(client.right, cw);
    EXPECT_EQ(client.bottom, ch);
    SysPoint origin{0, 0};
    SysClientToScreen(w, &origin);
    EXPECT_EQ(origin.x, 808);
    EXPECT_EQ(origin.y, 464);
    SysDestroyWindow(w);
}

// Both windows have a border one pixel wide, so each level adds its position plus 1 to a client
// point. Horizontally 5 becomes 100 + 1 + 10 + 1 + 5 = 117, and the way back must return 5.
TEST_F(WindowTest, PointsConvertThroughNestedChildren) {
    Recorder rec;
    SysHwnd top = MakeWindow(&rec, SYS_WS_POPUP | SYS_WS_BORDER | SYS_WS_VISIBLE, {100, 200, 500, 600});
    SysHwnd child = MakeWindow(&rec, SYS_WS_CHILD | SYS_WS_BORDER | SYS_WS_VISIBLE, {10, 20, 110, 120}, top);
    SysPoint p{5, 6};
    ASSERT_TRUE(SysClientToScreen(child, &p));
    EXPECT_EQ(p.x, 100 + 1 + 10 + 1 + 5);
    EXPECT_EQ(p.y, 200 + 1 + 20 + 1 + 6);
    ASSERT_TRUE(SysScreenToClient(child, &p));
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 6);
    SysRect wr;
    SysGetWindowRect(child, &wr);
    // The window rectangle includes the child's own border, so only the parent's border counts:
    // 100 + 1 + 10 = 111 on the left, and 111 + 100 = 211 on the right.
    EXPECT_EQ(wr.left, 111);
    EXPECT_EQ(wr.top, 221);
    EXPECT_EQ(wr.right, 211);

    // Moving reports the client origin and size; minimising empties the client area.
    rec.Clear();
    SysMoveWindow(top, 0, 0, 300, 300, true);
    // With the window at (0, 0), the border puts the client origin at (1, 1). The same border on
    // both sides leaves 300 - 2 = 298 for the client area, and restoring must report that size
    // again.
    EXPECT_EQ(rec.Of(SYS_WM_MOVE).back().lParam, intptr_t(1 | 1 << 16));
    EXPECT_EQ(rec.Of(SYS_WM_SIZE).back().lParam, intptr_t(298 | 298 << 16));
    SysShowWindow(top, SYS_SW_MINIMIZE);
    EXPECT_TRUE(SysIsIconic(top));
    SysRect client;
    SysGetClientRect(top, &client);
    EXPECT_EQ(client.right, 0);
    EXPECT_EQ(rec.Of(SYS_WM_SIZE).back().wParam, SYS_SIZE_MINIMIZED);
    SysShowWindow(top, SYS_SW_RESTORE);
    EXPECT_FALSE(SysIsIconic(top));
    EXPECT_EQ(rec.Of(SYS_WM_SIZE).back().lParam, intptr_t(298 | 298 << 16));
    SysDestroyWindow(top);
}

// Checks lengths, cuts and the two routes to a window's text. The sample has 12 UTF-16 units but
// 14 UTF-8 bytes, because each é takes two bytes.
TEST_F(WindowTest, TextsInBothWidths) {
    Recorder rec;
    SysHwnd w = MakeWindow(&rec);
    ASSERT_TRUE(SysSetWindowText(w, "Zavrenne \xC3\xA9t\xC3\xA9"));   // é
    char16_t wide[32];
    EXPECT_EQ(SysGetWindowText(w, wide, 32), 12);
    EXPECT_EQ(std::u16string(wide), u"Zavrenne \u00e9t\u00e9");
    EXPECT_EQ(SysGetWindowTextLength(w), 12);
    EXPECT_EQ(SysGetWindowText(w, wide, 4), 3);
    EXPECT_EQ(std::u16string(wide), u"Zav");
    char narrow[32];
    EXPECT_EQ(SysGetWindowText(w, narrow, 32), 14);
    EXPECT_STREQ(narrow, "Zavrenne \xC3\xA9t\xC3\xA9");
    // A cut never splits a character.
    EXPECT_EQ(SysGetWindowText(w, narrow, 11), 9);
    EXPECT_STREQ(narrow, "Zavrenne ");
    EXPECT_EQ(SysGetWindowText(w, narrow, 0), 0);
    EXPECT_EQ(rec.Of(SYS_WM_SETTEXT).size(), 1u) << "the window's own thread goes through its procedure";

    // From another thread the kept text is used directly.
    std::thread other([&] {
        char text[32];
        EXPECT_EQ(SysGetWindowText(w, text, 32), 14);
        EXPECT_TRUE(SysSetWindowText(w, u"from afar"));
    });
    other.join();
    // The count is still 1: the other thread's change was stored without a SYS_WM_SETTEXT.
    EXPECT_EQ(rec.Of(SYS_WM_SETTEXT).size(), 1u);
    SysGetWindowText(w, wide, 32);
    EXPECT_EQ(std::u16string(wide), u"from afar");
    EXPECT_EQ(SysFindWindow("recording", "from afar"), w);
    EXPECT_EQ(SysFindWindow(nullptr, "nothing like it"), nullptr);
    SysDestroyWindow(w);
}

// Reads and writes the fields kept by index: the old value comes back from a write, some style
// bits resist it, and an unknown index sets an error.
TEST_F(WindowTest, LongFieldsKeepTheirValuesAndGuardedBits) {
    Recorder rec;
    SysHwnd w = MakeWindow(&rec, SYS_WS_POPUP);
    EXPECT_EQ(SysGetWindowLongPtr(w, SYS_GWLP_USERDATA), reinterpret_cast<intptr_t>(&rec));
    // Writes back the pointer already stored, which shows the old value being returned without
    // changing what the field holds.
    EXPECT_EQ(SysSetWindowLongPtr(w, SYS_GWLP_USERDATA, reinterpret_cast<intptr_t>(&rec)),
              reinterpret_cast<intptr_t>(&rec));
    // Visibility does not change through the style field.
    SysSetWindowLongPtr(w, SYS_GWL_STYLE, intptr_t(SYS_WS_POPUP | SYS_WS_VISIBLE | SYS_WS_SYSMENU));
    EXPECT_FALSE(SysIsWindowVisible(w));
    EXPECT_EQ(uint32_t(SysGetWindowLongPtr(w, SYS_GWL_STYLE)), SYS_WS_POPUP | SYS_WS_SYSMENU);
    // Zero is also a legal field value, so a caller tells failure apart by clearing the last error
    // before the call and reading it after.
    SysSetLastError(0);
    EXPECT_EQ(SysGetWindowLongPtr(w, 12345), 0);
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_INVALID_INDEX);
    EXPECT_EQ(SysGetWindowLongPtr(w, SYS_DWLP_USER), 0) << "only dialogs have dialog fields";

    // A new frame style takes effect with a frame change.
    SysRect before, after;
    SysGetClientRect(w, &before);
    SysSetWindowLongPtr(w, SYS_GWL_STYLE, intptr_t(SYS_WS_POPUP | SYS_WS_BORDER));
    SysGetClientRect(w, &after);
    EXPECT_EQ(after.right, before.right);
    SysSetWindowPos(w, nullptr, 0, 0, 0, 0,
                    SYS_SWP_FRAMECHANGED | SYS_SWP_NOMOVE | SYS_SWP_NOSIZE | SYS_SWP_NOZORDER | SYS_SWP_NOACTIVATE);
    SysGetClientRect(w, &after);
    // The border takes one pixel on the left and one on the right, but the client area shrinks
    // only once SYS_SWP_FRAMECHANGED has it worked out again.
    EXPECT_EQ(after.right, before.right - 2);
    SysDestroyWindow(w);
}

// Enumeration callback that gathers handles in the vector passed as the argument. Returning false
// ends an enumeration, so the limit of 100 stops one that would not end by itself.
bool Collect(SysHwnd window, intptr_t argument) {
    auto* list = reinterpret_cast<std::vector<SysHwnd>*>(argument);
    list->push_back(window);
    return list->size() < 100;
}

// Returns false once two windows are in the list, to show that the enumeration stops there
// although a third exists.
bool StopAtSecond(SysHwnd window, intptr_t argument) {
    auto* list = reinterpret_cast<std::vector<SysHwnd>*>(argument);
    list->push_back(window);
    return list->size() < 2;
}

// Newer windows stand above older ones, and topmost windows above the rest. SYS_GW_HWNDNEXT walks
// down this order and SYS_GW_HWNDPREV walks up.
TEST_F(WindowTest, EnumerationFollowsTheOrderWithTopmostWindowsFirst) {
    Recorder rec;
    SysHwnd a = MakeWindow(&rec, SYS_WS_POPUP);
    SysHwnd b = MakeWindow(&rec, SYS_WS_POPUP);
    SysHwnd c = MakeWindow(&rec, SYS_WS_POPUP, {0, 0, 10, 10}, nullptr, 0, "Recording", SYS_WS_EX_TOPMOST);
    SysHwnd child = MakeWindow(&rec, SYS_WS_CHILD, {0, 0, 5, 5}, a);
    std::vector<SysHwnd> seen;
    ASSERT_TRUE(SysEnumWindows(Collect, reinterpret_cast<intptr_t>(&seen)));
    EXPECT_EQ(seen, (std::vector<SysHwnd>{c, b, a})) << "children are not top-level windows";
    EXPECT_EQ(SysGetWindow(c, SYS_GW_HWNDNEXT), b);
    EXPECT_EQ(SysGetWindow(a, SYS_GW_HWNDNEXT), nullptr);
    EXPECT_EQ(SysGetWindow(a, SYS_GW_HWNDPREV), b);
    EXPECT_EQ(SysGetWindow(a, SYS_GW_CHILD), child);

    // Not topmost any more: c goes to the top of the ordinary windows.
    SysSetWindowPos(c, SYS_HWND_NOTOPMOST, 0, 0, 0, 0, SYS_SWP_NOMOVE | SYS_SWP_NOSIZE | SYS_SWP_NOACTIVATE);
    EXPECT_EQ(SysGetWindowLongPtr(c, SYS_GWL_EXSTYLE) & SYS_WS_EX_TOPMOST, 0);
    // Now a is topmost and leads, while c drops below b, which gives a, b, c. SYS_SWP_NOACTIVATE
    // keeps activation out of these moves.
    SysSetWindowPos(a, SYS_HWND_TOPMOST, 0, 0, 0, 0, SYS_SWP_NOMOVE | SYS_SWP_NOSIZE | SYS_SWP_NOACTIVATE);
    SysSetWindowPos(c, SYS_HWND_BOTTOM, 0, 0, 0, 0, SYS_SWP_NOMOVE | SYS_SWP_NOSIZE | SYS_SWP_NOACTIVATE);
    seen.clear();
    SysEnumWindows(Collect, reinterpret_cast<intptr_t>(&seen));
    EXPECT_EQ(seen, (std::vector<SysHwnd>{a, b, c}));
    seen.clear();
    SysEnumWindows(StopAtSecond, reinterpret_cast<intptr_t>(&seen));
    EXPECT_EQ(seen.size(), 2u);
    for (SysHwnd h : {a, b, c})
        SysDestroyWindow(h);
}

// Follows activation and focus from a main window to its owned pop-up and back, then to nothing.
// Separate Recorders keep the messages of the two windows apart.
TEST_F(WindowTest, ShowingActivatesAndFocusesAndHidingGivesItBack) {
    Recorder rec;
    SysHwnd main = MakeWindow(&rec);
    EXPECT_EQ(SysGetForegroundWindow(), main);
    EXPECT_EQ(SysGetActiveWindow(), main);
    EXPECT_EQ(SysGetFocus(), main);
    // Messages with a list returns just those kinds in the order they arrived, so other traffic
    // does not disturb the comparison.
    EXPECT_EQ(rec.Messages({SYS_WM_SHOWWINDOW, SYS_WM_ACTIVATEAPP, SYS_WM_ACTIVATE, SYS_WM_SETFOCUS}),
              (std::vector<uint32_t>{SYS_WM_SHOWWINDOW, SYS_WM_ACTIVATEAPP, SYS_WM_ACTIVATE, SYS_WM_SETFOCUS}));

    Recorder popupRec;
    SysHwnd popup = MakeWindow(&popupRec, SYS_WS_POPUP | SYS_WS_VISIBLE, {0, 0, 50, 50}, main);
    EXPECT_EQ(SysGetForegroundWindow(), popup);
    EXPECT_EQ(SysGetLastActivePopup(main), popup);
    EXPECT_EQ(popupRec.Of(SYS_WM_ACTIVATEAPP).size(), 0u) << "the thread was active already";
    Rec inactive = rec.Of(SYS_WM_ACTIVATE).back();
    // The window losing activation is told which one takes over: lParam carries the pop-up's
    // handle.
    EXPECT_EQ(inactive.wParam, SYS_WA_INACTIVE);
    EXPECT_EQ(inactive.lParam, reinterpret_cast<intptr_t>(popup));
    EXPECT_EQ(rec.Of(SYS_WM_KILLFOCUS).size(), 1u);

    SysShowWindow(popup, SYS_SW_HIDE);
    EXPECT_EQ(SysGetForegroundWindow(), main) << "the owner takes the activation back";
    EXPECT_EQ(SysGetFocus(), main);
    SysDestroyWindow(popup);
    // With the pop-up destroyed, the main window counts as its own last active pop-up.
    EXPECT_EQ(SysGetLastActivePopup(main), main);

    rec.Clear();
    SysShowWindow(main, SYS_SW_HIDE);
    EXPECT_EQ(SysGetForegroundWindow(), nullptr);
    EXPECT_EQ(SysGetActiveWindow(), nullptr);
    EXPECT_EQ(SysGetFocus(), nullptr);
    // No window of the thread is left to take over, so this time SYS_WM_ACTIVATEAPP follows with
    // wParam 0, and the focus goes last.
    EXPECT_EQ(rec.Messages({SYS_WM_ACTIVATE, SYS_WM_ACTIVATEAPP, SYS_WM_KILLFOCUS}),
              (std::vector<uint32_t>{SYS_WM_ACTIVATE, SYS_WM_ACTIVATEAPP, SYS_WM_KILLFOCUS}));
    EXPECT_EQ(rec.Of(SYS_WM_ACTIVATEAPP).back().wParam, 0u);
    SysDestroyWindow(main);
}

// Shows another thread's window from this one. The foreground switches during the call, but
// activation and focus belong to each thread and change when that thread handles its messages.
TEST_F(WindowTest, ForegroundOfAnotherThreadsWindowTakesEffectThere) {
    Recorder mine, theirs;
    SysHwnd a = MakeWindow(&mine);
    // Both are atomic because the two threads use them at the same time: b is published to the
    // main thread, and stop is sent the other way.
    std::atomic<SysHwnd> b{nullptr};
    std::atomic<bool> stop{false};
    std::thread other([&] {
        // Created without SYS_WS_VISIBLE, so a keeps the foreground until the main thread shows
        // this window.
        b = MakeWindow(&theirs, SYS_WS_OVERLAPPEDWINDOW);
        SysMsg msg;
        // The loop must keep taking messages, or the activation sent from the main thread would
        // not arrive. The short sleep keeps it from spinning.
        while (!stop) {
            while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE))
                SysDispatchMessage(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Destroyed here because a call from the main thread would be refused.
        SysDestroyWindow(b);
    });
    ASSERT_TRUE(Eventually([&] { return b && SysIsWindow(b); }));
    EXPECT_EQ(SysGetForegroundWindow(), a);
    SysShowWindow(b, SYS_SW_SHOW);
    EXPECT_EQ(SysGetForegroundWindow(), b) << "the foreground changes at once";
    Pump();
    EXPECT_EQ(SysGetActiveWindow(), nullptr) << "this thread lost its activation";
    EXPECT_EQ(mine.Of(SYS_WM_ACTIVATEAPP).back().wParam, 0u);
    // The other thread takes the focus in its own time, so the test polls for it instead of
    // checking once.
    EXPECT_TRUE(Eventually([&] { return theirs.Of(SYS_WM_SETFOCUS).size() == 1; }));
    EXPECT_EQ(theirs.Of(SYS_WM_ACTIVATEAPP).back().wParam, 1u);
    EXPECT_EQ(theirs.Of(SYS_WM_SHOWWINDOW).size(), 1u);
    stop = true;
    other.join();
    SysDestroyWindow(a);
}

// Follows a paint request from its place behind posted messages, through drawing, to the pixels in
// the window's surface.
TEST_F(WindowTest, PaintRequestsComeWhenNothingElseWaitsUntilValidated) {
    SysGdiObject* brush = SysCreateSolidBrush(SysRgb(10, 20, 30));
    SysWndClass c{0, RecordingProc, 0, 0, brush, "Painted"};
    ASSERT_NE(SysRegisterClass(&c), 0);
    Recorder rec;
    int paints = 0;
    rec.SetHandler([&](SysHwnd w, uint32_t m, uintptr_t, intptr_t) -> std::optional<intptr_t> {
        if (m != SYS_WM_PAINT)
            return std::nullopt;
        ++paints;
        SysPaintStruct ps;
        // SysBeginPaint also validates the window, which is why no further request is found after
        // the dispatch.
        SysDc* dc = SysBeginPaint(w, &ps);
        EXPECT_FALSE(ps.erase) << "the class brush erased it";
        EXPECT_EQ(ps.paint.right, 40);
        SysRect r{0, 0, 4, 4};
        SysGdiObject* red = SysCreateSolidBrush(SysRgb(255, 0, 0));
        SysFillRect(dc, &r, red);
        SysDeleteObject(red);
        SysEndPaint(w, &ps);
        return 0;
    });
    SysHwnd w = SysCreateWindowEx(0, "Painted", u"", SYS_WS_POPUP | SYS_WS_VISIBLE, 0, 0, 40, 30, nullptr, 0, &rec);
    SysPostMessage(w, SYS_WM_USER, 0, 0);
    SysMsg msg;
    ASSERT_TRUE(SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE));
    EXPECT_EQ(msg.message, SYS_WM_USER) << "posted messages before paint requests";
    ASSERT_TRUE(SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE));
    EXPECT_EQ(msg.message, SYS_WM_PAINT);
    SysDispatchMessage(&msg);
    EXPECT_EQ(paints, 1);
    EXPECT_FALSE(SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) << "validated";

    SysUserSurface surface;
    ASSERT_TRUE(SysUserGetSurface(w, &surface));
    EXPECT_EQ(surface.width, 40);
    EXPECT_EQ(surface.height, 30);
    EXPECT_EQ(surface.bits[0], 0);       // blue
    EXPECT_EQ(surface.bits[2], 255);     // red
    // The pixel at (10, 10), at three bytes each in the order blue, green, red. It lies outside
    // the 4 x 4 red square and so still shows the class brush, SysRgb(10, 20, 30), as 30, 20, 10.
    const uint8_t* far = surface.bits + 10 * surface.stride + 10 * 3;
    EXPECT_EQ(far[0], 30);
    EXPECT_EQ(far[1], 20);
    EXPECT_EQ(far[2], 10);

    // An invalid part asks again; a procedure that does not validate keeps asking.
    SysRect part{5, 5, 10, 10};
    SysInvalidateRect(w, &part, false);
    // This handler answers 0 to every message without calling SysBeginPaint, so the part stays
    // invalid and the request returns in each of the three rounds.
    rec.SetHandler([](SysHwnd, uint32_t, uintptr_t, intptr_t) -> std::optional<intptr_t> { return 0; });
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE));
        EXPECT_EQ(msg.message, SYS_WM_PAINT);
        SysDispatchMessage(&msg);
    }
    SysValidateRect(w, nullptr);
    EXPECT_FALSE(SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE));
    // Hidden windows are not painted.
    SysShowWindow(w, SYS_SW_HIDE);
    SysInvalidateRect(w, nullptr, true);
    EXPECT_FALSE(SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE));
    // The order matters: the class can go only after its window, and the brush is deleted once no
    // class refers to it.
    SysDestroyWindow(w);
    SysUnregisterClass("Painted");
    SysDeleteObject(brush);
}

// A window holds one drawing context at a time. Asking for a second through SysBeginPaint, or
// releasing a pointer that is not the held one, must hit an assertion whose text is given here.
// The count taken at the start must be reached again at the end.
TEST_F(WindowTest, DrawingContextsArePairedAndLeaveNoObjects) {
    const uint32_t before = SysGdiLiveHandleCount();
    Recorder rec;
    SysHwnd w = MakeWindow(&rec, SYS_WS_POPUP, {0, 0, 8, 8});
    SysDc* dc = SysGetDC(w);
    ASSERT_NE(dc, nullptr);
    SysPaintStruct ps;
    EXPECT_ASSERT(SysBeginPaint(w, &ps), "!w->dc");
    EXPECT_ASSERT(SysReleaseDC(w, reinterpret_cast<SysDc*>(&ps)), "dc && w->dc == dc");
    EXPECT_EQ(SysReleaseDC(w, dc), 1);
    SysUserSurface surface;
    EXPECT_TRUE(SysUserGetSurface(w, &surface));
    SysDestroyWindow(w);
    EXPECT_EQ(SysGdiLiveHandleCount(), before);
}

// What the recording back end was told. The hooks fill it under the lock, and the test reads it
// without the lock after another back end is installed.
struct BackendLog {
    std::mutex lock;
    std::vector<std::pair<SysHwnd, uint32_t>> changes;
    std::vector<SysHwnd> painted;
    int cursor = 0;
};
// The hooks are plain functions without an argument for state, so they find the log here. They do
// not check for null: it must be set before the recording back end is chosen and cleared only
// after that is replaced.
BackendLog* s_backendLog = nullptr;

void LogChanged(SysHwnd window, uint32_t changes) {
    std::lock_guard<std::mutex> hold(s_backendLog->lock);
    s_backendLog->changes.push_back({window, changes});
}
void LogPainted(SysHwnd window) {
    std::lock_guard<std::mutex> hold(s_backendLog->lock);
    s_backendLog->painted.push_back(window);
}
void LogCursor() {
    std::lock_guard<std::mutex> hold(s_backendLog->lock);
    ++s_backendLog->cursor;
}

// Installs a back end that writes down its calls, runs a window through its life, and then checks
// that the child caused no report.
TEST_F(WindowTest, TheBackEndLearnsWhatATopLevelWindowDoes) {
    EXPECT_TRUE(SysUserUseBackend("null"));
    EXPECT_FALSE(SysUserUseBackend("no such display"));
    EXPECT_STREQ(SysUserGetBackend().name, "null");
    // Registered by address, so it is static and stays valid after the test returns.
    static const SysUserBackend recording = {"recording", LogChanged, LogPainted, LogCursor, nullptr, nullptr,
                                             nullptr,     nullptr,    nullptr,    nullptr,   nullptr, nullptr};
    SysUserRegisterBackend(&recording);
    BackendLog log;
    s_backendLog = &log;
    ASSERT_TRUE(SysUserUseBackend("recording"));

    Recorder rec;
    SysHwnd w = MakeWindow(&rec);
    SysHwnd child = MakeWindow(&rec, SYS_WS_CHILD | SYS_WS_VISIBLE, {0, 0, 5, 5}, w);
    SysSetWindowText(w, u"title");
    SysSetWindowText(child, u"not a top-level window");
    SysMoveWindow(w, 1, 2, 300, 200, true);
    SysShowWindow(w, SYS_SW_HIDE);
    Pump();
    SysDc* dc = SysGetDC(w);
    SysReleaseDC(w, dc);
    SysShowCursor(false);
    SysShowCursor(true);
    SysDestroyWindow(w);
    // The recording back end leaves its remaining entries null, so the message box gets no answer
    // from it, and SYS_IDYES is the result for SYS_MB_YESNO.
    EXPECT_EQ(SysMessageBox(nullptr, u"no answer from this back end", u"", SYS_MB_YESNO), SYS_IDYES);

    // Passing null brings the "null" back end back, so later tests do not reach a log that has
    // gone out of scope.
    SysUserInstallBackend(nullptr);
    EXPECT_STREQ(SysUserGetBackend().name, "null");
    s_backendLog = nullptr;
    // The reports are merged bit by bit, since their number is not fixed. Only the first and the
    // last have a set place.
    uint32_t all = 0;
    for (const auto& [window, changes] : log.changes) {
        EXPECT_EQ(window, w) << "children are the window's own business";
        all |= changes;
    }
    EXPECT_EQ(all, SYS_USER_CHANGE_CREATED | SYS_USER_CHANGE_SHOWN | SYS_USER_CHANGE_PLACED | SYS_USER_CHANGE_TEXT |
                       SYS_USER_CHANGE_DESTROYED);
    EXPECT_EQ(log.changes.front().second, SYS_USER_CHANGE_CREATED);
    EXPECT_EQ(log.changes.back().second, SYS_USER_CHANGE_DESTROYED);
    EXPECT_EQ(log.painted, std::vector<SysHwnd>{w});
    EXPECT_EQ(log.cursor, 2);
}

// Steps through the states of the clipboard: not open, open and empty, filled, and closed. Reading
// or emptying needs it open, while asking whether text is available does not.
TEST_F(WindowTest, ClipboardHoldsTextForTheThreadThatOpenedIt) {
    EXPECT_FALSE(SysEmptyClipboard());
    EXPECT_EQ(SysGetLastError(), SYS_ERROR_CLIPBOARD_NOT_OPEN);
    ASSERT_TRUE(SysOpenClipboard(nullptr));
    EXPECT_EQ(SysGetClipboardText(), nullptr);
    ASSERT_TRUE(SysEmptyClipboard());
    // The count limits what is taken, so "copy me" with 4 is stored as "copy".
    ASSERT_TRUE(SysSetClipboardText(u"copy me", 4));
    bool openedThere = true;
    std::thread other([&] { openedThere = SysOpenClipboard(nullptr); });
    other.join();
    EXPECT_FALSE(openedThere);
    EXPECT_EQ(std::u16string(SysGetClipboardText()), u"copy");
    ASSERT_TRUE(SysCloseClipboard());
    EXPECT_TRUE(SysIsClipboardTextAvailable());
    EXPECT_EQ(SysGetClipboardText(), nullptr) << "closed";
}

}  // namespace
