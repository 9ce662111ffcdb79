#pragma once

#include <memory>
#include <string>
#include <vector>

class CImageObject;

// One change to apply to a loaded image (window, orientation, size, filter), in the order given on
// the command line. The render, save and measure commands share these options.
struct ImageOperation {
    std::string name;
    std::vector<double> values;
    std::string word;
};

// Reads the operation option at args[i] (and its values, advancing i) into `operations`; false
// when args[i] is not one. Throws CUsageError for a malformed one.
bool ParseImageOperation(const std::vector<std::string>& args, size_t& i,
                         std::vector<ImageOperation>& operations);

// Takes args[i] as an operation (advancing i over its values) or as the one input file; throws
// CUsageError for an unknown option or a second input.
void ParseOperationOrInput(const std::vector<std::string>& args, size_t& i, std::string& input,
                           std::vector<ImageOperation>& operations);

// Opens FILE as a DICOM file, or else as a picture, and applies the operations in order (a
// --preset is looked up in the viewer's preset list); prints the failure and returns null when it
// cannot. A multi-frame image renders `frame`, the one the command uses, as its first.
std::shared_ptr<CImageObject> PrepareImage(const std::string& input, std::vector<ImageOperation>& operations,
                                           int frame = 0);
