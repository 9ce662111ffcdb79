#pragma once

#include <cmath>

// A point or direction in patient coordinates: millimetres along the patient's left (x), posterior
// (y) and head (z) directions, as DICOM's Image Position and Orientation (Patient) give them.
struct Vector3 {
    double x = 0;
    double y = 0;
    double z = 0;

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double Dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vector3 Cross(const Vector3& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    double Length() const { return std::sqrt(Dot(*this)); }
    // The unit vector of the same direction; the zero vector stays zero.
    Vector3 Normalized() const {
        const double length = Length();
        return length > 0 ? *this * (1 / length) : Vector3{};
    }
};
