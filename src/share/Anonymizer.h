#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "share/DeidentificationProfile.h"

class DcmItem;

// De-identifies data sets under the Basic Application Level Confidentiality Profile. One anonymizer
// serves one export: the same source UID always becomes the same new UID, so references between the
// exported objects (series, frames of reference, presentation states) still hold.
class CAnonymizer {
public:
    struct Identity {
        // The Patient's Name and Patient ID the copies get; empty values by default.
        std::string patientName;
        std::string patientId;
    };

    CAnonymizer(const CDeidentifyOptions& options, const Identity& identity);

    // Applies the profile to a data set in place, at every nesting depth, and records how it was
    // de-identified (Patient Identity Removed, De-identification Method and its Code Sequence).
    void Apply(DcmItem& dataset);
    // The new UID for a source UID, made on first use.
    std::string MapUid(const std::string& uid);

    // Whether the image may carry identifying text in its pixels: Burned In Annotation is YES, or it is
    // absent and the object is of a kind that usually has it (ultrasound, secondary capture, scanned
    // documents).
    static bool MayHaveBurnedInText(DcmItem& dataset);

private:
    void ApplyToItem(DcmItem& item, unsigned depth);
    void RecordMethod(DcmItem& dataset);

    CDeidentifyOptions options;
    Identity identity;
    std::map<std::string, std::string> uids;
};

// The result of writing de-identified copies.
struct CAnonymizeSummary {
    std::vector<std::wstring> written;
    // Sources left out because they may show identifying text in their pixels.
    std::vector<std::wstring> burnedIn;
    // Sources that could not be read or written, with the reason.
    std::vector<std::pair<std::wstring, std::wstring>> failed;
    bool cancelled = false;
};

// Writes a de-identified copy of each source DICOM file into `folder` (which must exist), named
// IM000001.dcm, IM000002.dcm, ... after the names already there, each through a temporary file. Images
// that may have burned-in text are left out unless `includeBurnedIn`. `progress` is called after each
// source with the number done; returning false cancels.
CAnonymizeSummary WriteAnonymizedCopies(const std::vector<std::wstring>& sources, const std::wstring& folder,
                                        CAnonymizer& anonymizer, bool includeBurnedIn,
                                        const std::function<bool(size_t)>& progress = {});
