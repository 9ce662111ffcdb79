#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DcmItem;

// The rows of the DICOM tags listing: every element of a data set, depth first into sequences and their
// items, with a "Group" row before the first element of each run of one group among the data set's own
// elements. A sequence's items are rows "Item 1", "Item 2", ... one level deeper than the sequence,
// their elements one level deeper again.
class CDicomTagRows {
public:
    struct Row {
        bool groupRow = false;
        uint16_t group = 0;
        uint16_t element = 0;     // 0 on a group row
        std::wstring tag;         // "GGGG-EEEE", or "GGGG" on a group row
        std::wstring description; // the dictionary name, "Unknown Tag & Data", or "Group"
        std::wstring vr;          // the toolkit's name of the value representation; empty on a group row
        std::wstring value;       // all values joined by '\'; empty for OB, OW, sequences and items;
                                  // the length ("12 bytes") of an element of unknown meaning (UN)
        int depth = 0;            // 0 for the data set's own elements
    };

    // Every element is listed: one the dictionary gives no VR for (UN) with its length as its value.
    // Null gives no rows. National text is converted with the character set of `dataset` itself, also
    // inside sequences.
    static std::vector<Row> Build(DcmItem* dataset);
    // Whether the row's tag, description or value contains `text`, ignoring case; an empty text
    // matches every row, a group row only then.
    static bool Matches(const Row& row, const std::wstring& text);
};
