// The graphics device held for the game context's life.
#include "engine/event/evtgr.h"

#include "engine/event/evt_test_util.h"

using namespace evttest;

namespace {

class Device : public CRefObject {};

// File-scope because the hook is a plain function pointer and cannot carry the fixture; SetUp
// resets all three.
uint32_t s_validations = 0;
uint32_t s_answer = 1;
HHandle s_validated = nullptr;

uint32_t Validate(HHandle device) {
    ++s_validations;
    s_validated = device;
    return s_answer;
}

class GrDevice : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        s_validations = 0;
        s_answer = 1;
        s_validated = nullptr;
        // The previous hook is kept so that TearDown can put it back for other tests.
        m_previous = EvtGrSetDeviceValidateProc(Validate);
        m_device = new Device;
        m_handle = HandleCreate(m_device, "HGrDevice", HandleTag("grdv"), nullptr, nullptr);
    }
    void TearDown() override {
        EventTest::TearDown();
        HandleClose(m_handle);
        EvtGrSetDeviceValidateProc(m_previous);
    }

    EvtGrDeviceValidateProc m_previous = nullptr;
    Device* m_device = nullptr;
    HHandle m_handle = nullptr;
};

HHandle s_handle = nullptr;

TEST_F(GrDevice, KeptUntilTheGameContextEnds) {
    s_handle = m_handle;
    Rec().onStart = [] { EvtGrValidateDevice(s_handle); };
    Start();
    EXPECT_EQ(s_validations, 1u);
    EXPECT_EQ(s_validated, m_handle);
    // One reference belongs to m_handle and one to the duplicate.
    EXPECT_EQ(m_device->RefCount(), 2u) << "a duplicate handle of its own";
    EventRequestExit();
    EXPECT_FALSE(Turn());
    EXPECT_EQ(m_device->RefCount(), 1u) << "released with the context";
}

TEST_F(GrDevice, MisuseAndAFailedValidationAreFatal) {
    s_handle = m_handle;
    Rec().onStart = [] {
        EXPECT_ASSERT(EvtGrValidateDevice(nullptr), "device");
        // Nothing is held yet, since the null device was refused before anything was stored.
        EXPECT_ASSERT(EvtGrReleaseDevice(), "s_grDevice");
        EvtGrValidateDevice(s_handle);
        EXPECT_ASSERT(EvtGrValidateDevice(s_handle), "!s_grDevice");
        // Needed before the next call, which would otherwise stop at "!s_grDevice" and not reach
        // the validation.
        EvtGrReleaseDevice();
        s_answer = 0;
        EXPECT_ASSERT(EvtGrValidateDevice(s_handle), "Failed to validate Gr device");
        // The failed validation still left a duplicate behind, and it has to be closed for the
        // count to return to 1.
        EvtGrReleaseDevice();
        // EvtGrValidateDevice installed the release as the game-end procedure; with no device
        // held, its assert would fire when the context ends.
        EventSetGameEndProc(nullptr);
    };
    Start();
    EXPECT_EQ(m_device->RefCount(), 1u);
}

// Until a graphics front end installs its validation, every device passes.
TEST_F(GrDevice, WithoutAFrontEndTheDeviceIsAccepted) {
    // Null replaces the Validate that SetUp installed with the accepting default, so s_validations
    // stays 0 while the device is still kept.
    EvtGrSetDeviceValidateProc(nullptr);
    s_handle = m_handle;
    Rec().onStart = [] { EvtGrValidateDevice(s_handle); };
    Start();
    EXPECT_EQ(s_validations, 0u);
    EXPECT_EQ(m_device->RefCount(), 2u);
}

}  // namespace
