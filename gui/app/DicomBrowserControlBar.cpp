/*
 * Shows the document's patients, studies, series and images as a tree under a small tool bar whose
 * drop-down switches the patient sort order. The pane observes the document: NOTIFY_LOADED
 * rebuilds the tree and selects the first showable image, image notifications move the selection,
 * and a user's selection sets the document's current object and notifies the other observers. When
 * the images outnumber eagerImageLimit, series get their image nodes lazily, and the rest arrive
 * one batch per idle round. The rebuilding, settingCurrent and destroying flags stop the tree's
 * own events from feeding back while the pane changes it.
 */
#include "app/DicomBrowserControlBar.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <wx/app.h>
#include <wx/aui/auibar.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include "app/QuietAuiToolBar.h"
#include "document/CmdUI.h"
#include "document/VelmoraDoc.h"
#include "imaging/CommonImageObject.h"
#include "imaging/DCMImageObject.h"
#include "imaging/ImageCasts.h"
#include "model/DicomContainer.h"
#include "model/ImageWalk.h"
#include "model/NodeLabel.h"
#include "resources/ArtProvider.h"

namespace {

// The side of the generated pictures in pixels. ArrowPicture's shape assumes 16: rows 4 to 11,
// columns 0 to 15.
constexpr int kPictureSize = 16;
const wchar_t* const kSortAscendingText = L"Sort by Patient Name Ascending";
const wchar_t* const kSortDescendingText = L"Sort by Patient Name Descending";
const wchar_t* const kSortToolTip = L"Sorting";

// Sets a flag for the lifetime of the guard and puts back what it was.
class CFlagGuard {
public:
    // Saving the previous value lets guards nest: when an inner guard ends, the flag stays true
    // for the outer one.
    explicit CFlagGuard(bool& flag) : flag(flag), previous(flag) { flag = true; }
    ~CFlagGuard() { flag = previous; }
    CFlagGuard(const CFlagGuard&) = delete;
    CFlagGuard& operator=(const CFlagGuard&) = delete;

private:
    bool& flag;
    bool previous;
};

// A fully transparent picture: keeps the image list's positions while a drawn picture is missing.
wxBitmapBundle BlankPicture() {
    wxImage image(kPictureSize, kPictureSize);
    image.InitAlpha();
    // InitAlpha leaves the picture opaque, so every alpha byte is zeroed to make it invisible.
    std::fill_n(image.GetAlpha(), kPictureSize * kPictureSize, 0);
    return wxBitmapBundle(wxBitmap(image));
}

// A plain arrow, up for ascending and down for descending, used while the command has no drawn
// picture, so that the drop-down button never collapses to nothing.
wxBitmapBundle ArrowPicture(bool up) {
    wxImage image(kPictureSize, kPictureSize);
    image.InitAlpha();
    std::fill_n(image.GetAlpha(), kPictureSize * kPictureSize, 0);
    // Row r is a span of 2r+2 pixels centred on columns 7 and 8. Going up, the spans widen from 2
    // pixels at y 4 to 16 at y 11, a point-up triangle. Going down mirrors this, with the wide row
    // at y 4.
    for (int row = 0; row < 8; ++row) {
        const int y = up ? 4 + row : 11 - row;
        for (int x = 7 - row; x <= 8 + row; ++x) {
            image.SetRGB(x, y, 64, 64, 64);
            image.SetAlpha(x, y, 255);
        }
    }
    return wxBitmapBundle(wxBitmap(image));
}

wxBitmapBundle SortPicture(unsigned mode) {
    // A drawn picture from the resources wins over the fallback arrow.
    wxBitmapBundle art = GetCommandBitmap(mode);
    if (art.IsOk())
        return art;
    return ArrowPicture(mode == ID_SORT_ASCENDING);
}

int PatientPicture(const CDicomPatient* patient) {
    if (patient->IsMale())
        return CDicomBrowserControlBar::PICTURE_MALE;
    if (patient->IsFemale())
        return CDicomBrowserControlBar::PICTURE_FEMALE;
    return CDicomBrowserControlBar::kNoPicture;
}

} // namespace

CDicomBrowserControlBar::CDicomBrowserControlBar(wxWindow* parent)
    : wxPanel(parent, kPaneId, wxDefaultPosition, wxSize(200, 200), wxTAB_TRAVERSAL | wxBORDER_NONE,
              "DicomBrowser") {
    toolBar = new CQuietAuiToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxAUI_TB_HORIZONTAL | wxAUI_TB_PLAIN_BACKGROUND);
    toolBar->SetName("DicomBrowserToolBar");
    // The tool starts with the current sort mode's picture; UpdateSortButton swaps it whenever the
    // mode changes.
    toolBar->AddTool(ID_SORT_MENU, wxString(), SortPicture(sortMode), wxString(kSortToolTip));
    toolBar->SetToolDropDown(ID_SORT_MENU, true);
    toolBar->Realize();

    // The frame around the tree is painted by the pane. The tree takes an automatic id: window ids
    // above 32767 are refused.
    tree = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                          wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE | wxTR_HAS_VARIABLE_ROW_HEIGHT |
                              wxBORDER_NONE);
    tree->SetName("DicomBrowserTree");
    wxVector<wxBitmapBundle> pictures;
    // One picture per index from PICTURE_FEMALE to PICTURE_TOP, so a list position equals the
    // index the tree nodes pass. Blanks fill the gaps instead of shifting the later pictures.
    for (int index = PICTURE_FEMALE; index <= PICTURE_TOP; ++index) {
        wxBitmapBundle picture = GetBrowserTreeBitmap(index);
        pictures.push_back(picture.IsOk() ? picture : BlankPicture());
    }
    tree->SetImages(pictures);

    tree->Bind(wxEVT_TREE_SEL_CHANGING, &CDicomBrowserControlBar::OnSelChanging, this);
    tree->Bind(wxEVT_TREE_SEL_CHANGED, &CDicomBrowserControlBar::OnSelChanged, this);
    tree->Bind(wxEVT_TREE_ITEM_RIGHT_CLICK, &CDicomBrowserControlBar::OnRightClick, this);
    tree->Bind(wxEVT_TREE_ITEM_EXPANDING, &CDicomBrowserControlBar::OnExpanding, this);
    toolBar->Bind(wxEVT_AUITOOLBAR_TOOL_DROPDOWN, &CDicomBrowserControlBar::OnDropDown, this, ID_SORT_MENU);
    // Two automatic ids for the sort menu's items, released again in the destructor. menuIds[0]
    // stands for ascending and menuIds[1] for descending.
    for (int& id : menuIds) {
        id = wxWindow::NewControlId();
        Bind(wxEVT_MENU, &CDicomBrowserControlBar::OnMenu, this, id);
    }
    Bind(wxEVT_MENU, &CDicomBrowserControlBar::OnMenu, this, ID_SORT_MENU);
    Bind(wxEVT_SIZE, &CDicomBrowserControlBar::OnSize, this);
    Bind(wxEVT_PAINT, &CDicomBrowserControlBar::OnPaint, this);
    Bind(wxEVT_IDLE, &CDicomBrowserControlBar::OnIdle, this);
    DoLayout();
    // Deferred until after the current event, so the renderer work does not run inside
    // construction.
    CallAfter(&CDicomBrowserControlBar::PrepareTreeButtons);
}

void CDicomBrowserControlBar::PrepareTreeButtons() {
    // The flag is static, so the warm-up happens once per process, not once per pane.
    static bool prepared = false;
    if (prepared || destroying)
        return;
    prepared = true;
    // The toolkit loads the pictures of the tree's buttons when it first draws one: done here, in an
    // event of its own while the folder is scanned, the first paint of the filled tree is spared it.
    wxBitmap bitmap(32, 16);
    wxMemoryDC dc(bitmap);
    wxRendererNative& renderer = wxRendererNative::Get();
    renderer.DrawTreeItemButton(tree, dc, wxRect(0, 0, 16, 16), 0);
    renderer.DrawTreeItemButton(tree, dc, wxRect(16, 0, 16, 16), wxCONTROL_EXPANDED);
}

CDicomBrowserControlBar::~CDicomBrowserControlBar() {
    // Set first, so the handlers, PrepareTreeButtons, OnIdle and OnDocumentGone ignore anything
    // that still arrives.
    destroying = true;
    // The tree outlives this body and may still send events while it empties itself.
    tree->Unbind(wxEVT_TREE_SEL_CHANGING, &CDicomBrowserControlBar::OnSelChanging, this);
    tree->Unbind(wxEVT_TREE_SEL_CHANGED, &CDicomBrowserControlBar::OnSelChanged, this);
    tree->Unbind(wxEVT_TREE_ITEM_RIGHT_CLICK, &CDicomBrowserControlBar::OnRightClick, this);
    tree->Unbind(wxEVT_TREE_ITEM_EXPANDING, &CDicomBrowserControlBar::OnExpanding, this);
    DetachFromSubject();
    // Returns the two ids reserved in the constructor.
    for (int id : menuIds)
        wxWindow::UnreserveControlId(id);
}

// During destruction the tree is left alone. Otherwise it is emptied under the rebuilding flag, so
// the selection events that DeleteAllItems raises are ignored.
void CDicomBrowserControlBar::OnDocumentGone() {
    if (!destroying) {
        CFlagGuard guard(rebuilding);
        pendingImages.clear();
        tree->DeleteAllItems();
    }
}

// Nodes added without data, such as the top node and the single picture root, give null.
CBaseObject* CDicomBrowserControlBar::GetItemObject(const wxTreeItemId& item) const {
    if (!item.IsOk())
        return nullptr;
    auto* data = static_cast<CNodeData*>(tree->GetItemData(item));
    return data ? data->GetObject() : nullptr;
}

// Always starts from an empty tree and drops queued batches whose nodes are deleted; a document
// without a root leaves the tree empty. A picture root becomes one node labelled with the current
// picture when there is one. A container gets the full patient hierarchy.
void CDicomBrowserControlBar::Rebuild() {
    CFlagGuard guard(rebuilding);
    pendingImages.clear();
    tree->DeleteAllItems();
    CVelmoraDoc* doc = GetDocument();
    if (!doc)
        return;
    std::shared_ptr<CBaseObject> root = doc->GetRoot();
    if (!root)
        return;
    if (root->GetKind() == KIND_PICTURE_IMAGE) {
        CBaseObject* picture = doc->GetCurrentPictureImage();
        tree->AddRoot(GetNodeLabel(picture ? picture : root.get()), PICTURE_IMAGE);
        return;
    }
    if (root->GetKind() == KIND_CONTAINER)
        AddPatients(doc->GetCurrentObject());
}

void CDicomBrowserControlBar::AddPatients(CBaseObject* current) {
    // The static_cast relies on Rebuild having checked that the root is KIND_CONTAINER.
    auto* container = static_cast<CDicomContainer*>(GetDocument()->GetRoot().get());
    container->SortPatients(sortMode == ID_SORT_ASCENDING);
    size_t imageCount = 0;
    ForEachSeries(*container, [&](CDicomSeries& series) { imageCount += series.GetImages().size(); });
    // Counted over all series. With a limit of 1000, for example, 1200 images switch every series
    // to on-demand nodes, while 900 are all added at once.
    imagesOnDemand = imageCount > eagerImageLimit;
    const wxTreeItemId top = tree->AddRoot(GetNodeLabel(container), PICTURE_TOP);
    for (const DicomPatientPtr& patient : container->GetPatients()) {
        const wxTreeItemId patientNode =
            tree->AppendItem(top, GetNodeLabel(patient.get()), PatientPicture(patient.get()), -1,
                             new CNodeData(patient.get()));
        // Each expansion opens the path down to the node that holds the current object. A current
        // patient opens the top node; a current study opens its patient and the top; a current
        // series opens its study and everything above.
        if (patient.get() == current)
            tree->Expand(top);
        for (const auto& study : patient->GetStudies()) {
            const wxTreeItemId studyNode = tree->AppendItem(patientNode, GetNodeLabel(study.get()),
                                                            PICTURE_STUDY, -1, new CNodeData(study.get()));
            if (study.get() == current)
                ExpandChain(patientNode, true);
            for (const auto& series : study->GetSeriesCollection()) {
                const wxTreeItemId seriesNode = tree->AppendItem(
                    studyNode, GetNodeLabel(series.get()), PICTURE_SERIES, -1, new CNodeData(series.get()));
                if (series.get() == current)
                    ExpandChain(studyNode, true);
                // In on-demand mode a series with images shows an expander but no children, so
                // OnExpanding gets the chance to add them.
                if (imagesOnDemand)
                    tree->SetItemHasChildren(seriesNode, !series->GetImages().empty());
                else
                    AddImages(seriesNode, *series, series->GetImages().size());
            }
        }
    }
    // Only an image is selected here; a current patient, study or series is just expanded above.
    if (current && current->IsImage())
        SelectObject(top, current);
}

// Appends from the number of children already present up to count, clipped to the series size, so
// repeated calls continue where the last one stopped and never duplicate. For example, 50
// children, a count of 100 and 80 images add images 50 to 79.
void CDicomBrowserControlBar::AddImages(const wxTreeItemId& seriesNode, CDicomSeries& series, size_t count) {
    const auto& images = series.GetImages();
    count = std::min(count, images.size());
    for (size_t i = tree->GetChildrenCount(seriesNode, false); i < count; ++i)
        tree->AppendItem(seriesNode, GetNodeLabel(images[i].get()), PICTURE_IMAGE, -1,
                         new CNodeData(images[i].get()));
}

// Adds at least imagesPerBatch images, or up to and including index when that reaches further.
// With a batch of 100 and index 250, nodes 0 to 250 exist afterwards. A node with images still
// missing is queued once for OnIdle.
void CDicomBrowserControlBar::EnsureImages(const wxTreeItemId& node, size_t index) {
    if (!imagesOnDemand || !node.IsOk())
        return;
    CBaseObject* object = GetItemObject(node);
    if (!object || object->GetKind() != KIND_SERIES)
        return;
    auto& series = *static_cast<CDicomSeries*>(object);
    AddImages(node, series, std::max(index + 1, imagesPerBatch));
    if (tree->GetChildrenCount(node, false) >= series.GetImages().size())
        return;
    // The rest follow a batch at a time between the window's events.
    if (std::none_of(pendingImages.begin(), pendingImages.end(),
                     [&](const wxTreeItemId& pending) { return pending == node; }))
        pendingImages.push_back(node);
    // Ensures an idle event comes even when no other event arrives.
    wxWakeUpIdle();
}

void CDicomBrowserControlBar::OnIdle(wxIdleEvent& event) {
    event.Skip();
    if (pendingImages.empty() || destroying)
        return;
    // One batch per idle round: the tree measures the new nodes in the same round, and the window's
    // events come first in the next. (Queued calls would all run in one go: the application handles
    // every queued call before it returns to the loop.)
    const wxTreeItemId node = pendingImages.front();
    // Only series nodes are queued, by EnsureImages, so the cast matches the node's object.
    auto* series = static_cast<CDicomSeries*>(GetItemObject(node));
    // For example, 300 nodes and a batch of 100 ask for 400; with 350 images the series is then
    // complete and leaves the queue.
    const size_t count = tree->GetChildrenCount(node, false) + imagesPerBatch;
    AddImages(node, *series, count);
    if (count >= series->GetImages().size())
        pendingImages.erase(pendingImages.begin());
    // RequestMore keeps idle events coming while other series wait.
    if (!pendingImages.empty())
        event.RequestMore();
}

void CDicomBrowserControlBar::OnExpanding(wxTreeEvent& event) {
    EnsureImages(event.GetItem(), 0);
    event.Skip();
}

// A depth-first walk in tree order using a stack: children are pushed in reverse, so the first
// child comes off first. Each branch on the way gets its first batch of images. The first leaf is
// computed beforehand as the fallback.
wxTreeItemId CDicomBrowserControlBar::FirstShowableLeaf(const wxTreeItemId& root) {
    const wxTreeItemId first = FirstLeaf(root);
    std::vector<wxTreeItemId> pending{root};
    while (!pending.empty()) {
        const wxTreeItemId node = pending.back();
        pending.pop_back();
        if (!tree->ItemHasChildren(node)) {
            CDCMImageObject* image = AsDicomImage(GetItemObject(node));
            // A leaf counts as showable when it holds no DICOM image or its image loads; images
            // that fail EnsureLoaded are skipped.
            if (!image || image->EnsureLoaded())
                return node;
            continue;
        }
        EnsureImages(node, 0);
        std::vector<wxTreeItemId> children;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(node, cookie); child.IsOk();
             child = tree->GetNextChild(node, cookie))
            children.push_back(child);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return first;
}

// A recursive depth-first search that returns an invalid id when the object is not under node.
wxTreeItemId CDicomBrowserControlBar::FindObject(const wxTreeItemId& node, const CBaseObject* object) {
    CBaseObject* shown = GetItemObject(node);
    if (shown == object)
        return node;
    // A series whose images are not all in the tree yet is searched in the model, and gets the
    // nodes up to the object only when it holds it.
    if (imagesOnDemand && shown && shown->GetKind() == KIND_SERIES) {
        const auto& images = static_cast<CDicomSeries*>(shown)->GetImages();
        if (tree->GetChildrenCount(node, false) < images.size()) {
            const auto found = std::find_if(images.begin(), images.end(),
                                            [&](const auto& image) { return image.get() == object; });
            if (found == images.end())
                return wxTreeItemId();
            // Adding nodes up to the object's index makes its node exist before the child loop
            // below looks for it.
            EnsureImages(node, static_cast<size_t>(found - images.begin()));
        }
    }
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(node, cookie); child.IsOk();
         child = tree->GetNextChild(node, cookie)) {
        const wxTreeItemId found = FindObject(child, object);
        if (found.IsOk())
            return found;
    }
    return wxTreeItemId();
}

bool CDicomBrowserControlBar::SelectObject(const wxTreeItemId& node, const CBaseObject* object) {
    // A null object would match the nodes that carry none.
    if (!node.IsOk() || !object)
        return false;
    const wxTreeItemId found = FindObject(node, object);
    if (!found.IsOk())
        return false;
    // Expanding from the parent upwards opens every ancestor so the selection is visible; the
    // found node itself is not expanded.
    const wxTreeItemId parent = tree->GetItemParent(found);
    if (parent.IsOk())
        ExpandChain(parent, true);
    tree->SelectItem(found);
    return true;
}

// Walks from node up to the root, both included, expanding or collapsing each node.
void CDicomBrowserControlBar::ExpandChain(const wxTreeItemId& node, bool expand) {
    for (wxTreeItemId item = node; item.IsOk(); item = tree->GetItemParent(item)) {
        if (expand)
            tree->Expand(item);
        else
            tree->Collapse(item);
    }
}

// Follows first children downwards; each series on the way gets its first batch, so it has a first
// child to follow. An invalid start gives an invalid result.
wxTreeItemId CDicomBrowserControlBar::FirstLeaf(const wxTreeItemId& node) {
    wxTreeItemId item = node;
    while (item.IsOk() && tree->ItemHasChildren(item)) {
        EnsureImages(item, 0);
        wxTreeItemIdValue cookie;
        item = tree->GetFirstChild(item, cookie);
    }
    return item;
}

void CDicomBrowserControlBar::Update(IObserver*, unsigned code, void* param) {
    // Also skips every notification that arrives while this pane is setting the current object, so
    // its own NOTIFY_CURRENT never comes back to it.
    if (code < NOTIFY_WINDOWLEVEL || settingCurrent)
        return;
    switch (code) {
    case NOTIFY_WINDOWLEVEL:
    case NOTIFY_IMAGE:
        // Every object the document hands over derives from the base object alone, so the
        // address it was sent with is the base object's.
        if (param)
            SelectObject(tree->GetRootItem(), static_cast<CBaseObject*>(param));
        break;
    case NOTIFY_LOADED: {
        Rebuild();
        // Rebuild may have selected and opened the current image; this collapses that node and all
        // its ancestors.
        const wxTreeItemId selected = tree->GetSelection();
        if (selected.IsOk())
            ExpandChain(selected, false);
        // The first image that can be shown, in the tree's order; the first leaf when none can.
        const wxTreeItemId leaf = FirstShowableLeaf(tree->GetRootItem());
        // Rebuild's guard has ended, so this selection runs OnSelChanged and makes that image the
        // document's current object.
        if (leaf.IsOk())
            tree->SelectItem(leaf);
        break;
    }
    default:
        break;
    }
}

// Ignored while the pane itself empties or fills the tree, or is being destroyed.
void CDicomBrowserControlBar::OnSelChanging(wxTreeEvent& event) {
    if (rebuilding || destroying)
        return;
    const wxTreeItemId item = event.GetItem();
    if (!item.IsOk() || !tree->ItemHasChildren(item))
        return;
    // Only images can be chosen: a branch hands the choice on to its first image.
    event.Veto();
    const wxTreeItemId leaf = FirstLeaf(item);
    if (leaf.IsOk() && leaf != item)
        tree->SelectItem(leaf);
}

void CDicomBrowserControlBar::OnSelChanged(wxTreeEvent& event) {
    if (rebuilding || destroying || settingCurrent)
        return;
    CBaseObject* object = GetItemObject(event.GetItem());
    CVelmoraDoc* doc = GetDocument();
    if (!object || !doc)
        return;
    // The guard marks the document change as coming from here, so Update ignores the notification
    // it causes.
    CFlagGuard guard(settingCurrent);
    doc->SetCurrentObject(object);
    doc->GetSubject()->Notify(this, NOTIFY_CURRENT, nullptr);
}

void CDicomBrowserControlBar::OnRightClick(wxTreeEvent& event) {
    const wxTreeItemId item = event.GetItem();
    // Moving the selection goes through OnSelChanged, so a right click also changes the document's
    // current object.
    if (item.IsOk() && !tree->IsSelected(item))
        tree->SelectItem(item);
    tree->SetFocus();
    // Not skipped: the pane offers no context menu.
}

void CDicomBrowserControlBar::SetFocus() {
    tree->SetFocus();
}

// Answers only the two sort commands and returns false for any other id. With update, it reports
// enabled and checks the active mode; without it, it performs the change.
bool CDicomBrowserControlBar::OnCmdMsg(unsigned id, CCmdUI* update) {
    if (id != ID_SORT_ASCENDING && id != ID_SORT_DESCENDING)
        return false;
    if (update) {
        update->Enable(true);
        update->SetCheck(id == sortMode);
    } else {
        ChangeSort(id);
    }
    return true;
}

// Choosing the active mode again does nothing and spares a full rebuild. Rebuild empties and
// refills the tree and selects the current image again.
void CDicomBrowserControlBar::ChangeSort(unsigned id) {
    if (id == sortMode)
        return;
    sortMode = id;
    UpdateSortButton();
    Rebuild();
}

// Realize recomputes the tool's size for the new picture, and DoLayout refits the bar and tree to
// it. Update then paints at once instead of waiting for the next paint event.
void CDicomBrowserControlBar::UpdateSortButton() {
    toolBar->SetToolBitmap(ID_SORT_MENU, SortPicture(sortMode));
    toolBar->Realize();
    DoLayout();
    toolBar->Refresh();
    toolBar->Update();
}

wxMenu* CDicomBrowserControlBar::CreateSortMenu() {
    auto* menu = new wxMenu();
    for (unsigned id : {ID_SORT_ASCENDING, ID_SORT_DESCENDING}) {
        wxMenuItem* item = menu->AppendRadioItem(
            GetMenuItemId(id), id == ID_SORT_ASCENDING ? kSortAscendingText : kSortDescendingText);
        // The menu's check marks come from OnCmdMsg, the same answer the command update path gets.
        CCmdUI state(id);
        OnCmdMsg(id, &state);
        item->Enable(state.IsEnabled());
        item->Check(state.IsChecked());
    }
    return menu;
}

int CDicomBrowserControlBar::GetMenuItemId(unsigned command) const {
    if (command == ID_SORT_ASCENDING)
        return menuIds[0];
    if (command == ID_SORT_DESCENDING)
        return menuIds[1];
    return wxID_NONE;
}

void CDicomBrowserControlBar::ShowSortMenu() {
    // PopupMenu returns only once the menu has closed, so the menu can be deleted right after it.
    std::unique_ptr<wxMenu> menu(CreateSortMenu());
    const wxRect tool = toolBar->GetToolRect(ID_SORT_MENU);
    toolBar->PopupMenu(menu.get(), tool.GetBottomLeft());
}

void CDicomBrowserControlBar::OnDropDown(wxAuiToolBarEvent& event) {
    // A press on the button's main part is answered by the tool event that follows it.
    if (event.IsDropDownClicked())
        ShowSortMenu();
    else
        event.Skip();
}

void CDicomBrowserControlBar::OnMenu(wxCommandEvent& event) {
    if (event.GetId() == static_cast<int>(ID_SORT_MENU))
        ShowSortMenu(); // the button itself opens its menu too
    else if (event.GetId() == menuIds[0])
        OnCmdMsg(ID_SORT_ASCENDING, nullptr);
    else if (event.GetId() == menuIds[1])
        OnCmdMsg(ID_SORT_DESCENDING, nullptr);
    else
        event.Skip();
}

void CDicomBrowserControlBar::DoLayout() {
    const wxSize client = GetClientSize();
    // The bar takes its best height across the full width. The tree fills the rest, inset by one
    // pixel on each side, which leaves room for the frame OnPaint draws. std::max keeps the sizes
    // non-negative in a tiny pane: a client height of 20 under a 25-pixel bar gives the tree a
    // height of 0.
    const int barHeight = toolBar->GetBestSize().y;
    toolBar->SetSize(0, 0, client.x, barHeight);
    tree->SetSize(1, barHeight + 1, std::max(0, client.x - 2), std::max(0, client.y - barHeight - 2));
}

void CDicomBrowserControlBar::OnSize(wxSizeEvent& event) {
    DoLayout();
    // The frame line moves with the size, so the whole pane is redrawn.
    Refresh();
    event.Skip();
}

void CDicomBrowserControlBar::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize client = GetClientSize();
    const int top = toolBar->GetSize().y;
    // The shadow colour is read at each paint, so the frame follows changes to the system colours.
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, top, client.x, client.y - top);
}
