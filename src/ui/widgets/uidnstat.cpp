// The connection-status widget.
#include "ui/widgets/uiwidgets.h"

#include "base/os/exe/exeaddr.h"
#include "base/rtl/context/clienttime.h"
#include "base/os/oslocale.h"
#include "base/rtl/shared/handle.h"
#include "download/download.h"
#include "engine/controls/ctlimg.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionconn.h"
#include "net/cli/gcgame.h"
#include "ui/controls/uiclassart.h"
#include "ui/controls/uictlinstance.h"
#include "ui/uitip.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr uint32_t MOUSE_SET = 0x10, MOUSE_CLEAR = 0x28;
constexpr uint32_t ICON_STYLES = 0x100;
constexpr uint32_t ICON_TEXTURE_FLAGS = 0x10;
constexpr uint32_t ICON_TEX_OP = 7, ICON_STAGE_FLAGS = 0x180, ICON_MATERIAL_FLAGS = 0x3E0;
constexpr float ICON_SIZE = 16;
constexpr uint32_t TIMER_REFRESH = 0;
constexpr float REFRESH_SECONDS = 1.0f;
constexpr float ICON_LINGER_SECONDS = 3.0f;
constexpr uint32_t ICON_LAYER = 0;

constexpr uint32_t PING_FAIR_MS = 250, PING_POOR_MS = 750;
constexpr uint32_t TEXT_LINE_BREAK = 2;
constexpr uint32_t TEXT_FRAME_RATE = 47357;
constexpr uint32_t TEXT_PING = 47339;
constexpr uint32_t TEXT_SERVER = 47338;
constexpr uint32_t TEXT_KIB = 47336;
constexpr uint32_t TEXT_MB = 47337;
// MB is 1000 times KIB, so the KiB figure ends at 999 and the next step reads 1.0 MB.
constexpr uint32_t KIB = 1024, MB = 1024000, TENTH_MB = 102400;
constexpr uint32_t TIP_ANCHOR = 3, TIP_ALIGN = 12;
constexpr uint32_t ADDRESS_CHARS = 64;

UiClassArt s_pingIcons{"s_pingIcons", 17, 7, 26, {16, 16}, {64, 16}, UI_ART_PING_ICONS, 3};

// Shared by all widgets of this class. While tracking is true, a trackStart still waits for its
// trackStop, which comes from a widget's tick or from UiDnStatSetEnabled.
struct DnStatModule {
    bool uiEnabled = false;
    bool tracking = false;
};
DnStatModule s_module;

// A null entry means that the real function is used, so the empty table selects all the real ones.
UiWidgetServices s_services{};

void RealGetPing(uint32_t* current, uint32_t* average) { GcGetPing(current, average); }
bool RealDownloadsActive() { return DownloadIsBusy(); }
uint32_t RealDownloadTotal() {
    uint32_t bytes = 0;
    DownloadGetBytes(&bytes);
    return bytes;
}
void RealTrackStart() { DownloadTrackStart(false, false); }
void RealTrackStop() { DownloadTrackStop(); }
// Leaves the text empty when the first address byte is 0, and the tooltip then has no server line.
// The buffer needs room for at least one character.
void RealGameAddress(char16_t* text, uint32_t chars) {
    uint32_t words[MISSION_ADDRESS_WORDS] = {};
    MissionCliGetGameAddress(words);
    text[0] = 0;
    SockAddr addr{};
    // Copying the bytes avoids reading the words through a pointer of another type. The word array
    // must be at least as large as a SockAddr.
    std::memcpy(&addr, words, sizeof addr);
    if (reinterpret_cast<const uint8_t*>(words)[0])
        AddrToString(&addr, text, chars, ADDR_FORMAT_ADDRESS_PORT);
}

}  // namespace

// Shared with the clock (uiclock.cpp).
const UiWidgetServices& UiWidgetGetServices() {
    static UiWidgetServices merged;
    // Merged anew on each call, so a table set by UiWidgetSetServices counts from the next call
    // on. Callers share this one object, and a reference they hold changes with it.
    merged = UiWidgetServices{
        s_services.getPing ? s_services.getPing : RealGetPing,
        s_services.downloadsActive ? s_services.downloadsActive : RealDownloadsActive,
        s_services.downloadTotal ? s_services.downloadTotal : RealDownloadTotal,
        s_services.trackStart ? s_services.trackStart : RealTrackStart,
        s_services.trackStop ? s_services.trackStop : RealTrackStop,
        s_services.gameAddress ? s_services.gameAddress : RealGameAddress,
        s_services.localTime ? s_services.localTime : TimeGetFileTime,
        s_services.serverTime ? s_services.serverTime : MissionCliGetServerTime,
        s_services.timeFormat ? s_services.timeFormat : OsGetTimeFormatFlags,
    };
    return merged;
}

namespace {

// Works at two paces. Each tick counts frames and watches the downloads, while the one-second
// timer works out the frame rate and reads the ping. Both end in RebuildTooltip, the one place
// that changes m_level.
class CUiDnStat : public CUiFrame {
public:
    void OnCreate(uintptr_t) override;
    void OnTimer(const FrameMsgTimer* timer) override;
    void OnTimeStep(const FrameMsgTick* tick) override;
    void OnLayout(const FrameMsgSize* size) override;
    void OnMeasure(const FrameMsgMeasure* measure) override;
    void Paint(const FrameMsgPaintLayers* paint);

private:
    void RebuildTooltip();

    uint32_t m_averagePing = 0;
    // The byte total last put in the tooltip. OnCreate starts it at the current total, so that
    // bytes loaded before the widget existed do not count as a change and show the icon.
    uint32_t m_shownTotal = 0;
    uint32_t m_ping = 0;
    // Starts false to match the hidden style the icon is created with.
    bool m_iconShown = false;
    uint32_t m_level = UI_PING_NONE;
    // Infinity means no activity so far: adding tick times leaves it infinite, so the linger test
    // fails until a download resets it to 0.
    float m_idleSeconds = std::numeric_limits<float>::infinity();
    // The frame rate as this widget sees its ticks between refreshes.
    uint32_t m_ticks = 0;
    float m_tickSeconds = 0;
    float m_frameRate = 0;
};

void CUiDnStat::OnCreate(uintptr_t) {
    FrameSetMouseFlags(m_frameId, MOUSE_SET, MOUSE_CLEAR);
    m_shownTotal = UiWidgetGetServices().downloadTotal();
    FrameSubscribeMsg(m_frameId, FRAME_MSG_TICK);
    FrameId icon = FrameCreate(m_frameId, ICON_STYLES | FRAME_STYLE_HIDDEN, UI_DNSTAT_CHILD_ICON, CtlImgProc, 0, nullptr);
    HGrTexture texture = GrTextureCreateFromFile(UiArtName(UI_ART_DOWNLOAD_ICON), ICON_TEXTURE_FLAGS);
    const uint32_t texOp = ICON_TEX_OP, texFlags = ICON_STAGE_FLAGS;
    HGrMaterial material =
        GrMaterialCreateLayered(1, &texture, &texOp, &texFlags, nullptr, nullptr, ICON_MATERIAL_FLAGS, GR_SORT_DEFAULT);
    // This handle and the material's below are closed once they have been passed on, as the widget
    // does not use them again.
    HandleCloseSafe(texture);
    const CtlImgImage image{material, {1, 1}, {0, 0}, ICON_SIZE, ICON_SIZE};
    CtlImgSetImage(icon, &image);
    HandleCloseSafe(material);
    FrameSetTimer(m_frameId, TIMER_REFRESH, REFRESH_SECONDS);
    // Gives the widget a tooltip before the first timer. The ping is still 0 here, so there is no
    // ping line and no ping icon.
    RebuildTooltip();
}

void CUiDnStat::OnTimer(const FrameMsgTimer* timer) {
    if (timer->code != TIMER_REFRESH)
        return;
    FrameSetTimer(m_frameId, TIMER_REFRESH, REFRESH_SECONDS);
    // Without ticks the last rate is kept, which also avoids a division by zero. For example, 60
    // ticks in 1.2 seconds give 50.
    if (m_tickSeconds > 0)
        m_frameRate = float(m_ticks) / m_tickSeconds;
    m_ticks = 0;
    m_tickSeconds = 0;
    UiWidgetGetServices().getPing(&m_ping, &m_averagePing);
    RebuildTooltip();
}

void CUiDnStat::OnTimeStep(const FrameMsgTick* tick) {
    const UiWidgetServices& s = UiWidgetGetServices();
    m_idleSeconds += tick->real;
    ++m_ticks;
    m_tickSeconds += tick->real;
    // The frame counting stands above this test, so the frame rate works while downloads are not
    // being watched.
    if (!s_module.uiEnabled)
        return;
    const bool active = s.downloadsActive();
    // The shared flag lets only the first tick that sees a busy download start the tracking.
    if (active && !s_module.tracking) {
        m_idleSeconds = 0;
        s_module.tracking = true;
        s.trackStart();
    }
    const uint32_t total = s.downloadTotal();
    const bool changed = total != m_shownTotal;
    // The icon outlasts the activity by 3 seconds: if the last change came at second 10 and
    // nothing is active, it hides just after second 13.
    const bool show = changed || m_idleSeconds <= ICON_LINGER_SECONDS || active;
    if (show != m_iconShown) {
        m_iconShown = show;
        if (FrameId icon = FrameGetChild(m_frameId, UI_DNSTAT_CHILD_ICON))
            FrameShow(icon, show);
        // Tracking ends when the icon hides and not when the download pauses, so a gap of 2
        // seconds does not stop and restart it.
        if (!show && s_module.tracking) {
            s_module.tracking = false;
            s.trackStop();
        }
    }
    // The change has already forced the icon on in this tick; the reset lets it linger from here.
    if (changed) {
        m_idleSeconds = 0;
        m_shownTotal = total;
        RebuildTooltip();
    }
}

void CUiDnStat::OnLayout(const FrameMsgSize* size) {
    if (FrameId icon = FrameGetChild(m_frameId, UI_DNSTAT_CHILD_ICON))
        FrameSetRect(icon, {0, 0}, {size->width, size->height});
}

void CUiDnStat::OnMeasure(const FrameMsgMeasure* measure) { *measure->size = {ICON_SIZE, ICON_SIZE}; }

void CUiDnStat::Paint(const FrameMsgPaintLayers* paint) {
    // The level is used as the image index, and UI_PING_NONE lies past the images, so it must not
    // be drawn.
    if (m_level < UI_PING_NONE && (paint->layers & (1u << ICON_LAYER)) && s_pingIcons.list)
        FrameSetContentImage(m_frameId, &paint->client, s_pingIcons.list, m_level, ICON_LAYER, nullptr);
}

void CUiDnStat::RebuildTooltip() {
    char16_t address[ADDRESS_CHARS] = {};
    UiWidgetGetServices().gameAddress(address, ADDRESS_CHARS);
    const uint32_t level = UiDnStatPingLevel(m_ping, m_averagePing);
    // Repaints only when the level changes, while the text below is built again on each call.
    if (level != m_level) {
        m_level = level;
        FrameInvalidate(m_frameId);
    }
    TArray<char16_t> text;
    const UiDnStatInputs in{m_frameRate, m_ping, m_averagePing, address, m_shownTotal};
    const char16_t* coded = UiDnStatTooltipText(in, &text);
    if (!coded[0]) {
        FrameClearTooltip(m_frameId);
        return;
    }
    // The length is given in bytes, hence the character count times the character size.
    FrameSetTooltip(m_frameId, 0, UiTipTextProc, coded, uint32_t((text.Count()) * sizeof(char16_t)));
    FrameSetTooltipParams(m_frameId, TIP_ANCHOR, TIP_ALIGN, {0, 0});
}

}  // namespace

uint32_t UiDnStatPingLevel(uint32_t current, uint32_t average) {
    // The average only helps to tell whether there is any ping; the level follows the current
    // value. 249 is good, 250 and 749 are fair, 750 is poor, and a current 0 with an average of 80
    // is good.
    if (!current && !average)
        return UI_PING_NONE;
    return current < PING_FAIR_MS ? UI_PING_GOOD : current < PING_POOR_MS ? UI_PING_FAIR : UI_PING_POOR;
}

// The result points into the caller's buffer, so it holds only while that buffer lives and is not
// changed.
const char16_t* UiDnStatTooltipText(const UiDnStatInputs& in, TArray<char16_t>* buffer) {
    buffer->SetCount(0);
    bool any = false;
    auto line = [&](auto&&... args) {
        // Two breaks go before each entry but the first, which leaves an empty line between
        // entries.
        if (any) {
            TextAppendBufId(buffer, TEXT_LINE_BREAK);
            TextAppendBufId(buffer, TEXT_LINE_BREAK);
        }
        TextAppendBuf(buffer, args...);
        any = true;
    };
    // The rate is held at 0 or above before it becomes unsigned, then rounded: 59.6 shows as 60.
    line(TEXT_FRAME_RATE, TEXT_PARAM_NUMBER_FIRST, uint32_t(std::lround(std::max(0.0f, in.frameRate))), 0);
    if (in.ping || in.averagePing)
        line(TEXT_PING, TEXT_PARAM_NUMBER_FIRST, in.ping, TEXT_PARAM_NUMBER_FIRST + 1, in.averagePing, 0);
    if (in.serverAddress && in.serverAddress[0])
        line(TEXT_SERVER, TEXT_PARAM_LITERAL_FIRST, in.serverAddress, 0);
    if (in.downloadTotal) {
        // Both forms cut off and do not round. 512000 bytes give 500 KiB; 1536000 give 1 and, from
        // 15 % 10, the tenth 5.
        if (in.downloadTotal < MB)
            line(TEXT_KIB, TEXT_PARAM_NUMBER_FIRST, in.downloadTotal / KIB, 0);
        else
            line(TEXT_MB, TEXT_PARAM_NUMBER_FIRST, in.downloadTotal / MB, TEXT_PARAM_NUMBER_FIRST + 1,
                 (in.downloadTotal / TENTH_MB) % 10, 0);
    }
    if (!any)
        buffer->Add(0);
    return buffer->Ptr();
}

int32_t UiDnStatProc(const FrameMsgHdr* hdr, void* msg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        UiClassArtRegister(&s_pingIcons);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiClassArtUnregister(&s_pingIcons);
        return 0;
    // Paints the ping icon first and then goes on to the common handling, unlike the two class
    // messages, which end here.
    case FRAME_MSG_PAINT_LAYERS:
        if (hdr->param && *hdr->param)
            UiCtlInstance<CUiDnStat>::Ptr(hdr)->Paint(static_cast<const FrameMsgPaintLayers*>(msg));
        break;
    default:
        break;
    }
    return UiCtlInstance<CUiDnStat>::Proc(hdr, msg, out);
}

void UiDnStatSetEnabled(bool enabled) {
    s_module.uiEnabled = enabled;
    // OnTimeStep returns early while disabled and would not reach its own stop, so tracking is
    // ended here.
    if (!enabled && s_module.tracking) {
        s_module.tracking = false;
        UiWidgetGetServices().trackStop();
    }
}

// Copies the table, so the caller need not keep it; null brings back the real functions.
void UiWidgetSetServices(const UiWidgetServices* services) { s_services = services ? *services : UiWidgetServices{}; }
