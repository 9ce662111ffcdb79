/*
 * Tests printing: the print manager's page count and drawn pages, the header and footer bands,
 * multi-frame grids, the setup dialog that edits CPrintOptions, and the preview opened from a
 * document. Each test opens a CVelmoraDoc on a generated DICOM file through the fixture and builds
 * a CMPrintManager over it with a shared options object. It renders a page onto a white bitmap at
 * 100 pixels per inch and samples pixels against rectangles worked out by hand or from
 * CPrintLayout. Printing moves the image's current frame, so tests reset it first or check where
 * it ends up.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/print.h>
#include <wx/textctrl.h>

#include "ScopedServices.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "app/VLSetting.h"
#include "document/VelmoraDoc.h"
#include "export/MPrintManager.h"
#include "export/PrintCommands.h"
#include "export/PrintLayout.h"
#include "export/PrintOptions.h"
#include "export/VLPrintDialog.h"
#include "imaging/DCMImageObject.h"
#include "picture/Picture.h"
#include "util/MessageService.h"
#include "view/WxPicture.h"

namespace {

// Device resolution handed to PrintPage and to CPrintLayout alike, so layout rectangles and
// rendered pixels share one scale.
constexpr int kPpi = 100;

// A grey image whose frames are each one shade: frame f has the value 10 + 12 f.
CSyntheticImage UniformFrames(unsigned frames, unsigned columns, unsigned rows) {
    CSyntheticImage desc;
    desc.columns = columns;
    desc.rows = rows;
    desc.frames = frames;
    desc.bitsAllocated = 8;
    desc.windowCenter = "128";
    desc.windowWidth = "256";
    // Frame 0 is 10 and frame 19 is 238; the window of centre 128 and width 256 covers all of
    // these, so frames stay told apart after windowing.
    desc.pixel = [](unsigned frame, unsigned, unsigned, unsigned) {
        return static_cast<int>(10 + 12 * frame);
    };
    return desc;
}

// Fixture owning a temporary folder; each Open writes the next numbered file, so several documents
// can live in one test.
class PrintTest : public testing::Test {
protected:
    // A document on one generated file.
    std::unique_ptr<CVelmoraDoc> Open(const CSyntheticImage& desc) {
        // files++ names this file; the open below rebuilds the same name from files - 1 because
        // the counter has already moved on.
        const std::string path = folder.File("image" + std::to_string(files++) + ".dcm");
        EXPECT_TRUE(WriteSyntheticImage(desc, path));
        auto doc = std::make_unique<CVelmoraDoc>();
        EXPECT_TRUE(doc->OnOpenDocument(folder.WFile("image" + std::to_string(files - 1) + ".dcm")));
        return doc;
    }

    // Page `page` drawn on a white bitmap of `size` at kPpi.
    static wxImage Render(CMPrintManager& manager, wxSize size, int page) {
        wxBitmap bitmap(size.x, size.y, 24);
        {
            // The memory DC lives in its own block so its destructor deselects the bitmap before
            // ConvertToImage.
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            // The tests pass pages counted from 1; the ppi size tells the manager how many device
            // pixels make an inch.
            manager.PrintPage(dc, wxRect(wxPoint(0, 0), size), page, wxSize(kPpi, kPpi));
        }
        return bitmap.ConvertToImage();
    }

    // Pixels darker than mid-grey in the rectangle: text and lines, never the white page.
    static int DarkPixels(const wxImage& image, const wxRect& rect) {
        int count = 0;
        // wx GetBottom and GetRight are inclusive, so these loops stop one short of the last row
        // and column, trimming only the edge of the area.
        for (int y = rect.y; y < rect.GetBottom(); ++y)
            for (int x = rect.x; x < rect.GetRight(); ++x)
                if (image.GetRed(x, y) < 128)
                    ++count;
        return count;
    }

    CTestFolder folder;
    int files = 0;
};

} // namespace

// Dates and times are reformatted: 19500305 becomes 5-March-1950 and 093005 becomes 9:30:05
// without its leading zero; the sex goes in brackets after the name.
TEST_F(PrintTest, HeaderLinesComeFromTheDataSet) {
    CSyntheticImage desc = UniformFrames(1, 8, 8);
    desc.patientName = "Doe^Jane";
    desc.patientBirthDate = "19500305";
    desc.patientSex = "F";
    desc.modality = "CT";
    desc.seriesDate = "20130105";
    desc.seriesTime = "093005";
    auto doc = Open(desc);
    ASSERT_TRUE(doc->GetCurrentDicomImage());
    EXPECT_EQ(CMPrintManager::GetDicomInfoText(*doc->GetCurrentDicomImage()),
              L"Doe^Jane [F] 5-March-1950\nCT 5-January-2013 9:30:05");
}

// A 100 × 100 image is 10 cm wide on paper when the area allows, centred between the bands; the
// bands carry their line, page numbers where chosen, the patient lines and the print text.
TEST_F(PrintTest, PageShowsBandsAndTheImageAtItsNaturalSize) {
    auto doc = Open(UniformFrames(1, 100, 100));
    CDCMImageObject* image = doc->GetCurrentDicomImage();
    ASSERT_TRUE(image);
    // The reference grey comes from the image's own bitmap, so the check does not depend on how
    // windowing maps the value 10.
    const wxImage rendered = ToWxImage(*image->GetBitmap(0));
    const int grey = rendered.GetRed(50, 50);

    struct Case {
        int place;
        bool dicomInfo;
        std::wstring footerText;
        bool headerNumber, footerNumber;
    };
    // Page-number place decides the bands that carry a number: 0 the footer only, 1 the header
    // only, 2 both, 3 neither.
    const std::vector<Case> cases = {
        {0, true, L"velmora.example", false, true},
        {1, false, L"", true, false},
        {2, true, L"", true, true},
        {3, false, L"x-ray", false, false},
    };
    const wxSize page(850, 1100); // 8.5 × 11 inches
    // Bands 50 pixels high; the image area is 25 pixels inside them and the side margins.
    const wxRect headerCentre(380, 5, 90, 40), footerCentre(380, 1055, 90, 40);
    // headerLeft is where the patient lines go, footerRight where the print text goes.
    const wxRect headerLeft(25, 5, 300, 40), footerRight(600, 1055, 225, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        auto options = std::make_shared<CPrintOptions>();
        options->pageNumberPlace = c.place;
        options->dicomInfo = c.dicomInfo;
        options->footerText = c.footerText;
        CMPrintManager manager(doc.get(), options);
        EXPECT_EQ(manager.GetPageCount(), 1);
        const wxImage printed = Render(manager, page, 1);

        // Sampled at x 500, clear of the centred number boxes, on the rows where the band lines
        // run.
        EXPECT_LT(printed.GetRed(500, 50), 128) << "header line";
        EXPECT_LT(printed.GetRed(500, 1050), 128) << "footer line";
        EXPECT_EQ(DarkPixels(printed, headerCentre) > 0, c.headerNumber);
        EXPECT_EQ(DarkPixels(printed, footerCentre) > 0, c.footerNumber);
        EXPECT_EQ(DarkPixels(printed, headerLeft) > 0, c.dicomInfo);
        EXPECT_EQ(DarkPixels(printed, footerRight) > 0, !c.footerText.empty());

        // 10 cm at 100 pixels per inch is 393 pixels, centred in (25, 75) - (825, 1025).
        const wxRect expected(228, 353, 393, 393);
        // Points 2 pixels inside two corners and the centre (424, 549) must show the grey within
        // 3; the inset keeps clear of rounding at the edges.
        for (const wxPoint& inside : {expected.GetTopLeft() + wxPoint(2, 2),
                                      expected.GetBottomRight() - wxPoint(2, 2), wxPoint(424, 549)})
            EXPECT_NEAR(printed.GetRed(inside.x, inside.y), grey, 3) << inside.x << "," << inside.y;
        // Points 3 pixels outside must stay pure white, so the image was not stretched to fill the
        // area.
        for (const wxPoint& outside :
             {expected.GetTopLeft() - wxPoint(3, 0), expected.GetTopLeft() - wxPoint(0, 3),
              expected.GetBottomRight() + wxPoint(3, 3)})
            EXPECT_EQ(printed.GetRed(outside.x, outside.y), 255) << outside.x << "," << outside.y;
    }
}

// Several frames to a page: each cell shows its own frame, the grid turns with the page, and the
// image is left at the last frame printed.
TEST_F(PrintTest, FramesAreLaidOutInTheirCells) {
    // Three documents of 40 × 30 frames: twenty frames, five, and one.
    auto twenty = Open(UniformFrames(20, 40, 30));
    auto five = Open(UniformFrames(5, 40, 30));
    auto single = Open(UniformFrames(1, 40, 30));
    struct Case {
        CVelmoraDoc* doc;
        wxSize page;
        int perPage;
        int pages;
        int printed;
        std::vector<int> frames;
        int columns, rows; // 0: the image fills the area
    };
    // Twenty at 6 a page make 4 pages and page 4 holds only frames 18 and 19; turned landscape the
    // grid becomes 3 × 2; five frames fill 5 of a 4 × 4 grid; one a page prints frame 2 on page 3
    // over the whole area, as does a single frame asked for 16 a page.
    const std::vector<Case> cases = {
        {twenty.get(), {850, 1100}, 6, 4, 4, {18, 19}, 2, 3},
        {twenty.get(), {1100, 850}, 6, 4, 1, {0, 1, 2, 3, 4, 5}, 3, 2},
        {five.get(), {850, 1100}, 16, 1, 1, {0, 1, 2, 3, 4}, 4, 4},
        {twenty.get(), {850, 1100}, 1, 20, 3, {2}, 0, 0},
        {single.get(), {850, 1100}, 16, 1, 1, {0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.perPage) + " on page " + std::to_string(c.printed));
        CDCMImageObject* image = c.doc->GetCurrentDicomImage();
        ASSERT_TRUE(image);
        // Reset so the last-frame check reflects only this print.
        image->SetCurrentFrame(0);
        auto options = std::make_shared<CPrintOptions>();
        options->imagesPerPage = c.perPage;
        CMPrintManager manager(c.doc, options);
        EXPECT_EQ(manager.GetPageCount(), c.pages);
        const wxImage printed = Render(manager, c.page, c.printed);

        // Expected cells are computed with CPrintLayout from the same options and ppi, so they
        // line up with the printed cells.
        const CPrintLayout layout(*options, kPpi, kPpi);
        const CPrintLayout::Rect area = layout.LayoutPage({0, 0, c.page.x, c.page.y}).images;
        std::vector<CPrintLayout::Rect> cells{area};
        if (c.columns > 0) {
            int columns = 0, rows = 0;
            CPrintLayout::GetGrid(c.perPage, area, columns, rows);
            EXPECT_EQ(columns, c.columns);
            EXPECT_EQ(rows, c.rows);
            // Cells are laid out for the whole grid, columns * rows, so those past the last frame
            // can be checked blank.
            cells = layout.LayoutCells(area, columns, rows, 40, 30, columns * rows);
        }
        ASSERT_GE(cells.size(), c.frames.size());
        for (size_t i = 0; i < cells.size(); ++i) {
            const CPrintLayout::Rect fit = layout.FitImage(cells[i], 40, 30);
            // The centre of each fitted image is compared with pixel (20, 15), the centre of that
            // frame's own bitmap.
            const int x = (fit.left + fit.right) / 2, y = (fit.top + fit.bottom) / 2;
            if (i < c.frames.size())
                EXPECT_NEAR(printed.GetRed(x, y), image->GetBitmap(c.frames[i])->GetRed(20, 15), 3) << i;
            else
                EXPECT_EQ(printed.GetRed(x, y), 255) << "cell " << i << " stays blank";
        }
        // Printing leaves the image on the last frame drawn on the page.
        EXPECT_EQ(image->GetCurrentFrame(), c.frames.back());
    }
    auto options = std::make_shared<CPrintOptions>();
    // With allFrames off only the current frame prints, so twenty frames make one page; a document
    // with no image gives none.
    options->allFrames = false;
    EXPECT_EQ(CMPrintManager(twenty.get(), options).GetPageCount(), 1);
    CVelmoraDoc empty;
    EXPECT_EQ(CMPrintManager(&empty, options).GetPageCount(), 0);
}

TEST_F(PrintTest, PrintDialogReadsAndWritesTheOptions) {
    struct Case {
        bool header, footer;
        int place;
    };
    // Both number boxes give place 2, header only 1, footer only 0, neither 3.
    const std::vector<Case> cases = {{true, true, 2}, {true, false, 1}, {false, true, 0}, {false, false, 3}};
    for (const Case& c : cases) {
        auto options = std::make_shared<CPrintOptions>();
        // Starting values the dialog must show: place 0 appears as the footer box ticked and the
        // header box clear.
        options->pageNumberPlace = 0;
        options->imagesPerPage = 9;
        options->footerText.clear();
        CVLPrintDialog dialog(nullptr, options);
        EXPECT_EQ(dialog.GetTitle(), "Print Setup");
        // Controls are looked up by window name, so these names must match the dialog's.
        auto* allFrames = dynamic_cast<wxCheckBox*>(wxWindow::FindWindowByName("AllFrames", &dialog));
        auto* perPage = dynamic_cast<wxChoice*>(wxWindow::FindWindowByName("ImagesPerPage", &dialog));
        auto* info = dynamic_cast<wxCheckBox*>(wxWindow::FindWindowByName("DicomInfo", &dialog));
        auto* header = dynamic_cast<wxCheckBox*>(wxWindow::FindWindowByName("HeaderPageNumber", &dialog));
        auto* footer = dynamic_cast<wxCheckBox*>(wxWindow::FindWindowByName("FooterPageNumber", &dialog));
        auto* text = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("PrintText", &dialog));
        ASSERT_TRUE(allFrames && perPage && info && header && footer && text);
        EXPECT_EQ(perPage->GetStringSelection(), "9");
        EXPECT_FALSE(header->GetValue());
        EXPECT_TRUE(footer->GetValue());
        EXPECT_TRUE(text->GetValue().empty());

        allFrames->SetValue(false);
        info->SetValue(false);
        header->SetValue(c.header);
        footer->SetValue(c.footer);
        perPage->SetStringSelection("15");
        text->SetValue("Ward 4");
        // Sending the OK button event runs the dialog's OK handling without a modal loop;
        // afterwards the shared options must hold the edited values.
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dialog.GetEventHandler()->ProcessEvent(ok);
        EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
        EXPECT_EQ(options->pageNumberPlace, c.place);
        EXPECT_EQ(options->imagesPerPage, 15);
        EXPECT_FALSE(options->allFrames);
        EXPECT_FALSE(options->dicomInfo);
        EXPECT_EQ(options->footerText, L"Ward 4");
    }
}

// The preview counts the pages the session's options give and draws them in its window.
TEST_F(PrintTest, PreviewOpensOnThePagesOfTheDocument) {
    // Records messages so that a failed printer set-up shows up as a message and the test skips
    // rather than fails.
    CMessageRecorder messages;
    auto doc = Open(UniformFrames(20, 40, 30));
    auto options = GetSettings()->GetPrintOptions();
    // The options belong to the application settings, so they are copied here and restored before
    // skipping and at the end.
    const CPrintOptions saved = *options;
    options->allFrames = true;
    options->imagesPerPage = 6;
    PreviewDocument(nullptr, doc.get());
    auto* frame = dynamic_cast<wxPreviewFrame*>(wxWindow::FindWindowByName("PrintPreview"));
    if (!frame && !messages.messages.empty()) {
        *options = saved;
        GTEST_SKIP() << "no printer set-up for a preview here";
    }
    ASSERT_TRUE(frame);
    ASSERT_TRUE(frame->GetControlBar());
    wxPrintPreviewBase* preview = frame->GetControlBar()->GetPrintPreview();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->RenderPage(2));
    // Twenty frames at 6 a page make 4 pages; rendering page 2 leaves the image on frame 11, the
    // last of frames 6 to 11.
    EXPECT_EQ(preview->GetMaxPage(), 4);
    EXPECT_EQ(doc->GetCurrentDicomImage()->GetCurrentFrame(), 11);
    // Close(true) forces the frame shut; ProcessIdle lets its deferred destruction run.
    frame->Close(true);
    wxTheApp->ProcessIdle();
    *options = saved;
}
