#pragma once

#include <string>

#include <dcmtk/dcmdata/dcobject.h>
#include <dcmtk/dcmdata/dctagkey.h>
#include <dcmtk/dcmdata/dctypes.h>
#include <dcmtk/dcmdata/dcxfer.h>

class DcmFileFormat;

// How a read of a DICOM file ended.
struct CDicomReadResult {
    // The errno when the file could not be opened (EINVAL: not a regular file); 0 when it was.
    int openError = 0;
    // A bound the file passes ("sequences nest deeper than 100 levels", "deflated data set inflates
    // past 512 MB"); empty when none.
    std::string refusal;
    // DCMTK's reason, or the exception's, when parsing failed; one line.
    std::string parseError;

    bool Good() const { return openError == 0 && refusal.empty() && parseError.empty(); }
    // The reason in one line, lower case ("not a regular file", "sequences nest deeper than ...").
    std::string Reason() const;
};

// Every read of a DICOM file goes through here: only a regular file is opened (a FIFO would block);
// the element structure, meta header included, is walked first and refused when nested too deep or
// holding too many items (DCMTK's parser recurses once per level and keeps an object per item); a
// deflated data set is inflated here, never past the decoded-pixel bound; DCMTK's exceptions and a lack
// of memory become a failure. Reads up to the first top-level tag at or past `stopTag`; values longer
// than `maxReadLength` stay in the file at `path` until asked for.
CDicomReadResult ReadDicomFile(const std::string& path, DcmFileFormat& file,
                               Uint32 maxReadLength = DCM_MaxReadLength,
                               const DcmTagKey& stopTag = DcmTagKey(0xFFFF, 0xFFFF),
                               E_GrpLenEncoding groupLength = EGL_noChange);

// Inflates the deflated data set that starts at `start` of `bytes` (a whole file) and reads it with its
// meta header into `file`, never inflating past the decoded-pixel bound. Used by ReadDicomFile and the
// folder scan's header read.
CDicomReadResult ReadDeflatedDicom(const std::string& bytes, size_t start, DcmFileFormat& file,
                                   const DcmTagKey& stopTag = DcmTagKey(0xFFFF, 0xFFFF));
