#pragma once

#include <memory>
#include <string>

class CBaseObject;

// Opens PATH as the viewer does (a folder is scanned) with the patients in ascending order and the
// first image current; empty after the import service told the user why.
std::shared_ptr<CBaseObject> OpenForExport(const std::string& path);

// The source code of "image", "series", "study", "patient" or "all"; throws CUsageError otherwise.
int ParseExportSource(const std::string& word);
