#pragma once

#include <string>

class DcmDataset;

// Whether the object's SOP class is one of the structured reports DCMTK's dcmsr reads (key object
// selection documents included).
bool IsStructuredReport(DcmDataset& dataset);

// The report as plain text: a header (patient, study, title, kind, completion and verification flags,
// author, date), a blank line, then one content item per line indented two spaces per level of the
// content tree, "Concept name: value unit". Returns false with a one-line reason when dcmsr cannot
// read the document.
bool DescribeStructuredReport(DcmDataset& dataset, std::string& text, std::string& error);
