#include "BoundsFitting.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ElementConversion.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// The float nearest `value` on the side away from the bounds' inside, so that the
// rounding of a sum or a root never leaves a point just outside.
float floatBelow(double value)
{
    float f = float(value);
    return double(f) > value ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}

float floatAbove(double value)
{
    float f = float(value);
    return double(f) < value ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

// How far the geometry reaches: the lowest and highest value on each axis, and the
// furthest distance from the bounding sphere's centre, balls included.
class Reach {
public:
    explicit Reach(const Vertex& sphereCentre)
        : centre{sphereCentre.x, sphereCentre.y, sphereCentre.z}
    {
    }

    void hold(const Vertex& point, float radius)
    {
        const double at[3] = {point.x, point.y, point.z};
        for (double value : at)
            if (!std::isfinite(value) || !std::isfinite(radius))
                return; // no bounds hold it
        double squared = 0;
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], at[axis] - radius);
            high[axis] = std::max(high[axis], at[axis] + radius);
            squared += (at[axis] - centre[axis]) * (at[axis] - centre[axis]);
        }
        furthest = std::max(furthest, std::sqrt(squared) + radius);
        any = true;
    }

    double centre[3];
    double low[3] = {infinity, infinity, infinity};
    double high[3] = {-infinity, -infinity, -infinity};
    double furthest = -infinity;
    bool any = false;
};

// Each side grows where the reach lies beyond it; a corner that is NaN holds
// nothing and takes the reach.
bool fitBox(Box& box, const Reach& reach)
{
    float* low[3] = {&box.min.x, &box.min.y, &box.min.z};
    float* high[3] = {&box.max.x, &box.max.y, &box.max.z};
    bool grown = false;
    for (int axis = 0; axis < 3; ++axis) {
        if (!(double(*low[axis]) <= reach.low[axis])) {
            *low[axis] = floatBelow(reach.low[axis]);
            grown = true;
        }
        if (!(reach.high[axis] <= double(*high[axis]))) {
            *high[axis] = floatAbove(reach.high[axis]);
            grown = true;
        }
    }
    return grown;
}

bool fitSphere(Sphere& sphere, const Reach& reach)
{
    for (double value : reach.centre)
        if (!std::isfinite(value))
            return false; // no radius makes it hold anything
    if (reach.furthest <= double(sphere.radius))
        return false;
    sphere.radius = floatAbove(reach.furthest);
    return true;
}

} // namespace

bool fitBounds(ColModel& model)
{
    Reach reach(model.boundingSphere.center);
    for (uint32_t i = 0; i < model.vertices.count; ++i) {
        const Vertex& v = model.vertices.data[i];
        reach.hold(Vertex{storedFixPoint(v.x), storedFixPoint(v.y), storedFixPoint(v.z)}, 0);
    }
    for (uint32_t i = 0; i < model.spheres.count; ++i)
        reach.hold(model.spheres.data[i].center, model.spheres.data[i].radius);
    for (uint32_t i = 0; i < model.boxes.count; ++i) {
        reach.hold(model.boxes.data[i].min, 0);
        reach.hold(model.boxes.data[i].max, 0);
    }
    if (!reach.any)
        return false;
    bool grown = fitBox(model.boundingBox, reach);
    return fitSphere(model.boundingSphere, reach) || grown;
}
