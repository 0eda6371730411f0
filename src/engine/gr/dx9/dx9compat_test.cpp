/*
 * Checks the compatibility database against fixed chips, driver versions and system versions. The
 * plain tests hand everything to Dx9CompatLookup as arguments and compare the classes, flags,
 * tiers and vendor name it returns, so they need no device. The last test uses the Dx9Test fixture
 * instead: it sets an adapter identity and a system version, starts the fixture, and has
 * Dx9CompatApply fill a device description from them. The expected numbers mirror the database's
 * rules, so a changed rule needs its rows here changed too.
 */
#include "engine/gr/dx9/dx9_fixture.h"
#include "engine/gr/dx9/dx9compat.h"

#include <string>

namespace {

constexpr uint32_t WINDOWS_7 = 0x0106;    // 6.1: no class of its own
constexpr uint32_t WINDOWS_98 = 0x0A04;   // 4.10: class 2
constexpr uint32_t VISTA = 0x0006;        // 6.0: class 6

TEST(Dx9Compat, ChipsDriversAndSystemsGiveTheirFlags) {
    struct Case {
        const char* name;
        uint32_t vendor, device;
        uint64_t driver;
        uint32_t os;
        uint32_t vendorClass, deviceClass, osClass;
        uint32_t flags;
    };
    // High enough that no row using it expects COMPAT_OLD_DRIVER (0x400000). The two rows about a
    // particular driver give their own version.
    const uint64_t recent = Dx9DriverVersion(8, 17, 12, 0);
    // 0x1 is expected in every row, even for an unknown vendor. 0x10800 is
    // COMPAT_NO_VERTEX_SHADERS with COMPAT_NO_PS_1_1, expected here on system classes 1 and 2. The
    // bits 0x20, 0x80 and 0x1000000 have no constant in dx9compat.h, so they can only be written
    // as numbers.
    const Case cases[] = {
        {"unknown vendor", 0x1AF4, 0x1050, recent, WINDOWS_7, 0, 0, 0, 0x1},
        {"unknown vendor, old system", 0x1AF4, 0x1050, recent, WINDOWS_98, 0, 0, 2, 0x1 | 0x10800},
        {"nvidia, unknown chip", 0x10DE, 0x7777, recent, WINDOWS_7, 6, 0, 0, 0x1 | 0x1000000},
        {"nvidia on class 6 ignores resets", 0x10DE, 0x7777, recent, VISTA, 6, 0, 6, 0x1 | 0x1000000 | 0x2000},
        {"nvidia on 98 keeps its cursor", 0x10DE, 0x7777, recent, WINDOWS_98, 6, 0, 2,
         0x1 | 0x1000000 | 0x2 | 0x10800},
        {"nvidia class 43", 0x10DE, 0x0201, recent, WINDOWS_7, 6, 43, 0, 0x1 | 0x1000000 | 0x200000 | 0x400},
        {"nvidia class 40", 0x10DE, 0x00A0, recent, WINDOWS_7, 6, 40, 0, 0x1 | 0x1000000 | 0x1000},
        {"nvidia driver 5", 0x10DE, 0x7777, Dx9DriverVersion(5, 13, 1, 1240), WINDOWS_7, 6, 0, 0,
         0x1 | 0x1000000 | 0x4000 | 0x100 | 0x800000},
        {"second nvidia vendor id", 0x12D2, 0x0018, recent, WINDOWS_7, 6, 38, 0, 0x1 | 0x1000000 | 0x20},
        {"ati class 8", 0x1002, 0x4742, recent, WINDOWS_7, 3, 8, 0, 0x1 | 0x8000},
        {"ati class 17", 0x1002, 0x4C66, recent, WINDOWS_7, 3, 17, 0, 0x1 | 0x20000},
        {"ati from 4.14.1.512 on 95", 0x1002, 0x7777, Dx9DriverVersion(4, 14, 1, 512), 0x0004, 3, 0, 1, 0x1 | 0x10800},
        {"intel class 27", 0x8086, 0x7125, recent, WINDOWS_7, 4, 27, 0, 0x1 | 0x80 | 0x1000 | 0x8000000},
        {"intel class 31", 0x8086, 0x2973, recent, WINDOWS_7, 4, 31, 0, 0x1 | 0x80 | 0x4000040 | 0x10000000},
        {"matrox", 0x102B, 0x2527, recent, WINDOWS_7, 5, 37, 0, 0x1},
        {"vendor without chips", 0x1023, 0x0001, recent, WINDOWS_7, 9, 0, 0, 0x1},
        {"s3", 0x5333, 0x8C11, recent, 0x0105, 7, 54, 5, 0x1},
        {"sis", 0x1039, 0x6300, recent, 0x0005, 8, 56, 4, 0x1},
    };
    for (const Case& c : cases) {
        // The rows share the same checks and line numbers, so a failure needs the row's name to be
        // found.
        SCOPED_TRACE(c.name);
        const Dx9CompatResult r = Dx9CompatLookup(c.vendor, c.device, c.driver, c.os);
        EXPECT_EQ(r.vendorClass, c.vendorClass);
        EXPECT_EQ(r.deviceClass, c.deviceClass);
        EXPECT_EQ(r.osClass, c.osClass);
        // The whole word is compared, so a rule that matches too much fails the row just as a
        // missing one does.
        EXPECT_EQ(r.compatFlags, c.flags) << std::hex << r.compatFlags;
    }
}

TEST(Dx9Compat, ADriverRangeHoldsItsLowestVersionAndNotItsEnd) {
    // Vendor class 6, chip class 46: 6.14.10.5664 up to before 6.14.10.5673
    // turns haze height (0x8) and multisampling (0x200) off.
    const uint32_t device = 0x0301;
    struct Case {
        uint32_t build;
        bool inRange;
    };
    for (const Case c : {Case{5663, false}, Case{5664, true}, Case{5672, true}, Case{5673, false}}) {
        const uint32_t flags = Dx9CompatLookup(0x10DE, device, Dx9DriverVersion(6, 14, 10, c.build), WINDOWS_7).compatFlags;
        // Both checks are needed. If build 5663 wrongly got 0x8 alone, this one would still pass,
        // since the pair is incomplete; the next would fail, because it wants exactly 0.
        EXPECT_EQ((flags & (0x8 | 0x200)) == (0x8 | 0x200), c.inRange) << c.build;
        EXPECT_EQ(flags & (0x8 | 0x200), c.inRange ? 0x208u : 0u) << c.build;
    }
    // A driver below the range's product part, or of the same build in
    // another product, is outside it: the version compares as one number.
    EXPECT_FALSE(Dx9CompatLookup(0x10DE, device, Dx9DriverVersion(5, 14, 10, 5664), WINDOWS_7).compatFlags & 0x8);
    // "Any driver" ends before the highest version.
    EXPECT_FALSE(Dx9CompatLookup(0x1002, 0x4742, UINT64_MAX, WINDOWS_7).compatFlags & 0x8000);
}

TEST(Dx9Compat, EveryMatchingRuleAddsItsFlags) {
    // ATI class 13 with driver 6.14.10.6094: no anisotropy (class 13),
    // software vertex processing (class 13 in its range) and an old driver
    // (vendor class 3 in its range).
    const Dx9CompatResult r = Dx9CompatLookup(0x1002, 0x4237, Dx9DriverVersion(6, 14, 10, 6094), WINDOWS_7);
    EXPECT_EQ(r.deviceClass, 13u);
    // The rules add up to 0x400051: 0x1, then 0x10 and 0x40 for the class, then 0x400000 for the
    // driver. A lookup that stopped at its first match would lose some of them.
    EXPECT_EQ(r.compatFlags, 0x1u | 0x10 | 0x40 | 0x400000);
    // Class 10 shares the software-processing rows.
    EXPECT_TRUE(Dx9CompatLookup(0x1002, 0x4336, Dx9DriverVersion(4, 14, 10, 6496), WINDOWS_7).compatFlags & 0x40);
    // 6496 is the last build inside the range and 6497 its excluded end, so the pair of checks
    // pins the boundary.
    EXPECT_FALSE(Dx9CompatLookup(0x1002, 0x4336, Dx9DriverVersion(4, 14, 10, 6497), WINDOWS_7).compatFlags & 0x40);
}

TEST(Dx9Compat, TheFirstMatchingRangeNamesTheChip) {
    struct Case {
        uint32_t vendor, device;
        uint32_t deviceClass;
        uint32_t tierA, tierB;
        const char* vendorName;
    };
    // Class 0, a chip no range names, still gets tiers 2 and 2, both under a known vendor (0x1002,
    // 0x4C5B) and under an unknown one (0x1234).
    const Case cases[] = {
        // 0x0324 lies in two ranges: 47 comes first.
        {0x10DE, 0x0324, 47, 0, 1, "nvidia"},
        {0x10DE, 0x0325, 48, 0, 1, "nvidia"},
        // 0x0174-0x017C is listed after the class-42 range 0x0170-0x0173.
        {0x10DE, 0x0174, 45, 0, 1, "nvidia"},
        {0x10DE, 0x0040, 51, 2, 2, "nvidia"},
        {0x1002, 0x5144, 14, 1, 0, "ati"},
        {0x1002, 0x4A4E, 25, 2, 2, "ati"},
        {0x1002, 0x4C5B, 0, 2, 2, "ati"},
        {0x8086, 0x27A2, 31, 1, 1, "intel"},
        {0x3D3D, 0x3D05, 6, 2, 2, "3dlabs"},
        {0x102B, 0x0520, 34, 2, 2, "matrox"},
        {0x121A, 0x0009, 4, 2, 2, ""},
        {0x1039, 0x6300, 56, 2, 2, "sis"},
        {0x1234, 0x0009, 0, 2, 2, ""},
    };
    for (const Case& c : cases) {
        // One driver version serves all rows because flags are not compared in this test.
        const Dx9CompatResult r = Dx9CompatLookup(c.vendor, c.device, Dx9DriverVersion(7, 0, 0, 0), WINDOWS_7);
        EXPECT_EQ(r.deviceClass, c.deviceClass) << std::hex << c.vendor << " " << c.device;
        EXPECT_EQ(r.tierA, c.tierA) << std::hex << c.device;
        EXPECT_EQ(r.tierB, c.tierB) << std::hex << c.device;
        // Compares the characters; EXPECT_EQ would compare the two pointers.
        EXPECT_STREQ(r.vendorName, c.vendorName);
    }
}

using CompatApplyTest = Dx9Test;

TEST_F(CompatApplyTest, TheAdapterIdentifierAndTheSystemVersionDecide) {
    SetIdentity(0x10DE, 0x0201, Dx9DriverVersion(6, 14, 10, 6176));
    // Version 6.0 packs to 0x0006, the same value as VISTA above, and so gives system class 6.
    const SysOsVersion vista = {6, 0, 6002, SYS_VER_PLATFORM_WIN32_NT};
    SysSetOsVersion(&vista);
    Start();
    SysD3d9* d3d = Dx9D3dGet();
    // Ends the test here on null, as the calls below need the object.
    ASSERT_NE(d3d, nullptr);
    Dx9DeviceDesc desc{};
    // Must be set before the call: the description's own type decides whether the adapter is
    // looked up at all.
    desc.deviceType = DX9_DEVTYPE_HARDWARE;
    Dx9CompatApply(d3d, &desc);
    EXPECT_EQ(desc.vendorId, 0x10DEu);
    EXPECT_EQ(desc.deviceId, 0x0201u);
    // The class 43 flags of the first test (0x1, 0x1000000, 0x200000, 0x400), plus 0x2000 for
    // system class 6 and 0x400000 for driver 6.14.10.6176.
    EXPECT_EQ(desc.compatFlags, 0x1u | 0x1000000 | 0x200000 | 0x400 | 0x2000 | 0x400000);
    EXPECT_EQ(desc.tierA, 1u);
    EXPECT_EQ(desc.tierB, 1u);
    EXPECT_EQ(std::u16string(desc.vendorName), u"nvidia");

    // Anything but a hardware device is not looked up.
    Dx9DeviceDesc reference{};
    reference.deviceType = SYS_D3DDEVTYPE_REF;
    // A non-zero start value shows that the flags are cleared for such a device, not merely left
    // as they were.
    reference.compatFlags = 0x55;
    Dx9CompatApply(d3d, &reference);
    EXPECT_EQ(reference.compatFlags, 0u);
    EXPECT_EQ(reference.tierA, 2u);
    EXPECT_EQ(reference.vendorId, 0u);
}

}  // namespace
