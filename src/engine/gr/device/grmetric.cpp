// The device's modes, their metrics and the settings change mask, from the
// front end's users (gr.h) and from the back end (accessor slots 2 to 9).
#include "core/error/error.h"
#include "engine/gr/gr.h"
#include "engine/gr/device/grdevice.h"

namespace {

// The change bit of each metric; 0 for those only the back end writes.
constexpr uint32_t METRIC_CHANGE_BITS[GR_DEVICE_METRICS] = {
    0x1,     0x4,    0x8,    0x10,   0x20,    0x100, 0x400, 0x400, 0x800, 0x1000, 0x2000, 0x2000, 0x4000,
    0x8000,  0x20000, 0x800, 0x82400, 0,      0,     0,     0,     0,     0,      0,      0,      0,
};

// The value and its valid bit are stored for any mode, but a change is marked only for the mode in
// use. Metric 2 sets valid bit 0x4 and, when marked, change bit 0x8. The old value is not
// compared, so storing the same value again marks it again.
void StoreMetric(CGrDevice* ptr, uint32_t mode, uint32_t metric, uint32_t value, uint32_t mark) {
    ptr->m_metrics[mode][metric] = value;
    ptr->m_validMetrics[mode] |= 1u << metric;
    if (mark && mode == ptr->m_mode)
        ptr->m_changeMask |= METRIC_CHANGE_BITS[metric];
}

// Setting the mode already in use marks nothing. A real change marks everything, since each metric
// is kept per mode and may differ in the new one.
void StoreMode(CGrDevice* ptr, uint32_t mode, uint32_t mark) {
    if (mode == ptr->m_mode)
        return;
    ptr->m_mode = mode;
    if (mark)
        ptr->m_changeMask = GR_CHANGE_ALL;
}

// Readers bring the back end up to date first, unless a frame is open.
void SendSettingsOutsideFrame(CGrDevice* ptr) {
    // Within a frame the stored values are read as they stand, and pending changes wait for the
    // next sub-frame to open.
    if (!ptr->InFrame())
        IGrDeviceSendSettings(ptr);
}

uint32_t ReadMetric(const CGrDevice* ptr, uint32_t mode, uint32_t metric) {
    // The mode is checked before it is used as an index. A metric never stored reads as 0, which
    // callers cannot tell from a stored 0.
    if (mode >= GR_DEVICE_MODES || !(ptr->m_validMetrics[mode] >> metric & 1))
        return 0;
    return ptr->m_metrics[mode][metric];
}

}  // namespace

// Gives 0 for a metric whose change is not announced to the back end.
uint32_t IGrDeviceMetricChangeBit(uint32_t metric) {
    ASSERT(metric < GR_DEVICE_METRICS);
    return METRIC_CHANGE_BITS[metric];
}

uint32_t IGrDeviceGetShaderQuality(uint32_t deviceId) {
    const CGrDevice* ptr = IGrDeviceGetById(deviceId);
    // With no usable mode, or no quality stored for it, the answer is the default and not the 0
    // that ReadMetric would give.
    if (ptr->m_mode >= GR_DEVICE_MODES || !(ptr->m_validMetrics[ptr->m_mode] >> GR_METRIC_SHADER_QUALITY & 1))
        return GR_DEFAULT_SHADER_QUALITY;
    return ptr->m_metrics[ptr->m_mode][GR_METRIC_SHADER_QUALITY];
}

// ---------------------------------------------------------------------------
// Users

void GrDeviceSetMode(HGrDevice device, uint32_t mode) {
    CGrDevice* ptr = IGrDeviceGet(device);
    if (mode >= GR_MODES) {
        ErrorAssert("mode < GR_MODES", __FILE__, __LINE__);
        return;
    }
    // A user's change is marked, so that the next settings packet tells the back end.
    StoreMode(ptr, mode, 1);
}

uint32_t GrDeviceGetMode(HGrDevice device) {
    // A null handle with no current device gets an answer here, before a device is looked up.
    if (!device && !IGrDeviceGetCurrent())
        return GR_DEVICE_NO_MODE;
    CGrDevice* ptr = IGrDeviceGet(device);
    // The settings go out before m_mode is read, so a mode stored by the back end during the flush
    // is the one returned.
    SendSettingsOutsideFrame(ptr);
    return ptr->m_mode;
}

void GrDeviceSetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric, uint32_t value) {
    CGrDevice* ptr = IGrDeviceGet(device);
    if (mode >= GR_MODES) {
        ErrorAssert("mode < GR_MODES", __FILE__, __LINE__);
        return;
    }
    if (metric >= GR_METRICS) {
        ErrorAssert("metric < GR_METRICS", __FILE__, __LINE__);
        return;
    }
    // Users may read these two but not set them. The back end stores them through
    // IGrDeviceSetModeMetric, which checks only the ranges.
    if (metric == GR_METRIC_TEXTURE_MAX_CX || metric == GR_METRIC_TEXTURE_MAX_CY) {
        ErrorAssert("(metric != GR_METRIC_TEXTURE_MAX_CX) && (metric != GR_METRIC_TEXTURE_MAX_CY)", __FILE__,
                    __LINE__);
        return;
    }
    StoreMetric(ptr, mode, metric, value, 1);
}

uint32_t GrDeviceGetMetric(HGrDevice device, uint32_t metric) {
    CGrDevice* ptr = IGrDeviceGet(device);
    if (metric >= GR_METRICS) {
        ErrorAssert("metric < GR_METRICS", __FILE__, __LINE__);
        return 0;
    }
    SendSettingsOutsideFrame(ptr);
    // The mode is read after the settings are sent, for the same reason as in GrDeviceGetMode.
    return ReadMetric(ptr, ptr->m_mode, metric);
}

uint32_t GrDeviceGetModeMetric(HGrDevice device, uint32_t mode, uint32_t metric) {
    CGrDevice* ptr = IGrDeviceGet(device);
    if (mode >= GR_MODES) {
        ErrorAssert("mode < GR_MODES", __FILE__, __LINE__);
        return 0;
    }
    if (metric >= GR_METRICS) {
        ErrorAssert("metric < GR_METRICS", __FILE__, __LINE__);
        return 0;
    }
    SendSettingsOutsideFrame(ptr);
    return ReadMetric(ptr, mode, metric);
}

uint32_t GrDeviceValidate(HGrDevice device) {
    CGrDevice* ptr = IGrDeviceGet(device);
    // Sending settings flushes the queues, so a call in the middle of a sub-frame is refused with
    // 0.
    if (ptr->InSubFrame()) {
        ErrorAssert("!ptr->InSubFrame()", __FILE__, __LINE__);
        return 0;
    }
    // Returns 1 when nothing was pending as well as after a flush that worked, and 0 when the
    // flush failed.
    return IGrDeviceSendSettings(ptr);
}

// ---------------------------------------------------------------------------
// The back end

void IGrDeviceGetConstants(uint32_t deviceId, uint32_t* count, const float** values) {
    // The stored floats are counted in groups of four, so 12 floats give a count of 3. The pointer
    // leads into the device's own array.
    const CGrDevice* ptr = IGrDeviceGetById(deviceId);
    *count = ptr->m_constants.Count() / 4;
    *values = ptr->m_constants.Ptr();
}

uint32_t IGrDeviceGetMetric(uint32_t deviceId, uint32_t metric, uint32_t* value) {
    // An unknown device, a metric out of range or one never stored returns 0 and leaves *value as
    // it was, so callers must test the result first.
    const CGrDevice* ptr = IGrDeviceFind(deviceId);
    if (!ptr || metric >= GR_DEVICE_METRICS || ptr->m_mode >= GR_DEVICE_MODES ||
        !(ptr->m_validMetrics[ptr->m_mode] >> metric & 1))
        return 0;
    *value = ptr->m_metrics[ptr->m_mode][metric];
    return 1;
}

uint32_t IGrDeviceGetMode(uint32_t deviceId, uint32_t* mode) {
    const CGrDevice* ptr = IGrDeviceFind(deviceId);
    // Here too *mode is written only when the result is 1.
    if (!ptr || ptr->m_mode >= GR_DEVICE_MODES)
        return 0;
    *mode = ptr->m_mode;
    return 1;
}

void* IGrDeviceGetParentWindow(uint32_t deviceId) {
    IGrDeviceGetById(deviceId);
    return nullptr;
}

const char* IGrDeviceGetTitle(uint32_t deviceId) {
    const CGrDevice* ptr = IGrDeviceGetById(deviceId);
    return ptr->m_title ? ptr->m_title : "Untitled";
}

// With mark 0 the value is stored without a change bit, so what the back end reports about itself
// is not sent back to it as a new setting.
void IGrDeviceSetModeMetric(uint32_t deviceId, uint32_t mode, uint32_t metric, uint32_t value, uint32_t mark) {
    CGrDevice* ptr = IGrDeviceGetById(deviceId);
    ASSERT_MSG(mode < GR_DEVICE_MODES, "mode < GR_MODES");
    ASSERT_MSG(metric < GR_DEVICE_METRICS, "metric < GR_METRICS");
    StoreMetric(ptr, mode, metric, value, mark);
}

void IGrDeviceSetMode(uint32_t deviceId, uint32_t mode, uint32_t mark) {
    CGrDevice* ptr = IGrDeviceGetById(deviceId);
    ASSERT_MSG(mode < GR_DEVICE_MODES, "mode < GR_MODES");
    // With mark 0 the mode changes but m_changeMask keeps whatever was already pending.
    StoreMode(ptr, mode, mark);
}

void IGrDeviceNotifyReset(uint32_t deviceId) {
    CGrDevice* ptr = IGrDeviceGetById(deviceId);
    ++ptr->m_resetCount;
    // The next GrDeviceEndFrame passes this on in its present packet and clears it, so one present
    // is skipped for each reset, or for several resets within a frame.
    ptr->m_skipPresent = 1;
    // Whatever the back end kept through the reset, the lights go again
    // rather than trusting slots filled before it.
    if (GrDeviceHookProc releaseLights = IGrDeviceGetHook(GR_HOOK_RELEASE_LIGHTS))
        releaseLights(deviceId);
}
