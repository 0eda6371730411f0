// The part of GDI+ the image library writes JPEG files through: start-up
// and shut-down, the list of image encoders, a bitmap over the caller's
// 32-bit pixels, and saving it to a COM-style output stream. Loaded by name
// ("gdiplus.dll") through sys/dl. The one encoder is our own baseline JPEG
// (4:2:0 chroma, quality from the encoder parameters).
#pragma once

#include <cstdint>

using SysGpStatus = int32_t;
constexpr SysGpStatus SYS_GP_OK = 0;
constexpr SysGpStatus SYS_GP_GENERIC_ERROR = 1;
constexpr SysGpStatus SYS_GP_INVALID_PARAMETER = 2;
constexpr SysGpStatus SYS_GP_OUT_OF_MEMORY = 3;
constexpr SysGpStatus SYS_GP_WIN32_ERROR = 7;
constexpr SysGpStatus SYS_GP_UNKNOWN_IMAGE_FORMAT = 13;
constexpr SysGpStatus SYS_GP_UNSUPPORTED_GDIPLUS_VERSION = 17;
constexpr SysGpStatus SYS_GP_NOT_INITIALIZED = 18;

using SysGpHResult = int32_t;
constexpr SysGpHResult SYS_GP_S_OK = 0;
constexpr SysGpHResult SYS_GP_E_NOTIMPL = SysGpHResult(0x80004001);

struct SysGpGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

bool SysGpGuidEqual(const SysGpGuid& a, const SysGpGuid& b);

// {1D5BE4B5-FA4A-452D-9CDD-5DB35105E7EB}: one 32-bit value from 0 to 100.
constexpr SysGpGuid SYS_GP_ENCODER_QUALITY = {0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};
constexpr uint32_t SYS_GP_ENCODER_VALUE_TYPE_LONG = 4;
// 32 bits per pixel, blue, green, red and an unused byte in memory order.
constexpr int32_t SYS_GP_PIXEL_FORMAT_32BPP_RGB = 0x22009;
constexpr uint32_t SYS_GP_VERSION = 1;

struct SysGdiplusStartupInput {
    uint32_t gdiplusVersion;   // SYS_GP_VERSION
    void (*debugEventCallback)(int32_t level, char* message);
    int32_t suppressBackgroundThread;
    int32_t suppressExternalCodecs;
};

// The texts point into the buffer GdipGetImageEncoders fills.
struct SysGpImageCodecInfo {
    SysGpGuid clsid;
    SysGpGuid formatId;
    const char16_t* codecName;
    const char16_t* dllName;
    const char16_t* formatDescription;
    const char16_t* filenameExtension;
    const char16_t* mimeType;
    uint32_t flags;
    uint32_t version;
    uint32_t sigCount;
    uint32_t sigSize;
    const uint8_t* sigPattern;
    const uint8_t* sigMask;
};

struct SysGpEncoderParameter {
    SysGpGuid guid;
    uint32_t numberOfValues;
    uint32_t type;
    void* value;
};

struct SysGpEncoderParameters {
    uint32_t count;
    SysGpEncoderParameter parameter[1];
};

// The system's stream interface, its fourteen methods in their standard
// order. Seek, Stat and the rest are declared for the layout; the encoder
// only writes.
class SysGpStream {
public:
    virtual SysGpHResult QueryInterface(const SysGpGuid& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual SysGpHResult Read(void* data, uint32_t bytes, uint32_t* read) = 0;
    virtual SysGpHResult Write(const void* data, uint32_t bytes, uint32_t* written) = 0;
    virtual SysGpHResult Seek(int64_t move, uint32_t origin, uint64_t* position) = 0;
    virtual SysGpHResult SetSize(uint64_t size) = 0;
    virtual SysGpHResult CopyTo(SysGpStream* to, uint64_t bytes, uint64_t* read, uint64_t* written) = 0;
    virtual SysGpHResult Commit(uint32_t flags) = 0;
    virtual SysGpHResult Revert() = 0;
    virtual SysGpHResult LockRegion(uint64_t offset, uint64_t bytes, uint32_t type) = 0;
    virtual SysGpHResult UnlockRegion(uint64_t offset, uint64_t bytes, uint32_t type) = 0;
    virtual SysGpHResult Stat(void* stat, uint32_t flags) = 0;
    virtual SysGpHResult Clone(SysGpStream** out) = 0;

protected:
    ~SysGpStream() = default;
};

// A stream the caller only writes into, as the encoder's output is: Write
// is the deriving class's, every other call answers "not implemented", and
// the stream's lifetime is its owner's (no reference counting).
class SysGpWriteOnlyStream : public SysGpStream {
public:
    SysGpHResult QueryInterface(const SysGpGuid&, void**) override { return SYS_GP_E_NOTIMPL; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    SysGpHResult Read(void*, uint32_t, uint32_t*) override { return SYS_GP_E_NOTIMPL; }
    SysGpHResult Seek(int64_t, uint32_t, uint64_t*) override { return SYS_GP_E_NOTIMPL; }
    SysGpHResult SetSize(uint64_t) override { return SYS_GP_E_NOTIMPL; }
    SysGpHResult CopyTo(SysGpStream*, uint64_t, uint64_t*, uint64_t*) override { return SYS_GP_E_NOTIMPL; }
    SysGpHResult Commit(uint32_t) override { return SYS_GP_E_NOTIMPL; }
    SysGpHResult Revert() override { return SYS_GP_E_NOTIMPL; }
    SysGpHResult LockRegion(uint64_t, uint64_t, uint32_t) override { return SYS_GP_E_NOTIMPL; }
    SysGpHResult UnlockRegion(uint64_t, uint64_t, uint32_t) override { return SYS_GP_E_NOTIMPL; }
    SysGpHResult Stat(void*, uint32_t) override { return SYS_GP_E_NOTIMPL; }
    SysGpHResult Clone(SysGpStream**) override { return SYS_GP_E_NOTIMPL; }

protected:
    ~SysGpWriteOnlyStream() = default;
};

struct SysGpImage;

// Every successful start-up is paired with one shut-down by its token.
SysGpStatus SysGdiplusStartup(uintptr_t* token, const SysGdiplusStartupInput* input, void* output);
void SysGdiplusShutdown(uintptr_t token);
SysGpStatus SysGdipGetImageEncodersSize(uint32_t* count, uint32_t* size);
// count and size must be what SysGdipGetImageEncodersSize answered.
SysGpStatus SysGdipGetImageEncoders(uint32_t count, uint32_t size, SysGpImageCodecInfo* encoders);
// SYS_GP_PIXEL_FORMAT_32BPP_RGB only. The bitmap uses scan0's rows in
// place (a negative stride runs bottom-up) until it is disposed of; a null
// scan0 gives a bitmap of its own, black.
SysGpStatus SysGdipCreateBitmapFromScan0(int32_t width, int32_t height, int32_t stride, int32_t format,
                                         uint8_t* scan0, SysGpImage** bitmap);
// Writes the whole file through stream->Write; parameters may be null.
SysGpStatus SysGdipSaveImageToStream(SysGpImage* image, SysGpStream* stream, const SysGpGuid* clsid,
                                     const SysGpEncoderParameters* parameters);
SysGpStatus SysGdipDisposeImage(SysGpImage* image);

using SysGdiplusStartupProc = SysGpStatus (*)(uintptr_t*, const SysGdiplusStartupInput*, void*);
using SysGdiplusShutdownProc = void (*)(uintptr_t);
using SysGdipGetImageEncodersSizeProc = SysGpStatus (*)(uint32_t*, uint32_t*);
using SysGdipGetImageEncodersProc = SysGpStatus (*)(uint32_t, uint32_t, SysGpImageCodecInfo*);
using SysGdipCreateBitmapFromScan0Proc = SysGpStatus (*)(int32_t, int32_t, int32_t, int32_t, uint8_t*,
                                                         SysGpImage**);
using SysGdipSaveImageToStreamProc = SysGpStatus (*)(SysGpImage*, SysGpStream*, const SysGpGuid*,
                                                     const SysGpEncoderParameters*);
using SysGdipDisposeImageProc = SysGpStatus (*)(SysGpImage*);

// Adds "gdiplus.dll" to the libraries sys/dl answers for. Called once by the
// start-up sequence.
void SysGdiplusRegisterLibrary();
