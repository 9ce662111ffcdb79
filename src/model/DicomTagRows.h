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
        uint16_t element = 0;         // 0 on a group row
        std::wstring tag;             // "GGGG-EEEE", or "GGGG" on a group row
        std::wstring description;     // the dictionary name, "Unknown Tag & Data", or "Group"
        std::wstring vr;              // the toolkit's name of the value representation; empty on a group row
        std::wstring value;           // all values joined by '\'; empty for OB, OW, sequences and items;
                                      // the length ("12 bytes") of an element of unknown meaning (UN)
        unsigned long valueCount = 0; // the element's number of values (0 for sequences and items)
        int depth = 0;                // 0 for the data set's own elements
    };

    // Every element is listed: one the dictionary gives no VR for (UN) with its length as its value.
    // Null gives no rows. National text is converted with the character set of `dataset` itself, also
    // inside sequences.
    static std::vector<Row> Build(DcmItem* dataset);
    // Whether the row's tag, description or value contains `text`, ignoring case; an empty text
    // matches every row, a group row only then.
    static bool Matches(const Row& row, const std::wstring& text);
    // The value as a table cell shows it: a value longer than `maxLength` characters is cut after its
    // last whole value that fits, with the count of values ("1\\2\\3… (30000 values)"); the command
    // line lists values whole.
    static std::wstring ShownValue(const Row& row, size_t maxLength = 256);
};
