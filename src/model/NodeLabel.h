#pragma once

#include <string>

class CBaseObject;

// The text that names a node of an opened hierarchy in the browser: "All Patients" for the root,
// the label of a patient, study or series, the file name of an image. Empty for anything else.
std::wstring GetNodeLabel(const CBaseObject* object);
