#pragma once

#include <algorithm>
#include <vector>

#include <wx/panel.h>
#include <wx/treectrl.h>

#include "document/CommandIds.h"
#include "document/CommandTarget.h"
#include "document/DocumentObserver.h"

class wxAuiToolBar;
class wxAuiToolBarEvent;
class wxMenu;
class CBaseObject;
class CDicomSeries;
class CVelmoraDoc;

// The pane of a document window that shows the document's patients, studies, series and images as
// a tree, lets the user pick the image to show, follows the document's navigation and orders the
// patients by name. The child frame docks it; the pane only fills itself.
class CDicomBrowserControlBar : public wxPanel, public CDocumentObserver, public ICommandTarget {
public:
    // The caption the docking frame gives the pane.
    static constexpr const wchar_t* kCaption = L"Dicom browser";
    static constexpr int kPaneId = 178;
    // Pictures of the tree, in the order of its image list; a node without one uses kNoPicture.
    enum Picture : int {
        PICTURE_FEMALE = 0,
        PICTURE_MALE = 1,
        PICTURE_IMAGE = 2,
        PICTURE_SERIES = 3,
        PICTURE_STUDY = 4,
        PICTURE_TOP = 5,
        kNoPicture = -1,
    };

    // What a tree node carries: the object it shows, or null for the top node and a lone picture.
    class CNodeData : public wxTreeItemData {
    public:
        explicit CNodeData(CBaseObject* object) : object(object) {}
        CBaseObject* GetObject() const { return object; }

    private:
        CBaseObject* object;
    };

    explicit CDicomBrowserControlBar(wxWindow* parent);
    ~CDicomBrowserControlBar() override;

    // The tree is built when the attached document sends NOTIFY_LOADED.

    // Builds the tree anew from the document's root, with the current image selected and its
    // branch expanded. Changes nothing in the document.
    void Rebuild();
    // Selects the first node below `node` (depth first, `node` included) that shows `object`, with
    // its ancestors expanded. False when there is none.
    bool SelectObject(const wxTreeItemId& node, const CBaseObject* object);
    // Expands or collapses `node` and every ancestor of it.
    void ExpandChain(const wxTreeItemId& node, bool expand);

    // Follows the document: the selection moves with image navigation, NOTIFY_LOADED rebuilds.
    void Update(IObserver* sender, unsigned code, void* param) override;
    using wxPanel::Update;

    // The two sort commands; their update rule checks the one in force.
    bool OnCmdMsg(unsigned id, CCmdUI* update) override;
    unsigned GetSortMode() const { return sortMode; }
    // The menu of the tool bar's drop-down button, its checks set from the update rules.
    wxMenu* CreateSortMenu();
    // The id of a sort command's item in that menu: the command ids lie above the range wx accepts
    // for menu items, so the items carry ids of their own.
    int GetMenuItemId(unsigned command) const;

    wxTreeCtrl* GetTree() const { return tree; }
    wxAuiToolBar* GetToolBar() const { return toolBar; }
    // The object a node shows; null for none.
    CBaseObject* GetItemObject(const wxTreeItemId& item) const;

    // Above `eagerLimit` images in the document, a series' image nodes are added when it is first
    // expanded or one of its images is selected, `batch` at once and the rest between the window's
    // events, so that a folder of tens of thousands of files does not hold up the window while the
    // tree fills. Takes effect at the next rebuild; 2000 and 500 unless set.
    void SetOnDemandFilling(size_t eagerLimit, size_t batch) {
        eagerImageLimit = eagerLimit;
        imagesPerBatch = std::max<size_t>(1, batch);
    }

    // Focus given to the pane goes to the tree.
    void SetFocus() override;

private:
    // The tree is emptied with the document that goes.
    void OnDocumentGone() override;
    void ChangeSort(unsigned id);
    void UpdateSortButton();
    void ShowSortMenu();
    void DoLayout();
    // The first node without children, following the first child from `node` down.
    wxTreeItemId FirstLeaf(const wxTreeItemId& node);
    // The first leaf whose image can be shown (loading stops there), else the first leaf.
    wxTreeItemId FirstShowableLeaf(const wxTreeItemId& root);
    wxTreeItemId FindObject(const wxTreeItemId& node, const CBaseObject* object);
    void AddPatients(CBaseObject* current);
    // Appends the image nodes of `series` after those already there, up to `count` in all.
    void AddImages(const wxTreeItemId& seriesNode, CDicomSeries& series, size_t count);
    // When images are added on demand: gives a series node its images up to `index` (at least a
    // batch) now and queues the rest.
    void EnsureImages(const wxTreeItemId& node, size_t index);
    // Adds the next batch of queued images.
    void OnIdle(wxIdleEvent& event);
    void PrepareTreeButtons();
    void OnExpanding(wxTreeEvent& event);

    void OnSelChanging(wxTreeEvent& event);
    void OnSelChanged(wxTreeEvent& event);
    void OnRightClick(wxTreeEvent& event);
    void OnMenu(wxCommandEvent& event);
    void OnDropDown(wxAuiToolBarEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);

    wxTreeCtrl* tree = nullptr;
    wxAuiToolBar* toolBar = nullptr;
    unsigned sortMode = ID_SORT_ASCENDING;
    // Menu item ids of the ascending and descending commands.
    int menuIds[2] = {0, 0};
    // Selection changes made while rebuilding or tearing down are not handed to the document.
    bool rebuilding = false;
    bool destroying = false;
    size_t eagerImageLimit = 2000;
    size_t imagesPerBatch = 500;
    bool imagesOnDemand = false;
    // Series nodes whose images are still being added, oldest first.
    std::vector<wxTreeItemId> pendingImages;
    // Set while the pane itself makes an object current, so the notifications that causes are not
    // followed back into the tree.
    bool settingCurrent = false;
};
