#pragma once

#include <memory>
#include <string>
#include <vector>

class CBaseObject;

// Opens PATH as the viewer does (a folder is scanned) with the patients in ascending order and the
// first image current; empty after the import service told the user why.
std::shared_ptr<CBaseObject> OpenForExport(const std::string& path);

// The source code of "image", "series", "study", "patient" or "all"; throws CUsageError otherwise.
int ParseExportSource(const std::string& word);

// Adds the files of every DICOM object found at PATH (a file, a DICOMDIR or a folder, scanned) to
// `files`, in the hierarchy's order; false after the import service told the user why it cannot open it.
bool CollectDicomFiles(const std::string& path, std::vector<std::wstring>& files);
