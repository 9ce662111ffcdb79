/*
 * Copies the Encapsulated Document element's bytes out of a DICOM data set, cutting them to the
 * Encapsulated Document Length when that fits, and reads the MIME type as one printable line.
 */
#include "report/EncapsulatedDocument.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>

#include "report/ReportText.h"

bool GetEncapsulatedDocument(DcmDataset& dataset, std::string& bytes, std::string& mimeType,
                             std::string& error) {
    DcmElement* element = nullptr;
    if (dataset.findAndGetElement(DCM_EncapsulatedDocument, element).bad() || !element) {
        error = "holds no encapsulated document";
        return false;
    }
    Uint8* data = nullptr;
    // An empty element is not asked for its array, so it gives empty bytes and `data` stays null.
    if (element->getLength() > 0 && (element->getUint8Array(data).bad() || !data)) {
        error = "its encapsulated document cannot be read";
        return false;
    }
    size_t length = element->getLength();
    // The declared length is believed only when it fits in what is stored.
    Uint32 declared = 0;
    if (dataset.findAndGetUint32(DCM_EncapsulatedDocumentLength, declared).good() && declared <= length)
        length = declared;
    if (length > 0)
        bytes.assign(reinterpret_cast<const char*>(data), length);
    else
        bytes.clear();
    OFString mime;
    dataset.findAndGetOFString(DCM_MIMETypeOfEncapsulatedDocument, mime);
    // Code page 0 reads the value as UTF-8, and an absent MIME type gives an empty string.
    mimeType = ReportLineText(mime.c_str(), 0);
    return true;
}
