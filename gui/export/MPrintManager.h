#pragma once

#include <memory>
#include <string>

#include <wx/gdicmn.h>

#include "export/PrintLayout.h"

class wxDC;
class CDCMImageObject;
class CImageObject;
class CVelmoraDoc;
struct CPrintOptions;

// Draws the printed pages of a document's current image: a header band (page number, patient and
// series lines), a footer band (page number, the print text) and the image area, where a
// multi-frame DICOM image may be laid out several frames to a page. Pages are drawn in the device
// pixels of any wxDC (printer, preview, memory bitmap) whose resolution the caller gives. Made for
// one print job or preview.
class CMPrintManager {
public:
    // `document` is not owned; `options` are shared with the settings (null: the defaults).
    CMPrintManager(CVelmoraDoc* document, std::shared_ptr<CPrintOptions> options);
    virtual ~CMPrintManager() = default;

    // 0 without a current image; 1 unless all frames of a DICOM image are printed; otherwise the
    // frames divided by the images per page, rounded up.
    int GetPageCount() const;
    // Draws page `page` (from 1) into `pageRect`; `pixelsPerInch` is the resolution of the dc's
    // logical units. Leaves a multi-frame image at the last frame printed.
    void PrintPage(wxDC& dc, const wxRect& pageRect, int page, const wxSize& pixelsPerInch);
    // Draws the image's current frame and its visible annotations into `cell`: one image pixel per
    // millimetre when that fits, otherwise scaled to fit keeping the aspect; centred. False when
    // nothing could be copied (the cell stays blank).
    bool PrintImage(wxDC& dc, CImageObject& image, const wxRect& cell, const wxSize& pixelsPerInch);

    // The header's two lines: name [sex] birth date, then modality, series date and time.
    static std::wstring GetDicomInfoText(CDCMImageObject& image);

    const CPrintOptions& GetOptions() const { return *options; }

private:
    void DrawHeader(wxDC& dc, const CPrintLayout::Rect& band, int page, int pixelsPerInchY);
    void DrawFooter(wxDC& dc, const CPrintLayout::Rect& band, int page, int pixelsPerInchY);
    void DrawImages(wxDC& dc, const CPrintLayout& layout, const CPrintLayout::Rect& area, int page,
                    const wxSize& pixelsPerInch);
    // "Arial Black" 8 points on a device of `pixelsPerInchY`.
    void SelectBandFont(wxDC& dc, int pixelsPerInchY) const;

    CVelmoraDoc* document;
    std::shared_ptr<CPrintOptions> options;
};
