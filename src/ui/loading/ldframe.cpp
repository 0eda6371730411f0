// The loading screen's frame: creation, content, layout, progress, leaving
// and destruction.
#include "ui/loading/ldframe.h"

#include "base/os/exe/exeaddr.h"
#include "base/rtl/context/clienttime.h"
#include "base/rtl/shared/handle.h"
#include "core/error/error.h"
#include "download/download.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/const/mission.h"
#include "game/mission/missionconn.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlprogress.h"
#include "ui/loading/ld_internal.h"
#include "ui/uiart.h"

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace {

// Runs one frame through its messages, with LdFrameProc as the entry point and the single s_ld
// record as the memory between calls. Creation caps the frame rate, restarts the download work and
// builds the children; size messages place the bar, its texts and the header. Ticks copy the
// tracker's figures into the children until a leave message sets a flag that stops them and starts
// a fade. Destruction undoes the global changes, so each creation must be paired with a
// destruction before the next one.
constexpr uint32_t FLAG_CONTENT_BUILT = 0x1;
constexpr uint32_t FLAG_LEAVING = 0x2;

// Device modes whose frame cap the screen sets: full screen and windowed.
constexpr uint32_t MODE_FULL_SCREEN = 0;
constexpr uint32_t MODE_WINDOWED = 2;

constexpr uint32_t SERVER_IP_ARGB = 0xFF7F7F7F;
constexpr uint32_t SERVER_IP_TEXT_STYLE = 2;
// Counts characters without the terminator; the buffer in ShowServerAddress adds one for it.
constexpr uint32_t SERVER_IP_CHARS = 32;
constexpr uint32_t MISSION_ARGB = 0xFFFFFFFF;
constexpr uint32_t MISSION_TEXT_STYLE = 8;
constexpr uint32_t STATUS_TEXT_FLAGS = 8;

constexpr uint32_t STYLES_MISSION = 0x24000;
constexpr uint32_t STYLES_PROGRESS = 0x2100;
constexpr uint32_t STYLES_PHASE = 0x80100;
constexpr uint32_t STYLES_FILES = 0x8100;
constexpr uint32_t STYLES_HEADER = 0x100;
constexpr uint32_t STYLES_BACKGROUND = 0x2080;
constexpr uint32_t STYLES_BAND = 0x80;

// The progress bar: the game's action bar in its second look, driven by
// percentage.
constexpr uint32_t PROGRESS_SKIN_ACTION = 1;
constexpr uint32_t PROGRESS_MSG_PERCENT = 75;

// The header band: one layer of its art.
constexpr uint32_t HEADER_TEXTURE_FLAGS = 0x30;
constexpr uint32_t HEADER_TEX_OP = 7;
constexpr uint32_t HEADER_LAYER_FLAGS = 0x112;
constexpr float HEADER_ART_X = 8;
constexpr float HEADER_ART_Y = 32;
constexpr float HEADER_HEIGHT = 0.13020833f;   // 100 of 768
constexpr float BAR_WIDTH = 0.8f;
constexpr float BAR_TOP = 0.020833334f;        // 1 of 48
constexpr float TEXT_GAP = 4;

// Where the children go when the form files have no "Loading" form: the
// map's name across the top, the server's address at the bottom right
// (design coordinates, y down from the top).
const FrameFormControl s_defaultForm[] = {
    {LD_CHILD_MISSION, 0, 116, 1024, 48, FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP, 0, 0},
    {LD_CHILD_SERVER_IP, 784, 740, 224, 20, FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_BOTTOM, 0, 0},
};

struct LdState {
    uint32_t count = 0;
    FrameId frame = 0;
    uint32_t mapId = 0;
    // The cap read from the windowed mode in OnCreate; OnDestroy writes this one value to both
    // modes.
    uint32_t savedFrameCap = 0;
    uint32_t flags = 0;
    // Key of the figures now on display. It starts at 0, so a tracker that reports key 0 leaves
    // the starting texts alone.
    uint32_t lastKey = 0;
    uint32_t lastUpdateMs = 0;
};

LdState s_ld;

// The create parameter lives on this function's stack, so its address is good only during the
// FrameCreate call. The coded text may be null, as it is for the server's address, which gets its
// text later.
FrameId MakeText(FrameId parent, uint32_t styles, int32_t code, const char16_t* coded, const char16_t* name) {
    CtlTextCreateParam param{coded};
    return FrameCreate(parent, styles, code, CtlTextProc, reinterpret_cast<uintptr_t>(&param), name);
}

// Reads the map from s_ld, so OnCreate must store mapId first. An existing picture is destroyed
// before the new one is made, so the child code stays unique.
void BuildBackground(FrameId frame, bool reuse) {
    if (FrameId old = FrameGetChild(frame, LD_CHILD_BACKGROUND))
        FrameDestroy(old);
    const FrameId child = FrameCreate(frame, STYLES_BACKGROUND, LD_CHILD_BACKGROUND, CtlImgProc, 0, nullptr);
    // The lowest priority among the children keeps the picture behind them; the texts and the bar
    // take 1, the server's address 2.
    FrameSetPriority(child, -1);
    FrameSetAlwaysInput(child, 0);
    CtlImgImage image{};
    LdBackgroundMake(s_ld.mapId, reuse, &image);
    CtlImgSetImage(child, &image);
    // LdBackgroundMake hands the material over to its caller, so it is closed here, after the
    // control has received the image.
    HandleCloseSafe(image.material);
}

void BuildHeader(FrameId frame) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(LD_ART_HEADER), HEADER_TEXTURE_FLAGS);
    const uint32_t texOp = HEADER_TEX_OP, layerFlags = HEADER_LAYER_FLAGS;
    CtlImgImage image{};
    image.material = GrMaterialCreateLayered(1, &texture, &texOp, &layerFlags, nullptr, nullptr,
                                             GR_MATERIAL_OVERLAY_FLAGS, GR_SORT_DEFAULT);
    image.texExtent = {1, 1};
    image.texOrigin = {0, 0};
    image.width = HEADER_ART_X;
    image.height = HEADER_ART_Y;
    const FrameId child = FrameCreate(frame, STYLES_HEADER, LD_CHILD_HEADER, CtlImgProc,
                                      reinterpret_cast<uintptr_t>(&image), nullptr);
    CtlImgSetImage(child, &image);
    // Both handles stay open until the material is built and the control has been given the image;
    // closing them earlier would pass dead handles on.
    HandleCloseSafe(texture);
    HandleCloseSafe(image.material);
}

void BuildContent(FrameId frame) {
    const ConstMissionClientData* row = ConstMissionGetClientData(s_ld.mapId);
    // A map without a row, or with a row that has no name, gets the empty text, so the control
    // still receives a valid coded string.
    const char16_t* name = row && row->name != TEXT_STRING_NONE ? TextEncodeId(row->name) : TextEncodeId(LD_TEXT_EMPTY);
    const FrameId mission = MakeText(frame, STYLES_MISSION, LD_CHILD_MISSION, name, u"Mission");
    FrameSetTextStyle(mission, MISSION_TEXT_STYLE);
    CtlTextSetColor(mission, MISSION_ARGB);
    FrameSetPriority(mission, 1);

    const FrameId bar = FrameCreate(frame, STYLES_PROGRESS, LD_CHILD_PROGRESS, UiCtlProgressActionProc, 0, nullptr);
    FrameSetPriority(bar, 1);
    // The skin number itself travels in the pointer argument; it is not an address to read from.
    FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, reinterpret_cast<void*>(uintptr_t(PROGRESS_SKIN_ACTION)),
                 nullptr);

    // Both lines begin with the connecting text and keep it until a tick gets past the checks in
    // OnTick.
    for (auto [code, styles] : {std::pair{LD_CHILD_PHASE, STYLES_PHASE}, std::pair{LD_CHILD_FILES, STYLES_FILES}}) {
        const FrameId text = MakeText(frame, styles, code, TextEncodeId(LD_TEXT_CONNECTING), nullptr);
        FrameSetPriority(text, 1);
        CtlTextSetTextFlags(text, STATUS_TEXT_FLAGS);
    }

    FrameCreate(frame, STYLES_BAND, LD_CHILD_BAND, LdFrameBandProc, 0, nullptr);
    BuildHeader(frame);
    // Registered once both children listed in s_defaultForm exist: the server's address from
    // OnCreate and the map's name from above.
    FrameRegisterForm(frame, u"Loading", 1024, 768, uint32_t(std::size(s_defaultForm)), s_defaultForm);
}

void OnCreate(FrameId frame, const LdFrameCreateParam* param) {
    // Checked before any shared state changes, so a second screen is stopped before it can
    // overwrite the first one's saved cap and frame.
    ASSERT_MSG(!s_ld.count, "!count++");
    ++s_ld.count;
    ASSERT_MSG(param, "param");
    FrameSetMouseFlags(frame, 0, ~0u);

    // Must be read before the two writes below, or the screen's own cap would be saved and later
    // restored.
    s_ld.savedFrameCap = GrDeviceGetModeMetric(nullptr, MODE_WINDOWED, GR_METRIC_FRAME_CAP);
    GrDeviceSetModeMetric(nullptr, MODE_FULL_SCREEN, GR_METRIC_FRAME_CAP, LD_FRAME_CAP);
    GrDeviceSetModeMetric(nullptr, MODE_WINDOWED, GR_METRIC_FRAME_CAP, LD_FRAME_CAP);

    const FrameId serverIp = MakeText(frame, 0, LD_CHILD_SERVER_IP, nullptr, u"ServerIp");
    FrameSetPriority(serverIp, 2);
    CtlTextSetColor(serverIp, SERVER_IP_ARGB);
    FrameSetTextStyle(serverIp, SERVER_IP_TEXT_STYLE);
    FrameShow(serverIp, 0);

    s_ld.frame = frame;
    s_ld.flags = FLAG_CONTENT_BUILT;
    // Stored ahead of BuildBackground and BuildContent, which both take the map from s_ld.
    s_ld.mapId = param->mission;
    BuildBackground(frame, param->seamless != 0);
    FrameSubscribeMsg(frame, FRAME_MSG_TICK);

    // The cancel comes first so that it cannot drop the manifest request made next; content for
    // the map has to be requested after the screen is created.
    DownloadCancelAll();
    DownloadRequestManifest1();
    s_ld.lastKey = 0;
    // The first tick may show its figures at once.
    s_ld.lastUpdateMs = TimeGetMs() - LD_TEXT_INTERVAL_MS;
    DownloadTrackStart(param->fromServer != 0, true);

    BuildContent(frame);
}

void OnLayout(FrameId frame, const FrameMsgSize* size) {
    const float W = size->width, H = size->height;
    // The screen's places are measured down from the top; the frame system's
    // y runs up from the bottom.
    auto place = [H](FrameId child, float x, float yDown, FrameSize s) {
        FrameSetRect(child, {x, H - yDown - s.height}, s);
    };
    const FrameId bar = FrameGetChild(frame, LD_CHILD_PROGRESS);
    const FrameId phase = FrameGetChild(frame, LD_CHILD_PHASE);
    const FrameId files = FrameGetChild(frame, LD_CHILD_FILES);
    const FrameId header = FrameGetChild(frame, LD_CHILD_HEADER);
    // A size message that arrives before BuildContent has made all four children places nothing.
    if (!bar || !phase || !files || !header)
        return;
    FrameSize barSize{};
    FrameMeasure(&barSize, bar, {BAR_WIDTH * W, 0});
    // Centred by the measured width, which need not equal the width offered. At H = 768 the bar's
    // top lies 16 below the screen's top.
    const float x = (W - barSize.width) / 2;
    const float y = H * BAR_TOP;
    place(bar, x, y, barSize);

    FrameSize phaseSize{};
    FrameMeasure(&phaseSize, phase, {W, H});
    place(phase, x, y + barSize.height + TEXT_GAP, phaseSize);

    FrameSize filesSize{};
    FrameMeasure(&filesSize, files, {W, H});
    const float filesX = x + barSize.width - filesSize.width;
    // The count is hidden only on a real overlap. With x = 100, a bar 800 wide and a count 100
    // wide, filesX is 800: a phase text 700 wide just fits, one of 701 hides the count.
    if (phaseSize.width + x > filesX) {
        FrameShow(files, 0);
    } else {
        FrameShow(files, 1);
        place(files, filesX, y + barSize.height + TEXT_GAP, filesSize);
    }

    place(header, 0, 0, {W, HEADER_HEIGHT * H});
}

// Being shown doubles as the mark that the work is done: once the address is visible, later ticks
// return at once and do not follow changes to it.
void ShowServerAddress(FrameId frame) {
    const FrameId serverIp = FrameGetChild(frame, LD_CHILD_SERVER_IP);
    if (!serverIp || FrameIsShown(serverIp))
        return;
    uint32_t words[MISSION_ADDRESS_WORDS];
    MissionCliGetGameAddress(words);
    SockAddr address{};
    static_assert(sizeof(words) == sizeof(address));
    std::memcpy(&address, words, sizeof(address));
    // The first byte belongs to the address family, so zero means that no address has been filled
    // in yet and the next tick tries again.
    if (!reinterpret_cast<const uint8_t*>(&address)[0])
        return;
    char16_t text[SERVER_IP_CHARS + 1] = {};
    AddrToString(&address, text, SERVER_IP_CHARS + 1, ADDR_FORMAT_ADDRESS);
    CtlTextSetCodedText(serverIp, TextEncode(LD_TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, text, 0));
    FrameShow(serverIp, 1);
}

// The address is handled before the interval and key checks, so it can appear even while the
// download's figures stand still.
void OnTick(FrameId frame) {
    if (s_ld.flags & FLAG_LEAVING)
        return;
    ShowServerAddress(frame);
    uint32_t key = 0, percent = 0, phase = 0, bytes = 0, rate = 0;
    // Minus one stands for no count, which LdFilesText turns into the empty text.
    int32_t filesLeft = -1;
    DownloadGetProgress(&key, &percent, &phase, &bytes, &rate, &filesLeft);
    const uint32_t now = TimeGetMs();
    // Unsigned subtraction survives the clock's wrap: from 0xFFFFFFF0 to 0x54 gives 100 ms. A new
    // key that comes too early is not stored, so a later tick still picks it up.
    if (now - s_ld.lastUpdateMs < LD_TEXT_INTERVAL_MS || key == s_ld.lastKey)
        return;
    s_ld.lastKey = key;
    s_ld.lastUpdateMs = now;
    if (FrameId bar = FrameGetChild(frame, LD_CHILD_PROGRESS))
        FrameSendMsg(bar, PROGRESS_MSG_PERCENT, reinterpret_cast<void*>(uintptr_t(percent)), nullptr);
    if (FrameId text = FrameGetChild(frame, LD_CHILD_PHASE))
        CtlTextSetCodedText(text, LdPhaseText(phase, bytes, rate));
    if (FrameId text = FrameGetChild(frame, LD_CHILD_FILES))
        CtlTextSetCodedText(text, LdFilesText(filesLeft));
}

void OnLeave(FrameId frame) {
    // Set before the fade starts, so the texts stay frozen while the frame is still alive and
    // receiving ticks.
    s_ld.flags |= FLAG_LEAVING;
    if (s_ld.flags & FLAG_CONTENT_BUILT)
        FrameFadeOpacity(frame, 1.0f, 0.0f, LD_FRAME_FADE_SECONDS, FRAME_FADE_DESTROY);
}

// Also reached when the fade ends, through its destroy flag. Clearing the flags here drops the
// leaving mark, so the next screen's ticks work again.
void OnDestroy(FrameId frame) {
    ASSERT_MSG(s_ld.count == 1, "!--count");
    --s_ld.count;
    GrDeviceSetModeMetric(nullptr, MODE_FULL_SCREEN, GR_METRIC_FRAME_CAP, s_ld.savedFrameCap);
    GrDeviceSetModeMetric(nullptr, MODE_WINDOWED, GR_METRIC_FRAME_CAP, s_ld.savedFrameCap);
    DownloadTrackStop();
    FrameUnsubscribeMsg(frame, FRAME_MSG_TICK);
    s_ld.frame = 0;
    s_ld.flags = 0;
}

}  // namespace

int32_t LdFrameProc(const FrameMsgHdr* hdr, void* msg, void* /*out*/) {
    const FrameId frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // For creation, msg points at a slot that holds the parameter's address, hence the extra
        // dereference.
        OnCreate(frame, reinterpret_cast<const LdFrameCreateParam*>(*static_cast<const uintptr_t*>(msg)));
        break;
    case FRAME_MSG_DESTROY:
        OnDestroy(frame);
        break;
    case FRAME_MSG_SIZE:
        OnLayout(frame, static_cast<const FrameMsgSize*>(msg));
        break;
    case FRAME_MSG_TICK:
        OnTick(frame);
        break;
    case LD_FRAME_MSG_LEAVE:
        OnLeave(frame);
        break;
    default:
        break;
    }
    return 0;
}

// Still returns the frame during the fade; it becomes 0 only in OnDestroy.
FrameId LdFrameGet() { return s_ld.frame; }

// The bottom band: the standard band art, transparent to the mouse.
int32_t LdFrameBandProc(const FrameMsgHdr* hdr, void* msg, void* out) { return UiArtBandProc(hdr, msg, out); }
