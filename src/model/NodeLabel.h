#pragma once

#include <string>

class CBaseObject;

// The text that names a node of an opened hierarchy in the browser: "All Patients" for the root,
// the label of a patient, study or series, the file name of an image ("Instance 12" for a DICOM
// image named by its UID, as archives name them, when it has an Instance Number). Empty for
// anything else.
std::wstring GetNodeLabel(const CBaseObject* object);

class CDicomContainer;

// The title of a document showing one study, as a study retrieved from an archive is named: the
// first patient's label and its first study's description, else its date ("Doe^Jane - 2024-06-01"),
// else its label. Empty when the tree holds no study.
std::wstring GetStudyTitle(CDicomContainer& container);
