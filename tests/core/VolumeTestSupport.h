#pragma once

#include <functional>
#include <string>
#include <vector>

#include "geometry/Vector3.h"

// A synthetic stack of CT slices for the volume tests, in patient coordinates that the tests know
// independently of the code under test: voxel (i, j, k) has its centre at
// origin + row·i·columnSpacing + column·j·rowSpacing + step·places[k].
struct CStackDesc {
    unsigned columns = 16;
    unsigned rows = 12;
    unsigned slices = 10;
    Vector3 origin{-20, -30, 40};
    Vector3 row{1, 0, 0};
    Vector3 column{0, 1, 0};
    Vector3 step{0, 0, 2};
    double columnSpacing = 1; // between columns, along `row`
    double rowSpacing = 1;    // between rows, along `column`
    // Where each slice lies, in steps; empty: 0, 1, 2, ...
    std::vector<double> places;
    // Files (and instance numbers) in the opposite order of the slices.
    bool reverseFiles = false;
    // One multi-frame file with a position per frame instead of a file per slice.
    bool multiFrame = false;
    std::string rescaleSlope = "1";
    std::string rescaleIntercept = "-1024";
    // Per-slice intercepts (overrides rescaleIntercept) when not empty.
    std::vector<std::string> intercepts;
    std::string seriesUid = "1.2.826.0.1.3680043.9.7777.330";
    // Stored value of voxel (i, j, k); default 100.
    std::function<int(unsigned i, unsigned j, unsigned k)> value;

    double Place(unsigned k) const { return places.empty() ? double(k) : places[k]; }
    Vector3 VoxelCentre(double i, double j, double k) const;
    unsigned SliceCount() const { return places.empty() ? slices : static_cast<unsigned>(places.size()); }
};

// Writes the stack into `folder` (slice files s000.dcm, ... or one frames.dcm); false on failure.
bool WriteStack(const CStackDesc& desc, const std::string& folder);
// The files WriteStack wrote, in their names' order.
std::vector<std::wstring> StackFiles(const std::string& folder);

// `v` turned by `degrees` about the unit `axis`.
Vector3 Turned(const Vector3& v, const Vector3& axis, double degrees);
// Solves a·x + b·y + c·z = v by Cramer's rule.
Vector3 Solve(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& v);
