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

// How far the model's geometry reaches from `centre`.
Reach reachOf(const ColModel& model, const Vertex& centre)
{
    Reach reach(centre);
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
    return reach;
}

bool finite(const Vertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Whether all ten bound values (both box corners, the sphere's centre and radius)
// are finite numbers.
bool boundsAreFinite(const ColModel& model)
{
    return finite(model.boundingBox.min) && finite(model.boundingBox.max) &&
           finite(model.boundingSphere.center) && std::isfinite(model.boundingSphere.radius);
}

} // namespace

bool fitBounds(ColModel& model)
{
    const Reach reach = reachOf(model, model.boundingSphere.center);
    if (!reach.any)
        return false;
    bool grown = fitBox(model.boundingBox, reach);
    return fitSphere(model.boundingSphere, reach) || grown;
}

bool fitNonFiniteBounds(ColModel& model)
{
    if (boundsAreFinite(model))
        return false;
    // Nothing of the source's bounds is kept: the box is made from the reach alone
    // (a NaN corner takes it), the sphere is centred in that box and reaches as far
    // as the geometry does. A model without geometry gets bounds of zero.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    model.boundingBox = Box{{notANumber, notANumber, notANumber}, {notANumber, notANumber, notANumber}};
    const Reach boxReach = reachOf(model, Vertex{0, 0, 0});
    if (!boxReach.any) {
        model.boundingBox = Box{};
        model.boundingSphere = Sphere{};
        return true;
    }
    fitBox(model.boundingBox, boxReach);
    const Box& box = model.boundingBox;
    model.boundingSphere.center = Vertex{float((double(box.min.x) + box.max.x) / 2),
                                         float((double(box.min.y) + box.max.y) / 2),
                                         float((double(box.min.z) + box.max.z) / 2)};
    model.boundingSphere.radius = notANumber;
    fitSphere(model.boundingSphere, reachOf(model, model.boundingSphere.center));
    return true;
}
