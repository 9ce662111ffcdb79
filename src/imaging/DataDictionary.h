#pragma once

#include <string>
#include <vector>

class DcmDataDictionary;

// DCMTK's data dictionary (the files of its default path), loaded by a parser of our own. DCMTK's loader
// takes up to six sscanf calls and a dozen allocations per line, about a third of the start-up of a
// command that renders one file; the entries are the same.
//
// Call early in main, before any other thread runs: DCMTK reads the dictionary's path from the
// environment when it creates the dictionary, so DCMDICTPATH names an empty file for that moment.
// Leaves the dictionary to DCMTK when DCMDICTPATH names the user's own files, or when it exists already.
void LoadDataDictionary();

// The files DCMTK loads when DCMDICTPATH is not set, in order.
std::vector<std::string> DefaultDataDictionaryPaths();

// How a dictionary file was loaded.
enum class DictionaryFileLoad {
    Parsed,        // by our parser
    ByDcmtk,       // by DCMTK's loader (a line outside our grammar), without errors
    FailedInDcmtk, // by DCMTK's loader, which reported errors or could not open the file
};

// Adds the entries of the dictionary file at `path` to `dictionary`, the same as DCMTK's loadDictionary
// would. A file with any line outside the grammar our parser knows goes to DCMTK's loadDictionary
// whole, so that its errors are reported and handled as DCMTK does. The entries point into text kept
// for the life of the process.
DictionaryFileLoad LoadDataDictionaryFile(DcmDataDictionary& dictionary, const char* path);
