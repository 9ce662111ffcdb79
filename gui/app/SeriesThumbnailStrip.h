#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <wx/bitmap.h>
#include <wx/scrolwin.h>

#include "document/CommandTarget.h"
#include "document/DocumentObserver.h"
#include "thumbnail/SeriesThumbnail.h"
#include "thumbnail/SeriesThumbnailCache.h"
#include "thumbnail/SeriesThumbnailWorker.h"

class CDicomSeries;
class CVelmoraDoc;

// The pane of a document window with one thumbnail per series of the document: the middle image
// (made on a worker thread once the document has loaded, kept in a cache for the document's life),
// the description, modality, series number and image count. The series of the active viewport is
// highlighted; a click shows a series in the active viewport, a drag carries it onto a viewport.
// The pane also answers the View menu's command that shows and hides it.
class CSeriesThumbnailStrip : public wxScrolledCanvas, public CDocumentObserver, public ICommandTarget {
public:
    static constexpr const wchar_t* kCaption = L"Series";
    static constexpr const char* kPaneName = "SeriesThumbnails";
    static constexpr int kPictureSide = 96;

    explicit CSeriesThumbnailStrip(wxWindow* parent);
    ~CSeriesThumbnailStrip() override;

    // The thumbnails are made when the attached document sends NOTIFY_LOADED.
    // One cell per series of the document, in the tree's order; thumbnails the cache holds show at
    // once, the others are made in the background.
    void Rebuild();

    void Update(IObserver* sender, unsigned code, void* param) override;
    using wxScrolledCanvas::Update;
    bool OnCmdMsg(unsigned id, CCmdUI* update) override;

    size_t GetCount() const { return cells.size(); }
    // The thumbnail of cell `index` as far as it is made (the label at once, the picture later).
    const SeriesThumbnail& GetThumbnail(size_t index) const { return cells.at(index).thumbnail; }
    bool IsMade(size_t index) const { return cells.at(index).made; }
    // Whether every cell's thumbnail is made.
    bool IsComplete() const;
    // The cell of the series in the active viewport, if it has one.
    std::optional<size_t> GetHighlighted() const { return highlighted; }
    // The cell's rectangle in client coordinates, and the cell under a client point.
    wxRect GetCellRect(size_t index) const;
    std::optional<size_t> CellAt(const wxPoint& point) const;
    // What a click on a cell does: the series' first image in the active viewport, as the browser
    // shows a series it is asked for.
    void ShowSeries(size_t index);

private:
    // The cells, the cache and the waiting work go with the document.
    void OnDocumentGone() override;
    struct Cell {
        CDicomSeries* series = nullptr;
        SeriesThumbnail thumbnail;
        bool made = false;
        wxBitmap bitmap;
    };

    void Deliver(unsigned madeFor, const SeriesThumbnail& thumbnail);
    void Place(Cell& cell, const SeriesThumbnail& made);
    void UpdateHighlight();
    int CellHeight() const;
    void LayoutCells();
    void StartDrag(size_t index);
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);

    std::vector<Cell> cells;
    CSeriesThumbnailCache cache;
    CSeriesThumbnailWorker worker;
    // Counts the document's trees (each load makes one): a thumbnail made for an earlier tree that
    // arrives late is dropped.
    unsigned tree = 0;
    std::optional<size_t> highlighted;
    std::optional<size_t> pressed;
    wxPoint pressPoint;
    bool destroying = false;
};
