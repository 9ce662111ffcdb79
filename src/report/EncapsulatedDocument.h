#pragma once

#include <string>

class DcmDataset;

// The document an Encapsulated PDF, CDA or other encapsulated-document object holds, as stored: its
// Encapsulated Document Length, when given, cuts the padding byte an odd length needed. Returns false
// with a one-line reason when the object holds no such document. `mimeType` receives the declared
// MIME Type of Encapsulated Document (empty when absent).
bool GetEncapsulatedDocument(DcmDataset& dataset, std::string& bytes, std::string& mimeType,
                             std::string& error);
