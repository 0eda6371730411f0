// The perspective that follows the window's shape. Apart from the stacks,
// so that a program using transforms without a device links no back end.
#include "engine/gr/device/grdevice.h"
#include "engine/gr/transform/grtransform.h"

void GrTransformPerspectiveWindow(uint32_t kind, float fov, float depth, uint32_t type) {
    uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_BACK_BUFFER_X);
    uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_BACK_BUFFER_Y);
    float aspect = width && height ? float(width) / float(height) : 1.0f;
    GrTransformPerspective(kind, fov, depth, aspect, type);
}
