// The conformance suite on the null and mute devices.
#include "engine/sound/mutedev.h"
#include "engine/sound/nulldev.h"
#include "engine/sound/snddevice_conformance_testing.h"

namespace {

INSTANTIATE_TEST_SUITE_P(Devices, SndDeviceConformance,
                         ::testing::Values(SndDeviceCase{"Null", SndNullDevice, false},
                                           SndDeviceCase{"Mute", SndMuteDevice, true}),
                         [](const ::testing::TestParamInfo<SndDeviceCase>& info) { return info.param.name; });

}  // namespace
