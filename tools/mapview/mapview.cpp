// mapview: a map of the content folder drawn by the map facade under a
// camera flying a loop, as the client would after downloading it.
//
//   mapview --content <folder> [--map <file id>] [--frames N --png <folder>]
//           [--camera eye:target [--above] | --camera game | --camera observer]
//           [--show visibility,paths,tiles]
//
// The folder holds content files named by their file id in hexadecimal, as
// the file server serves them (tools/mapgen writes maps so). They go into a
// scratch archive, and each map and terrain texture is handed to the
// expansions the content download runs; then the map (the given id, else
// the first map of the folder) is loaded, and every frame runs MapUpdate,
// MapRenderReflection and MapRenderPass. A folder without that map, or a
// map that does not load (the facade would put its default map in its
// place), is an error: nothing is drawn.
// The camera circles the map's centre at a height above the ground there,
// or stands where --camera says (x,y,z:x,y,z; with --above each z is a
// height above the ground under its point). With --camera game the
// game camera follows a marker walking a loop on the ground around the
// centre, as it follows the player's character, with a selection ring (a
// plain and a dashed layer, the dashes pulsing and turning) laid on the
// ground under it, and at the end the tool prints the eye's lowest
// clearance over the terrain. With --camera observer the game camera and
// its marker run as with --camera game, but the picture is drawn from the
// loop above the centre, where the marker's line of sight to the game
// camera shows as a debug line: green up to what blocks it (a placed
// model's solid or the ground), red beyond. Every second of frames it
// prints the eye's place and the ground's altitude under it; off the map
// (the loop flies round it) the altitude the map gives there, its nearest
// edge's.
//
// --show turns debug views on from the first frame, as their keys would:
// visibility the visibility grid's picture (G), paths the path maps' walls
// (P), tiles the walkable tiles (O).
//
// On a display the picture shows in a window: the arrow keys widen, narrow,
// raise and lower the loop, the mouse wheel changes its speed, P shows or
// hides the walls of the map's path maps, O the walkable tiles on the
// terrain, G the visibility grid's picture in the lower right (the
// terrain round the camera, what the grid hides darkened), V switches between the game camera and the observer's view,
// F starts or stops fireworks (with the spark and smoke textures
// tools/mapgen writes beside its world, and the second colour set on every
// other start), a click on the ground (or a deck) sends the game camera's
// marker walking there along the map's path (it says where, or why not;
// the flying and fixed cameras and the observer's view have no marker to
// send, and say so), Escape or closing the window ends. Headless (or with --frames) it draws N frames
// (default 60) and, with --png, writes each as frame-NNNN.png.
//
// Exit codes: 0 done, 1 no device or an output that cannot be written,
// 2 bad arguments, 3 the content folder cannot be read, holds no map (or
// not the one asked for), or its map does not load.
#include "base/file/file.h"
#include "base/os/exe/exeapi.h"
#include "base/rtl/log/log.h"
#include "base/rtl/shared/handle.h"
#include "download/dnbloat.h"
#include "engine/gr/gr.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgreg.h"
#include "base/rtl/context/prop.h"
#include "base/rtl/context/pseudorandom.h"
#include "base/rtl/mem/mem.h"
#include "engine/map/map.h"
#include "engine/map/mapenv.h"
#include "engine/map/mapoverlay.h"
#include "engine/map/mapprops.h"
#include "engine/map/testing/mapring_testing.h"
#include "engine/map/testing/mapwrite_testing.h"
#include "sys/d3d9/d3d9.h"
#include "sys/d3d9/d3d9_backend.h"
#include "sys/d3d9/gl/d3d9_gl.h"
#include "sys/ddraw/ddraw.h"
#include "sys/user/user.h"
#include "sys/user/user_backend.h"
#include "toolargs.h"
#include "ui/game/camera/gmcam.h"
#include "ui/game/camera/gmcamworld_map.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The solid class the camera's line tests (the game camera's).
constexpr uint32_t SIGHT_CAMERA_CLASS = 4;

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_UNREADABLE = 3;

constexpr uint32_t MODE_HIDDEN = 1;
constexpr uint32_t MODE_WINDOWED = 2;
constexpr uint32_t WIDTH = 640, HEIGHT = 480;
constexpr uint32_t CLEAR_COLOR_AND_DEPTH = 3;
constexpr uint32_t SKY_COLOR = 0xff587898;
constexpr uint64_t MAX_CONTENT_BYTES = 256u << 20;
constexpr float FRAME_SECONDS = 1.0f / 30.0f;
constexpr float FOV = 1.0f;   // radians, across the diagonal
constexpr float DEPTH = 60000.0f;
constexpr float RING_SIZE = 60.0f;   // the selection ring's radius
constexpr uint32_t EYE_REPORT_FRAMES = 30;   // a second of frames

void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: mapview --content <folder> [--map <file id>] [--frames N --png <folder>]\n"
                      "               [--camera x,y,z:x,y,z [--above] | --camera game | --camera observer]\n"
                      "               [--show visibility,paths,tiles]\n");
}

int Usage(const char* why) {
    std::fprintf(stderr, "mapview: %s\n", why);
    PrintUsage(stderr);
    return EXIT_USAGE;
}

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

bool ParseVector(const std::string& text, CVector3* v) {
    char tail = 0;
    return std::sscanf(text.c_str(), "%f,%f,%f%c", &v->x, &v->y, &v->z, &tail) == 3 && std::isfinite(v->x) &&
           std::isfinite(v->y) && std::isfinite(v->z);
}

void WriteStream(uint32_t fileId, uint32_t stream, const void* data, uint32_t bytes) {
    if (HFile file = ArchiveFileOpen(nullptr, fileId, stream, FILE_OPEN_WRITE, nullptr)) {
        FileWrite(file, data, bytes);
        HandleClose(file);
    }
}

// The folder's content into the default archive, through the download's
// expansions; the file ids of the maps that expanded, in name order. Maps
// go last, as a download lands them after the files they name: converting
// one needs its props' models in the archive.
std::vector<uint32_t> ImportContent(const std::string& folder) {
    std::vector<uint32_t> expanded;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const bool maps : {false, true}) {
        for (const auto& path : files) {
            char* end = nullptr;
            const std::string name = path.filename().string();
            const unsigned long id = std::strtoul(name.c_str(), &end, 16);
            if (!*name.c_str() || *end || !id || id > 0x7FFFFFFF)
                continue;
            std::vector<uint8_t> bytes;
            if (const char* why = ToolReadRegularFile(path.string(), MAX_CONTENT_BYTES, &bytes)) {
                if (!maps)
                    std::fprintf(stderr, "mapview: %s: %s\n", name.c_str(), why);
                continue;
            }
            if (bytes.empty())
                continue;
            const uint32_t fileId = uint32_t(id);
            const uint8_t* data = bytes.data();
            const uint32_t type = DnBloatGetType(uint32_t(bytes.size()), data);
            if ((type == DN_BLOAT_MAP) != maps)
                continue;
            WriteStream(fileId, 0, data, uint32_t(bytes.size()));
            if (type != DN_BLOAT_MAP && type != DN_BLOAT_TERRAIN_TEXTURE)
                continue;
            bool failed = false;
            TArray<uint8_t> newData;
            DnBloat(fileId, uint32_t(bytes.size()), data, &failed, &newData, nullptr);
            if (failed) {
                std::fprintf(stderr, "mapview: %s does not expand\n", name.c_str());
                continue;
            }
            if (newData.Count())
                WriteStream(fileId, 0, newData.Ptr(), newData.Count());
            if (type == DN_BLOAT_MAP)
                expanded.push_back(fileId);
        }
    }
    return expanded;
}

// Set by the facade's line when a load fell back to its default map.
bool g_defaultMapMade = false;

void WatchForDefaultMap(int, const char16_t* text) {
    static constexpr std::u16string_view s_made = u"Creating default map";
    if (std::u16string_view(text).substr(0, s_made.size()) == s_made)
        g_defaultMapMade = true;
}

struct Flight {
    float radius = 2000.0f;
    float height = 1500.0f;   // above the ground at the centre
    float speed = 0.25f;      // radians per second
    float angle = 0.0f;
};

// The path debug walls: opaque magenta, seen against any ground.
constexpr uint32_t PATH_WALL_ARGB = 0xFFFF00FF;

// The marker's line of sight: seen and blocked stretches, a head's height
// above its feet, as a ribbon wide enough to see from the observer's loop.
constexpr uint32_t SIGHT_SEEN_ARGB = 0xFF30E040;
constexpr uint32_t SIGHT_BLOCKED_ARGB = 0xFFE03030;
constexpr float MARKER_HEAD = 120.0f;
constexpr float SIGHT_LINE_WIDTH = 14.0f;
// The observer circles the marker this far out and this high above it.
constexpr float OBSERVER_DISTANCE = 2200.0f;
constexpr float OBSERVER_HEIGHT = 1400.0f;

// A flat ribbon from a to b facing the viewer, both sides drawn.
HGrGeoset RibbonGeoset(const CVector3& a, const CVector3& b, const CVector3& viewer) {
    const CVector3 along = {b.x - a.x, b.y - a.y, b.z - a.z};
    const CVector3 mid = {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
    const CVector3 look = {mid.x - viewer.x, mid.y - viewer.y, mid.z - viewer.z};
    CVector3 side = {along.y * look.z - along.z * look.y, along.z * look.x - along.x * look.z,
                     along.x * look.y - along.y * look.x};
    const float length = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
    if (!(length > 0))
        return nullptr;
    const float half = SIGHT_LINE_WIDTH / 2 / length;
    side = {side.x * half, side.y * half, side.z * half};
    const GrVector3 vertices[4] = {{a.x - side.x, a.y - side.y, a.z - side.z},
                                   {a.x + side.x, a.y + side.y, a.z + side.z},
                                   {b.x + side.x, b.y + side.y, b.z + side.z},
                                   {b.x - side.x, b.y - side.y, b.z - side.z}};
    const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    return GrGeosetCreate(4, GR_FVF_POSITION, vertices, 12, indices, 0);
}

// The line from -> to drawn seen up to fraction and blocked beyond it (a
// fraction of 1 or more: seen all the way); null when it has no length.
HGrModel SightLineModel(const CVector3& from, const CVector3& to, float fraction, const CVector3& viewer,
                        HGrMaterial seen, HGrMaterial blocked) {
    const float f = std::fmin(std::fmax(fraction, 0.0f), 1.0f);
    const CVector3 hit = {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, from.z + (to.z - from.z) * f};
    HGrGeoset geosets[2];
    HGrMaterial materials[2];
    uint32_t count = 0;
    if (f > 0) {
        if (HGrGeoset g = RibbonGeoset(from, hit, viewer)) {
            geosets[count] = g;
            materials[count++] = seen;
        }
    }
    if (f < 1) {
        if (HGrGeoset g = RibbonGeoset(hit, to, viewer)) {
            geosets[count] = g;
            materials[count++] = blocked;
        }
    }
    if (!count)
        return nullptr;
    HGrModel model = GrModelCreate(count, geosets, materials, nullptr, nullptr);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    for (uint32_t i = 0; i < count; ++i)
        HandleClose(geosets[i]);
    return model;
}

// The map's id, for the fireworks' texture names beside it.
uint32_t g_mapId = 0;

void ToggleVisibilityView() { MapSetPref(MAP_PREF_VIS_DEBUG, MapGetPref(MAP_PREF_VIS_DEBUG) ? 0 : 1); }

// The debug views a --show list names: false for a name it does not know.
struct Views {
    bool visibility = false, paths = false, tiles = false;
};

bool ParseViews(const std::string& list, Views* views) {
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, comma - start);
        if (name == "visibility")
            views->visibility = true;
        else if (name == "paths")
            views->paths = true;
        else if (name == "tiles")
            views->tiles = true;
        else
            return false;
        start = comma + 1;
    }
    return true;
}

void ToggleFireworks() {
    static uint32_t s_starts = 0;
    static bool s_running = false;
    if (s_running) {
        MapStopFireworks();
        s_running = false;
        return;
    }
    char16_t spark[3], smoke[3];
    FormatArchiveFileId(g_mapId + MAP_WORLD_FIREWORKS_SPARK, spark);
    FormatArchiveFileId(g_mapId + MAP_WORLD_FIREWORKS_SMOKE, smoke);
    const std::u16string sparkName(spark, 2), smokeName(smoke, 2);
    const char16_t* textures[4] = {sparkName.c_str(), sparkName.c_str(), smokeName.c_str(), sparkName.c_str()};
    MapStartFireworks(g_mapId ? textures : nullptr, nullptr, nullptr, s_starts++ % 2);
    s_running = true;
}

class CWalkerWorld;
bool GroundUnder(int32_t px, int32_t py, PathPoint* goal);
bool WalkTo(CWalkerWorld* walker, const PathPoint& goal, uint32_t* points);
PathPoint WalkerPosition(const CWalkerWorld* walker);

// Reads the window's messages: false once the window asks to close.
bool Pump(Flight* flight, CWalkerWorld* walker, bool* observing) {
    SysMsg msg;
    while (SysPeekMessage(&msg, nullptr, 0, 0, SYS_PM_REMOVE)) {
        if (msg.message == SYS_WM_QUIT || msg.message == SYS_WM_CLOSE)
            return false;
        if (msg.message == SYS_WM_KEYDOWN) {
            switch (msg.wParam) {
                case SYS_VK_ESCAPE:
                    return false;
                case SYS_VK_LEFT:
                    flight->radius = std::fmax(100.0f, flight->radius * 0.9f);
                    break;
                case SYS_VK_RIGHT:
                    flight->radius *= 1.1f;
                    break;
                case SYS_VK_UP:
                    flight->height += 200.0f;
                    break;
                case SYS_VK_DOWN:
                    flight->height = std::fmax(50.0f, flight->height - 200.0f);
                    break;
                case 'P':
                    MapPathToggleDebug(PATH_WALL_ARGB);
                    break;
                case 'O':
                    MapTogglePathOverlay();
                    break;
                case 'G':
                    ToggleVisibilityView();
                    break;
                case 'F':
                    ToggleFireworks();
                    break;
                case 'V':
                    if (walker)
                        *observing = !*observing;
                    break;
                default:
                    break;
            }
        } else if (msg.message == SYS_WM_LBUTTONDOWN && !walker) {
            // The flying camera has no marker: a click that did nothing
            // and said nothing looked like a broken pick.
            std::printf("mapview: no marker to send under this camera: --camera game walks one\n");
        } else if (msg.message == SYS_WM_LBUTTONDOWN && *observing) {
            std::printf("mapview: the observer's view sends no marker: V goes back to the game camera\n");
        } else if (msg.message == SYS_WM_LBUTTONDOWN) {
            PathPoint goal;
            const int32_t px = int16_t(msg.lParam & 0xFFFF), py = int16_t((msg.lParam >> 16) & 0xFFFF);
            uint32_t points = 0;
            if (!GroundUnder(px, py, &goal))
                std::printf("mapview: the click at (%d, %d) meets no ground\n", int(px), int(py));
            else if (!WalkTo(walker, goal, &points))
                std::printf("mapview: no path to (%.0f, %.0f)%s%s\n", double(goal.x), double(goal.y),
                            MapPathIsValid(WalkerPosition(walker)) ? "" : ", the marker stands off the path maps",
                            MapPathIsValid(goal) ? "" : ", the goal lies off the path maps");
            else
                std::printf("mapview: the marker walks to (%.0f, %.0f) on path map %u, %u points\n", double(goal.x),
                            double(goal.y), goal.map, points);
        } else if (msg.message == SYS_WM_MOUSEWHEEL) {
            const int16_t delta = int16_t(msg.wParam >> 16);
            flight->speed *= delta > 0 ? 1.25f : 0.8f;
        }
        SysTranslateMessage(&msg);
        SysDispatchMessage(&msg);
    }
    return true;
}

// The game camera's world in the viewer: the map, and one walker (the
// marker the camera follows) going round a loop on the ground until a
// click sends it along the path to the point clicked, where it then stands.
class CWalkerWorld final : public CGmCamMapWorld {
public:
    static constexpr uint32_t WALKER = 1;
    CVector2 centre = {0, 0};
    float radius = 1000;
    float angle = 0;

    void Walk(float seconds) {
        // Sent somewhere by a click, it stays where its last path ended
        // rather than jump back onto the loop.
        if (m_path.empty() && m_sent)
            return;
        if (m_path.empty()) {
            angle += seconds * WALK_SPEED / radius;
            m_at = {centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), 0, 0};
            m_facing = {-std::sin(angle), std::cos(angle)};
            return;
        }
        float step = seconds * WALK_SPEED;
        while (step > 0 && m_next < m_path.size()) {
            const PathPoint& to = m_path[m_next];
            const float dx = to.x - m_at.x, dy = to.y - m_at.y;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d > 0)
                m_facing = {dx / d, dy / d};
            if (d <= step) {
                m_at = to;
                step -= d;
                ++m_next;
            } else {
                m_at.x += dx / d * step;
                m_at.y += dy / d * step;
                step = 0;
            }
        }
        if (m_next >= m_path.size())
            m_path.clear();
    }
    // The path from where the walker stands to goal; false when there is
    // none (it then goes on as it was).
    bool GoTo(const PathPoint& goal, uint32_t* pointCount) {
        PathPoint points[MAX_PATH_POINTS];
        uint32_t count = 0;
        MapPathFind(m_at, goal, MAX_PATH_LENGTH, MAX_PATH_POINTS, &count, points);
        *pointCount = count;
        if (!count)
            return false;
        m_path.assign(points, points + count);
        m_next = 0;
        m_sent = true;
        return true;
    }
    const PathPoint& Position() const { return m_at; }
    CVector2 Facing() const { return m_facing; }

    bool AgentValid(uint32_t agent) override { return agent == WALKER; }
    CVector3 AgentPosition(uint32_t) override { return {m_at.x, m_at.y, MapGetAltitude(m_at, 0)}; }
    CVector2 AgentFacing(uint32_t) override { return m_facing; }
    uint32_t ControlledAgent() override { return WALKER; }
    CVector2 MoveDirection() override { return m_facing; }
    bool MovedRecently(uint32_t) override { return true; }

private:
    static constexpr float WALK_SPEED = 300.0f;   // units a second
    static constexpr uint32_t MAX_PATH_POINTS = 64;
    static constexpr float MAX_PATH_LENGTH = 40000.0f;
    PathPoint m_at{};
    CVector2 m_facing = {0, 1};
    std::vector<PathPoint> m_path;
    size_t m_next = 0;
    bool m_sent = false;
};

bool WalkTo(CWalkerWorld* walker, const PathPoint& goal, uint32_t* points) { return walker->GoTo(goal, points); }
PathPoint WalkerPosition(const CWalkerWorld* walker) { return walker->Position(); }

// The ground under a window pixel: the first prop deck or terrain the ray
// from the eye through it meets, with its path map.
bool GroundUnder(int32_t px, int32_t py, PathPoint* goal) {
    const float x = 2.0f * (float(px) + 0.5f) / float(WIDTH) - 1, y = 1 - 2.0f * (float(py) + 0.5f) / float(HEIGHT);
    GrVector3 nearPoint, farPoint;
    GrTransformScreenToWorld(&nearPoint, x, y, 0);
    GrTransformScreenToWorld(&farPoint, x, y, 1);
    CVector3 direction = {farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    if (!(length > 0))
        return false;
    direction = {direction.x / length, direction.y / length, direction.z / length};
    CVector3 point;
    uint32_t pathIndex = 0;
    if (!MapIntersectSegment({nearPoint.x, nearPoint.y, nearPoint.z}, direction, &point, &pathIndex))
        return false;
    *goal = {point.x, point.y, pathIndex, 0};
    return true;
}

// The selection ring's two layers: a plain ring, and one of twelve dashes.
HGrTexture RingTexture(bool dashed) {
    const std::vector<uint32_t> bits = MapWriteRingPixels(dashed);
    const GrDims dims = {MAP_RING_SIDE, MAP_RING_SIDE};
    const void* levels[1] = {bits.data()};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, &dims, 1, 0);
}

// The end of every run that got as far as a device: the map, the device and
// the scratch archive go, and the display is handed back.
void CloseMapAndDevice(HGrDevice device, HArchive archive, const std::filesystem::path& scratch, bool display) {
    MapUnload();
    GrDeviceFlush(device);
    HandleClose(device);
    HandleClose(archive);
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    if (display)
        SysUserEndDisplay();
}

}  // namespace

int main(int argc, char** argv) {
    std::string content, png, camera;
    Views views;
    uint32_t mapId = 0, frames = 0;
    bool framesGiven = false, above = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (ToolWantsHelp(argv[i])) {
            PrintUsage(stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? EXIT_OK : EXIT_USAGE;
        }
        if (arg == "--above") {
            above = true;
            continue;
        }
        if (arg != "--content" && arg != "--png" && arg != "--camera" && arg != "--map" && arg != "--frames" &&
            arg != "--show")
            return Usage(ToolUnknown("argument", argv[i]).c_str());
        if (i + 1 >= argc)
            return Usage(("missing value of " + arg).c_str());
        const std::string value = argv[++i];
        char* end = nullptr;
        if (arg == "--content") {
            content = value;
        } else if (arg == "--png") {
            png = value;
        } else if (arg == "--camera") {
            camera = value;
        } else if (arg == "--show") {
            if (!ParseViews(value, &views))
                return Usage("--show takes a list of visibility, paths and tiles");
        } else if (arg == "--map") {
            const unsigned long id = std::strtoul(value.c_str(), &end, 0);
            if (!value.size() || *end || !id || id > 0x7FFFFFFF)
                return Usage("--map takes a file id");
            mapId = uint32_t(id);
        } else if (arg == "--frames") {
            const unsigned long n = std::strtoul(value.c_str(), &end, 10);
            if (!value.size() || *end || n > 100000)
                return Usage("--frames takes a count up to 100000");
            frames = uint32_t(n);
            framesGiven = true;
        } else {
            return Usage(ToolUnknown("argument", argv[i - 1]).c_str());
        }
    }
    if (content.empty())
        return Usage("--content names the content folder");
    if (!ToolIsFolder(content))
        return std::fprintf(stderr, "mapview: %s is no folder\n", content.c_str()), EXIT_UNREADABLE;
    if (!png.empty() && !ToolIsFolder(png))
        return Usage("--png names an existing folder");
    CVector3 fixedEye{}, fixedTarget{};
    bool observing = camera == "observer";
    const bool gameCamera = camera == "game" || observing;
    if (!camera.empty() && !gameCamera) {
        const size_t colon = camera.find(':');
        if (colon == std::string::npos || !ParseVector(camera.substr(0, colon), &fixedEye) ||
            !ParseVector(camera.substr(colon + 1), &fixedTarget))
            return Usage("--camera takes x,y,z:x,y,z");
    }
    if (above && (camera.empty() || gameCamera))
        return Usage("--above goes with --camera x,y,z:x,y,z");

    IoApiInit();
    ImgRegisterAll();
    GrRegisterAll();
    MapStartup();
    static const DnBloatExpanders expanders = {nullptr, MapExpandDownloadedMap, nullptr,
                                               MapExpandDownloadedTerrainTexture};
    DnBloatSetExpanders(&expanders);

    // The scratch archive: new for every run, gone after it.
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() /
        ("mapview-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(scratch);
    const std::u16string archivePath = Wide((scratch / "content.dat").string());
    HArchive archive = ArchiveOpen(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    if (!archive) {
        std::fprintf(stderr, "mapview: cannot make a scratch archive in %s\n", scratch.string().c_str());
        return EXIT_FAILED;
    }
    ArchiveSetDefault(archive);
    const std::vector<uint32_t> maps = ImportContent(content);
    if (!mapId && !maps.empty())
        mapId = maps.front();
    if (!mapId || std::find(maps.begin(), maps.end(), mapId) == maps.end()) {
        if (mapId)
            std::fprintf(stderr, "mapview: %s holds no map %#x\n", content.c_str(), mapId);
        else
            std::fprintf(stderr, "mapview: %s holds no map\n", content.c_str());
        HandleClose(archive);
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
        return EXIT_UNREADABLE;
    }

    // The window where there is a display and nothing asks for frames.
    std::string headlessWhy;
    const bool display = !std::strcmp(SysUserChooseDisplay(&headlessWhy), "sdl");
    const bool windowed = display && !framesGiven && png.empty();
    if (!framesGiven)
        frames = windowed ? 0 : 60;
    SysD3d9RegisterLibrary();
    SysDdrawRegisterLibrary();
    SysUserRegisterLibrary();
    SysD3d9GlRegister();
    const char* why = "";
    if (!(SysD3d9GlAvailable(&why) && SysD3d9UseBackend("gl"))) {
        std::fprintf(stderr, "mapview: no OpenGL (%s): frames draw nothing\n", why);
        SysD3d9UseBackend("null");
    }
    HGrDevice device = GrDeviceCreate(0, 0, nullptr);
    if (!device) {
        std::fprintf(stderr, "mapview: the graphics back end refused to make a device\n");
        return EXIT_FAILED;
    }
    const uint32_t mode = windowed ? MODE_WINDOWED : MODE_HIDDEN;
    GrDeviceSetModeMetric(device, mode, 10, WIDTH);
    GrDeviceSetModeMetric(device, mode, 11, HEIGHT);
    GrDeviceSetTitle(device, u"mapview");
    GrDeviceSetMode(device, mode);
    GrDeviceSetCurrent(device);
    GrDeviceValidate(device);

    char16_t name[3];
    FormatArchiveFileId(mapId, name);
    LogAddSink(WatchForDefaultMap);
    MapLoad(name, 0, nullptr, nullptr);
    LogRemoveSink(WatchForDefaultMap);
    if (g_defaultMapMade) {
        std::fprintf(stderr, "mapview: map %#x does not load\n", mapId);
        CloseMapAndDevice(device, archive, scratch, display);
        return EXIT_UNREADABLE;
    }
    g_mapId = mapId;
    if (views.visibility)
        ToggleVisibilityView();
    if (views.paths)
        MapPathToggleDebug(PATH_WALL_ARGB);
    if (views.tiles)
        MapTogglePathOverlay();
    CRect rect;
    MapGetRect(&rect);
    const PathPoint center = {(rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2, 0, 0};
    const float ground = MapGetAltitude(center, 0);
    if (above) {
        // Heights over the ground: up is -z.
        for (CVector3* point : {&fixedEye, &fixedTarget})
            point->z = MapGetAltitude({point->x, point->y, 0, 0}, 0) - point->z;
    }
    std::printf("mapview: map %#x, rectangle (%g, %g)..(%g, %g)\n", mapId, double(rect.x0), double(rect.y0),
                double(rect.x1), double(rect.y1));
    std::fflush(stdout);

    Flight flight;
    const float size = std::fmin(rect.x1 - rect.x0, rect.y1 - rect.y0);
    flight.radius = std::fmax(500.0f, 0.6f * size);
    flight.height = std::fmax(300.0f, 0.5f * size);
    const CVector3 up = {0, 0, -1};
    CWalkerWorld walker;
    float lowestClearance = 1e30f;
    if (gameCamera) {
        walker.centre = {center.x, center.y};
        walker.radius = std::fmax(300.0f, 0.12f * size);
        walker.Walk(0);
        GmCamSetWorld(&walker);
        GmCamStartup();
        GmCamSetAgent(CWalkerWorld::WALKER);
    }
    // The marker's selection ring: the dashes pulse and turn.
    HMapOverlay ring = nullptr;
    if (gameCamera) {
        const HGrTexture textures[2] = {RingTexture(false), RingTexture(true)};
        const uint32_t layerFlags[2] = {0, MAP_OVERLAY_ALPHA_PULSE | MAP_OVERLAY_ROTATE};
        ring = MapOverlayCreateScaled(RING_SIZE, 2, textures, layerFlags);
        for (HGrTexture texture : textures)
            if (texture)
                HandleClose(texture);
    }
    // The frames run as the game's do, in a context of their own: one that
    // shares this thread's state (the map) and has its own generator, which
    // the fireworks draw from.
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE | PROP_CREATE_NO_MODULE_STATE);
    for (unsigned i = 0; i < PROP_SLOTS; ++i)
        context->slot[i] = PropContextGetSlot(i);
    RandomState* random = RandomCreateState();
    context->slot[PROP_SLOT_RANDOM] = random;
    PropContextSet(context);
    std::vector<uint32_t> pixels;
    int status = EXIT_OK;
    auto last = std::chrono::steady_clock::now();
    int lastBlocker = -1;
    int markerBlocked = -1;
    HGrMaterial sightSeen = GrMaterialCreateSolid(&SIGHT_SEEN_ARGB, 0, 0);
    HGrMaterial sightBlocked = GrMaterialCreateSolid(&SIGHT_BLOCKED_ARGB, 0, 0);
    for (uint32_t frame = 0; frames == 0 || frame < frames; ++frame) {
        if (windowed && !Pump(&flight, gameCamera ? &walker : nullptr, &observing))
            break;
        float elapsed = FRAME_SECONDS;
        if (windowed) {
            const auto now = std::chrono::steady_clock::now();
            elapsed = std::chrono::duration<float>(now - last).count();
            last = now;
        }
        flight.angle += flight.speed * elapsed;
        CVector3 eye = fixedEye, target = fixedTarget;
        CVector3 gameEye{};
        if (gameCamera) {
            walker.Walk(elapsed);
            MapOverlayUpdate(ring, walker.Position(), walker.Facing());
            GmCamNoteWalk();
            float fov = 0;
            GmCamUpdate(elapsed, &eye, &target, &fov);
            lowestClearance = std::fmin(lowestClearance, walker.MapAltitude(eye.x, eye.y) - eye.z);
            gameEye = eye;
        }
        if (observing) {
            // Beside the marker, circling it, a little above its camera.
            const CVector3 feet = walker.AgentPosition(CWalkerWorld::WALKER);
            target = {feet.x, feet.y, feet.z - MARKER_HEAD};
            eye = {feet.x + OBSERVER_DISTANCE * std::cos(flight.angle),
                   feet.y + OBSERVER_DISTANCE * std::sin(flight.angle), 0};
            eye.z = std::fmin(MapGetAltitude({eye.x, eye.y, 0, 0}, 0), feet.z) - OBSERVER_HEIGHT;
        } else if (camera.empty()) {
            target = {center.x, center.y, ground};
            eye = {center.x + flight.radius * std::cos(flight.angle), center.y + flight.radius * std::sin(flight.angle),
                   0};
            eye.z = MapGetAltitude({eye.x, eye.y, 0, 0}, 0) - flight.height;
        }
        const GrVector3 grEye = {eye.x, eye.y, eye.z}, grTarget = {target.x, target.y, target.z};
        const GrVector3 grUp = {up.x, up.y, up.z};
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, FOV, DEPTH, float(WIDTH) / float(HEIGHT),
                               GR_PERSPECTIVE_DIAGONAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &grEye, &grTarget, &grUp);
        GrTransformIdentity(GR_TRANSFORM_WORLD);

        CVector3 viewDir;
        MapUpdate(elapsed, eye, target, up, &viewDir);
        if (frame % EYE_REPORT_FRAMES == 0) {
            // Altitudes grow downwards: the ground's minus the eye's is the
            // eye's height above it. Off the map there is no ground under
            // the eye: the map answers for the nearest point on its edge.
            const float under = MapGetAltitude({eye.x, eye.y, 0, 0}, 0);
            const bool onMap = eye.x >= rect.x0 && eye.x <= rect.x1 && eye.y >= rect.y0 && eye.y <= rect.y1;
            std::printf("mapview: frame %u: the eye at (%.0f, %.0f, %.0f), %s at %.0f, %.0f below\n", frame,
                        double(eye.x), double(eye.y), double(eye.z),
                        onMap ? "the ground under it" : "off the map, the ground at the nearest edge", double(under),
                        double(under - eye.z));
        }
        // What blocks the camera's line to its target, said once per change:
        // a placed model's solid (the camera's class), or the ground.
        {
            float solid = 1, any = 1;
            const bool bySolid = MapLineOfSight(eye, target, SIGHT_CAMERA_CLASS, &solid, 0);
            const bool byAny = MapLineOfSight(eye, target, SIGHT_CAMERA_CLASS | MAP_SIGHT_TERRAIN, &any, 0);
            const int blocker = !byAny ? 0 : (bySolid && solid <= any ? 1 : 2);
            if (blocker != lastBlocker) {
                static const char* const s_blockers[3] = {"clear", "blocked by a placed model", "blocked by the ground"};
                std::printf("mapview: frame %u: the camera's line to its target is %s", frame, s_blockers[blocker]);
                if (blocker)
                    std::printf(" %.0f%% of the way", double(any) * 100);
                std::printf("\n");
                lastBlocker = blocker;
            }
        }
        // The marker's line of sight to the game camera, said once per
        // change and drawn for the observer (from the game camera itself
        // it would be a point).
        HGrModel sightLine = nullptr;
        if (gameCamera) {
            const CVector3 feet = walker.AgentPosition(CWalkerWorld::WALKER);
            const CVector3 head = {feet.x, feet.y, feet.z - MARKER_HEAD};
            float fraction = 1;
            const bool blocked =
                MapLineOfSight(head, gameEye, SIGHT_CAMERA_CLASS | MAP_SIGHT_TERRAIN, &fraction, 0);
            if (int(blocked) != markerBlocked) {
                std::printf("mapview: frame %u: the marker's line of sight to the game camera is %s\n", frame,
                            blocked ? "blocked" : "clear");
                markerBlocked = blocked;
            }
            if (observing)
                sightLine = SightLineModel(head, gameEye, blocked ? fraction : 1, eye, sightSeen, sightBlocked);
        }
        TArray<HGrModel> models(64);
        MapRenderReflection(elapsed, 0, nullptr);
        uint32_t clear = 0, clearColor = SKY_COLOR;
        MapRenderPass({elapsed, &models, nullptr, &clear, &clearColor});
        if (sightLine) {
            GrModelSetView(sightLine);
            models.Add(sightLine);
        }
        GrDeviceClear(device, CLEAR_COLOR_AND_DEPTH, clear ? &clearColor : &SKY_COLOR);
        GrDeviceRenderModels(device, models.Count(), models.Ptr(), 0);
        bool written = true;
        if (!png.empty()) {
            pixels.assign(size_t(WIDTH) * HEIGHT, 0);
            const GrDims dims = {WIDTH, HEIGHT};
            GrDeviceFlush(device);
            GrDeviceCapture(device, GR_FORMAT_ARGB8888, &dims, pixels.data());
            char file[32];
            std::snprintf(file, sizeof file, "/frame-%04u.png", frame);
            if (!ToolWritePng(png + file, pixels, WIDTH, HEIGHT)) {
                std::fprintf(stderr, "mapview: cannot write %s%s\n", png.c_str(), file);
                status = EXIT_FAILED;
                written = false;
            }
        }
        GrDeviceEndFrame(device);
        // Drawn: the line of this frame may go.
        if (sightLine)
            HandleClose(sightLine);
        if (!written)
            break;
    }

    for (unsigned i = 0; i < PROP_SLOTS; ++i)
        context->slot[i] = nullptr;
    PropContextSet(nullptr);
    PropContextDestroy(context);
    MemFree(random);
    if (gameCamera) {
        std::printf("mapview: game camera lowest clearance %.1f\n", double(lowestClearance));
        GmCamShutdown();
        GmCamSetWorld(nullptr);
    }
    if (ring)
        HandleClose(ring);
    for (HGrMaterial material : {sightSeen, sightBlocked})
        if (material)
            HandleClose(material);
    CloseMapAndDevice(device, archive, scratch, display);
    return status;
}
