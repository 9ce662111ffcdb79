#pragma once

#include <string>

// Writes the synthetic demo study set into `folder` (created when missing): a head phantom CT series,
// a multi-frame cine series, an RGB secondary capture and a patient named in a national character set.
// False when a file cannot be written.
bool WriteDemoStudy(const std::string& folder);

// The demo's head patient and the Study IDs of its current study (axial, coronal and sagittal series)
// and of its prior study (axial): what the viewer shows side by side when it opens the demo.
constexpr const wchar_t* kDemoHeadPatientId = L"VM-HEAD-01";
constexpr const wchar_t* kDemoCurrentStudyId = L"1001";
constexpr const wchar_t* kDemoPriorStudyId = L"0901";

// The folder the viewer opens when started without a path: the demo study in the user's cache
// folder, written there the first time. Empty when it cannot be written.
std::string EnsureDemoStudy();
