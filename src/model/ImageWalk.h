#pragma once

#include <functional>

class CDCMImageObject;
class CDicomContainer;
class CDicomSeries;

// The images of a hierarchy in order (patient by patient, study by study, series by series), without
// loading them; empty places are passed over.

// Calls `visit` with each series.
void ForEachSeries(CDicomContainer& container, const std::function<void(CDicomSeries&)>& visit);
// Calls `visit` with each image.
void ForEachImage(CDicomContainer& container, const std::function<void(CDCMImageObject&)>& visit);
// The first image for which `wanted` is true; null when there is none.
CDCMImageObject* FindImage(CDicomContainer& container, const std::function<bool(CDCMImageObject&)>& wanted);
