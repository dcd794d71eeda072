/*
 * Plain value types for positions, scales and colours, with the arithmetic the engine needs on
 * them. Apart from +=, the operators return new values, and nearly everything is constexpr, so
 * constants can be built at compile time. Vec3 carries the arithmetic that Lerp and Distance build
 * on.
 */
#pragma once
// Small value types of the table: positions in table units, colours in 0..1.
#include <cmath>
#include <cstring>

namespace pelmora {

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr bool operator==(const Vec2&) const = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    // Component-wise product, for scales.
    constexpr Vec3 Scaled(const Vec3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    // Compares as floats do: 0 equals -0 and NaN differs from itself, the opposite of SameBits in
    // both cases when the NaN bits match.
    constexpr bool operator==(const Vec3&) const = default;
    static constexpr Vec3 One() { return {1, 1, 1}; }
};

// The very same value, bit for bit (0 and -0 differ): writing it again would change nothing.
inline bool SameBits(const Vec3& a, const Vec3& b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

// t is not clamped: from x = 2 to x = 6, t = 0.25 gives 3 and t = 1.5 overshoots to 8.
inline Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }
inline float Distance(const Vec3& a, const Vec3& b) {
    Vec3 d = b - a;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    // Maps 0..255 onto 0..1, so 51 becomes 0.2; values outside that range are not clamped.
    static constexpr Color FromBytes(int r, int g, int b, int a = 255) {
        return {static_cast<float>(r) / 255.f, static_cast<float>(g) / 255.f, static_cast<float>(b) / 255.f,
                static_cast<float>(a) / 255.f};
    }
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Cyan() { return {0, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
};

}  // namespace pelmora
