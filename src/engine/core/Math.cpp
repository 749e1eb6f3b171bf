/*
 * Holds the rotation, colour and smoothing maths that is too long for inline code. Rotations are
 * built by AngleAxis, combined by Euler and taken apart again by eulerAngles, so those last two
 * must agree on the axis order. Angles go in and come out in degrees and are radians only inside.
 * The scalar SmoothDamp runs through the vector one, so both move alike.
 */
#include "engine/core/Math.h"

#include <fmt/format.h>

namespace engine {

Quat Quat::Euler(float xDeg, float yDeg, float zDeg) {
    const Quat qx = AngleAxis(xDeg, {1, 0, 0});
    const Quat qy = AngleAxis(yDeg, {0, 1, 0});
    const Quat qz = AngleAxis(zDeg, {0, 0, 1});
    // The rightmost factor acts first: a vector turns about z, then x, then y. Changing this order
    // would break eulerAngles.
    return (qy * qx * qz).normalized();
}

Quat Quat::AngleAxis(float deg, Vec3 axis) {
    const Vec3 n = axis.normalized();
    // A quaternion stores half the angle: 90 degrees about y gives (0, 0.707, 0, 0.707).
    const float half = deg * kDeg2Rad * 0.5f;
    const float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quat Quat::normalized() const {
    const float m = std::sqrt(x * x + y * y + z * z + w * w);
    // A length near zero has no direction to keep, so it becomes the identity instead of a
    // division by almost nothing.
    return m > 1e-8f ? Quat{x / m, y / m, z / m, w / m} : identity();
}

Quat Quat::Slerp(Quat a, Quat b, float t) {
    t = Mathf::Clamp01(t);
    float cosTheta = Dot(a, b);
    // q and -q are the same rotation, so flipping b when the dot is negative takes the shorter way
    // round.
    if (cosTheta < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        cosTheta = -cosTheta;
    }
    // Here sinTheta nears zero and the divisions below would lose precision. The limit is met when
    // the rotations differ by less than about 3.6 degrees.
    if (cosTheta > 0.9995f) {  // nearly equal: a normalised lerp is exact enough
        return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                    a.w + (b.w - a.w) * t}
            .normalized();
    }
    const float theta = std::acos(cosTheta);
    const float sinTheta = std::sin(theta);
    const float wa = std::sin((1 - t) * theta) / sinTheta;
    const float wb = std::sin(t * theta) / sinTheta;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

float Quat::Angle(Quat a, Quat b) {
    // The absolute value makes q and -q count as equal, so results stay within 0 to 180. The cap
    // keeps rounding from pushing acos out of its domain.
    const float d = std::min(std::fabs(Dot(a.normalized(), b.normalized())), 1.0f);
    return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * kRad2Deg;
}

Vec3 Quat::operator*(Vec3 v) const {
    const Vec3 u{x, y, z};
    // Gives the same result as q * v * conjugate(q) with two cross products. This holds for a unit
    // quaternion only, and nothing is normalised here.
    const Vec3 t = Vec3::Cross(u, v) * 2.0f;
    return v + t * w + Vec3::Cross(u, t);
}

Vec3 Quat::eulerAngles() const {
    // Inverse of Euler(): rotation order z, x, y.
    const Quat q = normalized();
    const float sinX = Mathf::Clamp(2 * (q.w * q.x - q.y * q.z), -1, 1);
    float ex = std::asin(sinX);
    float ey, ez;
    if (std::fabs(sinX) < 0.9999f) {
        ey = std::atan2(2 * (q.x * q.z + q.w * q.y), 1 - 2 * (q.x * q.x + q.y * q.y));
        ez = std::atan2(2 * (q.x * q.y + q.w * q.z), 1 - 2 * (q.x * q.x + q.z * q.z));
    } else {
        // Within about 0.8 degrees of x = ±90, y and z turn about the same line and can't be told
        // apart, so the whole turn goes to y and z is 0.
        ey = std::atan2(-2 * (q.x * q.z - q.w * q.y), 1 - 2 * (q.y * q.y + q.z * q.z));
        ez = 0;
    }
    auto wrap = [](float rad) {
        float d = std::fmod(rad * kRad2Deg, 360.0f);
        if (d < 0) d += 360.0f;
        // Brings a tiny negative angle back to 0 instead of nearly 360; -90 still comes out as
        // 270.
        if (d >= 360.0f - 1e-4f) d = 0;
        return d;
    };
    return {wrap(ex), wrap(ey), wrap(ez)};
}

bool Color::FromHex(const std::string& hex, Color& out) {
    if ((hex.size() != 7 && hex.size() != 9) || hex[0] != '#') return false;
    // Alpha starts opaque and is replaced only by a fourth pair: "#ff8000" gives 255, 128, 0, 255.
    // `out` is untouched on failure.
    unsigned v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < (hex.size() - 1) / 2; ++i) {
        unsigned byte = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char c = hex[1 + i * 2 + k];
            unsigned d;
            if (c >= '0' && c <= '9')
                d = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                d = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                d = unsigned(c - 'A' + 10);
            else
                return false;
            byte = byte * 16 + d;
        }
        v[i] = byte;
    }
    out = {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
    return true;
}

namespace Mathf {
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed) {
    // One axis of the vector form.
    Vec3 v{velocity, 0, 0};
    const Vec3 out =
        engine::SmoothDamp({current, 0, 0}, {target, 0, 0}, v, smoothTime, deltaTime, maxSpeed);
    velocity = v.x;
    return out.x;
}
}  // namespace Mathf

Vec3 SmoothDamp(Vec3 current, Vec3 target, Vec3& velocity, float smoothTime, float deltaTime,
                float maxSpeed) {
    // Velocity is left alone too, and the division by deltaTime below can't meet zero.
    if (deltaTime <= 0) return current;
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    Vec3 change = current - target;
    const Vec3 originalTo = target;
    // Limits speed by shortening the distance: from 0 to 10 with maxSpeed 5 and smoothTime 1, the
    // step aims at 5. originalTo keeps the real target for the crossing test.
    change = Vec3::ClampMagnitude(change, maxSpeed * smoothTime);
    target = current - change;
    const Vec3 temp = (velocity + change * omega) * deltaTime;
    velocity = (velocity - temp * omega) * exp;
    Vec3 output = target + (change + temp) * exp;
    // Never pass the target: if the step crossed it, stop there.
    if (Vec3::Dot(originalTo - current, output - originalTo) > 0) {
        output = originalTo;
        // Both points are equal by now, so the velocity handed to the next call is zero.
        velocity = (output - originalTo) / deltaTime;
    }
    return output;
}

}  // namespace engine
