// A Chinese input method's private data is memory the input method wrote:
// whatever its block and the structures it points to hold, the reading read
// from it is bounded and nothing outside that memory is read (the sanitizers
// see to the second).
//
// Input: the input method (byte 0 picks a known product and version), the
// number of pieces of memory (byte 1, up to 4; piece 0 is the block), then
// for each piece its size (2 bytes, little-endian; its bytes follow and are
// zero where the input ends) and its pointers (a count, then for each the
// offset (2 bytes), the target piece and an offset into it).
#include "base/os/ime/imechs.h"
#include "base/os/ime/imelayer.h"
#include "base/rtl/mem/mem.h"
#include "sys/ime/ime_testing.h"
#include "sys/user/user.h"
#include "testing/fuzz_input.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Product {
    SysHkl layout;
    const char* file;
    uint16_t major, minor, revision;
};
const Product kProducts[] = {
    {0xE0010804, "CINTLGNT.IME", 4, 1, 1}, {0xE0020804, "PINTLGNT.IME", 4, 1, 2},
    {0xE0030804, "MSSCIPYA.IME", 4, 2, 0}, {0xE0090404, "TINTLGNT.IME", 4, 3, 0},
    {0xE0080404, "MSTCIPHA.IME", 5, 0, 0}, {0xE0070404, "IMSC40W.IME", 5, 1, 0},
    {0xE0040804, "PINTLGNT.IME", 6, 0, 0}, {0xE0050804, "PINTLGNT.IME", 5, 3, 0},
};

SysHwnd s_window;
SysFakeInputMethod* s_ime;

void Setup() {
    if (!s_ime) {
        s_ime = [] {
        auto* ime = new SysFakeInputMethod;
        for (const Product& p : kProducts) {
            SysFakeLayout l;
            l.layout = p.layout;
            l.fileName = p.file;
            l.version[0] = p.major;
            l.version[1] = p.minor;
            l.version[3] = p.revision;
            ime->InstallLayout(l);
        }
        return ime;
        }();
    }
    if (s_window)
        return;
    SysWndClass c = {0, &SysDefWindowProc, 0, 0, nullptr, "FuzzImeWindow"};
    SysRegisterClass(&c);
    s_window = SysCreateWindowEx(0, "FuzzImeWindow", u"", SYS_WS_POPUP | SYS_WS_VISIBLE, 0, 0, 64, 64, nullptr, 0,
                                 nullptr);
    ImeInit();
    ImeAttachWindow(s_window);
    SysSetFocus(s_window);
    ImeEnable(s_window);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    FuzzReader in{data, size};
    const Product& product = kProducts[in.Byte() % (sizeof(kProducts) / sizeof(kProducts[0]))];
    SysImeActivateKeyboardLayout(product.layout, 0);
    const uint32_t count = 1 + in.Byte() % 4;
    std::vector<std::vector<uint8_t>> bytes(count);
    std::vector<std::vector<SysFakePointer>> pointers(count);
    for (uint32_t i = 0; i < count; ++i) {
        bytes[i].resize(in.Word16() % 512);
        for (uint8_t& b : bytes[i])
            b = uint8_t(in.Byte());
        const uint32_t n = in.Byte() % 4;
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t offset = in.Word16() % 512;
            const uint32_t piece = in.Byte() % count;
            const uint32_t targetOffset = in.Byte();
            pointers[i].push_back({offset, piece, targetOffset});
        }
    }
    std::vector<SysFakePrivatePiece> pieces(count);
    for (uint32_t i = 0; i < count; ++i)
        pieces[i] = {bytes[i].data(), uint32_t(bytes[i].size()), pointers[i].data(), uint32_t(pointers[i].size())};
    // The fake refuses pointers that do not fit their piece; the reader must
    // cope with everything else.
    s_ime->SetPrivateData(pieces.data(), count);
    ImeMsgRecord record = {s_window, 0, 0, 0, 0};
    ImeReadPrivateReading(&record);
    if (auto* block = reinterpret_cast<uint32_t*>(record.data)) {
        if (block[1] > 255 || block[3] != 4 * block[1])
            __builtin_trap();
        MemFree(block);
    }
    return 0;
}
