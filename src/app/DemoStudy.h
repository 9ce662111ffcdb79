#pragma once

#include <string>

// Writes the synthetic demo study set into `folder` (created when missing): a head phantom CT series,
// a multi-frame cine series, an RGB secondary capture and a patient named in a national character set.
// False when a file cannot be written.
bool WriteDemoStudy(const std::string& folder);

// The folder the viewer opens when started without a path: the demo study in the user's cache
// folder, written there the first time. Empty when it cannot be written.
std::string EnsureDemoStudy();
