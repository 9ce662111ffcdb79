#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>

#include "GuiTestSupport.h"
#include "TestFolder.h"
#include "app/DicomBrowserControlBar.h"
#include "app/SyntheticDicom.h"
#include "document/CmdUI.h"
#include "document/VelmoraDoc.h"
#include "imaging/DCMImageObject.h"
#include "model/DicomContainer.h"
#include "util/Utf8.h"

namespace {

// Hears what the document tells its other observers (the views).
class CRecorder : public CObserver {
public:
    void Update(IObserver* sender, unsigned code, void*) override {
        codes.push_back(code);
        senders.push_back(sender);
    }
    std::vector<unsigned> codes;
    std::vector<IObserver*> senders;
};

// Three patients: "Zeta" (male) with a described study and series holding one image, "alpha"
// (female) with an undescribed CT study whose series holds two images, and "Mid" (sex O) whose study
// has neither description, modality nor id.
class DicomBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        CSyntheticImage zeta;
        zeta.patientName = "Zeta";
        zeta.patientId = "Z";
        zeta.patientSex = "M";
        zeta.studyInstanceUid = "1.2.826.0.1.3680043.9.7777.1";
        zeta.studyDescription = "Head";
        zeta.seriesInstanceUid = "1.2.826.0.1.3680043.9.7777.1.1";
        zeta.seriesDescription = "Axial";
        Write("a/zeta.dcm", zeta);

        CSyntheticImage alpha;
        alpha.patientName = "alpha";
        alpha.patientId = "A";
        alpha.patientSex = "F";
        alpha.modality = "CT";
        alpha.studyInstanceUid = "1.2.826.0.1.3680043.9.7777.2";
        alpha.seriesInstanceUid = "1.2.826.0.1.3680043.9.7777.2.1";
        alpha.instanceNumber = 1;
        Write("b/alpha1.dcm", alpha);
        alpha.instanceNumber = 2;
        Write("b/alpha2.dcm", alpha);

        CSyntheticImage mid;
        mid.patientName = "Mid";
        mid.patientId = "M";
        mid.patientSex = "O";
        mid.modality.clear();
        mid.studyId.clear();
        mid.studyInstanceUid = "1.2.826.0.1.3680043.9.7777.3";
        mid.seriesInstanceUid = "1.2.826.0.1.3680043.9.7777.3.1";
        Write("c/mid.dcm", mid);

        frame = new wxFrame(nullptr, wxID_ANY, "browser", wxDefaultPosition, wxSize(300, 600));
        pane = new CDicomBrowserControlBar(frame);
        tree = pane->GetTree();
        frame->Show();
        document = std::make_unique<CVelmoraDoc>();
        pane->AttachDocument(document.get());
    }
    void TearDown() override {
        if (frame) {
            EXPECT_TRUE(DestroyAndWait(frame));
        }
        document.reset();
    }

    void Write(const std::string& name, const CSyntheticImage& desc) {
        std::filesystem::create_directories(std::filesystem::path(folder.File(name)).parent_path());
        ASSERT_TRUE(WriteSyntheticImage(desc, folder.File(name)));
    }
    void OpenFolder() {
        ASSERT_TRUE(document->OnOpenDocument(Utf8ToWide(folder.Path().string() + "/")));
        ASSERT_TRUE(PumpUntil([this] { return tree->GetSelection().IsOk(); }));
    }

    // The tree one node a line, indented two spaces a level, with its picture index.
    std::vector<std::string> Describe() const {
        std::vector<std::string> lines;
        if (tree->GetRootItem().IsOk())
            Describe(tree->GetRootItem(), 0, lines);
        return lines;
    }
    void Describe(const wxTreeItemId& item, int depth, std::vector<std::string>& lines) const {
        lines.push_back(std::string(depth * 2, ' ') + tree->GetItemText(item).ToStdString() + " [" +
                        std::to_string(tree->GetItemImage(item)) + "]");
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie))
            Describe(child, depth + 1, lines);
    }
    // The node reached from the top by child positions.
    wxTreeItemId Node(std::vector<int> path) const {
        wxTreeItemId item = tree->GetRootItem();
        for (int position : path) {
            const wxTreeItemId parent = item;
            wxTreeItemIdValue cookie;
            item = tree->GetFirstChild(parent, cookie);
            for (int i = 0; i < position && item.IsOk(); ++i)
                item = tree->GetNextChild(parent, cookie);
        }
        return item;
    }
    std::string Text(const wxTreeItemId& item) const { return tree->GetItemText(item).ToStdString(); }
    CBaseObject* SelectedObject() const { return pane->GetItemObject(tree->GetSelection()); }
    bool ChainExpanded(const wxTreeItemId& item) const {
        for (wxTreeItemId parent = tree->GetItemParent(item); parent.IsOk();
             parent = tree->GetItemParent(parent))
            if (!tree->IsExpanded(parent))
                return false;
        return true;
    }

    CTestFolder folder;
    wxFrame* frame = nullptr;
    CDicomBrowserControlBar* pane = nullptr;
    wxTreeCtrl* tree = nullptr;
    std::unique_ptr<CVelmoraDoc> document;
};

// Patients ascending without regard to case; a patient of sex O has no picture; a study without
// description shows its modality, without that its id, then "No Modality".
const std::vector<std::string> kWholeTree = {
    "All Patients [5]",
    "  alpha [0]",
    "    CT [4]",
    "      No series description [3]",
    "        alpha1.dcm [2]",
    "        alpha2.dcm [2]",
    "  Mid [-1]",
    "    No Modality [4]",
    "      No series description [3]",
    "        mid.dcm [2]",
    "  Zeta [1]",
    "    Head [4]",
    "      Axial [3]",
    "        zeta.dcm [2]",
};

TEST_F(DicomBrowser, LoadingBuildsTheSortedTreeAndSelectsTheFirstImage) {
    OpenFolder();
    EXPECT_EQ(Describe(), kWholeTree);
    EXPECT_EQ(pane->GetItemObject(tree->GetRootItem()), nullptr);
    EXPECT_EQ(pane->GetItemObject(Node({0})), document->GetContainer()->GetPatient(0));

    const wxTreeItemId first = Node({0, 0, 0, 0});
    EXPECT_EQ(tree->GetSelection(), first);
    EXPECT_TRUE(ChainExpanded(first));
    EXPECT_EQ(document->GetCurrentObject(), pane->GetItemObject(first));
    EXPECT_FALSE(tree->IsExpanded(Node({2}))) << "only the chosen branch is open";
}

TEST_F(DicomBrowser, ChoosingABranchChoosesItsFirstImage) {
    OpenFolder();
    CRecorder view;
    document->Attach(&view);
    struct Case {
        std::vector<int> chosen;
        bool rightClick;
        std::string image;
    };
    const Case cases[] = {
        {{2}, false, "zeta.dcm"},            // a patient
        {{}, false, "alpha1.dcm"},           // the top node
        {{1, 0}, true, "mid.dcm"},           // a study, by right click
        {{0, 0, 0, 1}, false, "alpha2.dcm"}, // an image itself
        {{2, 0, 0}, true, "zeta.dcm"},       // a series, by right click
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        view.codes.clear();
        view.senders.clear();
        const wxTreeItemId chosen = Node(c.chosen);
        ASSERT_TRUE(chosen.IsOk());
        if (c.rightClick) {
            wxTreeEvent click(wxEVT_TREE_ITEM_RIGHT_CLICK, tree, chosen);
            tree->GetEventHandler()->ProcessEvent(click);
        } else {
            tree->SelectItem(chosen);
        }
        EXPECT_TRUE(
            PumpUntil([&] { return tree->GetSelection().IsOk() && Text(tree->GetSelection()) == c.image; }));
        const wxTreeItemId selected = tree->GetSelection();
        ASSERT_TRUE(selected.IsOk());
        EXPECT_EQ(Text(selected), c.image);
        ASSERT_FALSE(tree->ItemHasChildren(selected));
        CBaseObject* object = pane->GetItemObject(selected);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(document->GetCurrentObject(), object);
        EXPECT_TRUE(static_cast<CDCMImageObject*>(object)->IsValid()) << "made current, so loaded";
        // The views hear of the new current object from the pane.
        bool fromPane = false;
        for (size_t i = 0; i < view.codes.size(); ++i)
            fromPane |= view.codes[i] == NOTIFY_CURRENT && view.senders[i] == pane;
        EXPECT_TRUE(fromPane);
    }
    document->Detach(&view);
}

TEST_F(DicomBrowser, SortingReordersAndKeepsTheCurrentImage) {
    OpenFolder();
    tree->SelectItem(Node({2, 0, 0, 0}));
    CBaseObject* zetaImage = SelectedObject();
    ASSERT_EQ(Text(tree->GetSelection()), "zeta.dcm");
    ASSERT_EQ(document->GetCurrentObject(), zetaImage);

    auto checked = [&](unsigned id) {
        CCmdUI state(id);
        EXPECT_TRUE(pane->OnCmdMsg(id, &state));
        return state.IsChecked();
    };
    EXPECT_TRUE(checked(ID_SORT_ASCENDING));
    EXPECT_FALSE(checked(ID_SORT_DESCENDING));

    CRecorder view;
    document->Attach(&view);
    ASSERT_TRUE(pane->OnCmdMsg(ID_SORT_DESCENDING, nullptr));
    EXPECT_TRUE(PumpUntil([&] { return Text(Node({0})) == "Zeta"; }));
    EXPECT_EQ(Text(Node({0})), "Zeta");
    EXPECT_EQ(Text(Node({1})), "Mid");
    EXPECT_EQ(Text(Node({2})), "alpha");
    EXPECT_EQ(SelectedObject(), zetaImage);
    EXPECT_TRUE(ChainExpanded(tree->GetSelection()));
    EXPECT_EQ(document->GetCurrentObject(), zetaImage);
    EXPECT_TRUE(view.codes.empty()) << "re-sorting changes nothing in the document";
    EXPECT_FALSE(checked(ID_SORT_ASCENDING));
    EXPECT_TRUE(checked(ID_SORT_DESCENDING));
    std::unique_ptr<wxMenu> menu(pane->CreateSortMenu());
    ASSERT_EQ(menu->GetMenuItemCount(), 2u);
    const int ascendingItem = pane->GetMenuItemId(ID_SORT_ASCENDING);
    const int descendingItem = pane->GetMenuItemId(ID_SORT_DESCENDING);
    EXPECT_EQ(menu->GetLabelText(ascendingItem), "Sort by Patient Name Ascending");
    EXPECT_EQ(menu->GetLabelText(descendingItem), "Sort by Patient Name Descending");
    EXPECT_FALSE(menu->IsChecked(ascendingItem));
    EXPECT_TRUE(menu->IsChecked(descendingItem));

    // The mode already in force rebuilds nothing: a mark on a node survives.
    const wxTreeItemId marked = Node({1});
    tree->SetItemText(marked, "marked");
    tree->Collapse(Node({0}));
    ASSERT_TRUE(pane->OnCmdMsg(ID_SORT_DESCENDING, nullptr));
    EXPECT_EQ(Text(marked), "marked");
    EXPECT_FALSE(tree->IsExpanded(Node({0})));

    // The other mode, chosen in the button's menu, rebuilds the tree.
    wxCommandEvent chosen(wxEVT_MENU, ascendingItem);
    pane->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(pane->GetSortMode(), ID_SORT_ASCENDING);
    EXPECT_EQ(Text(Node({0})), "alpha");
    EXPECT_EQ(Text(Node({1})), "Mid");
    EXPECT_EQ(Text(Node({2})), "Zeta");
    EXPECT_EQ(SelectedObject(), zetaImage);
    EXPECT_TRUE(ChainExpanded(tree->GetSelection()));
    document->Detach(&view);
}

TEST_F(DicomBrowser, ManyImagesComeIntoTheTreeAsTheirSeriesIsReached) {
    // Every image counts as many: series fill on demand, one image at a time.
    pane->SetOnDemandFilling(0, 1);
    OpenFolder();
    // Rebuilt while the first series is still filling: what was queued for the old tree goes.
    ASSERT_TRUE(pane->OnCmdMsg(ID_SORT_DESCENDING, nullptr));
    ASSERT_TRUE(pane->OnCmdMsg(ID_SORT_ASCENDING, nullptr));
    const wxTreeItemId alphaSeries = Node({0, 0, 0});
    EXPECT_EQ(Text(tree->GetSelection()), "alpha1.dcm");
    EXPECT_TRUE(ChainExpanded(tree->GetSelection()));
    // The other series have no image nodes yet but can be opened.
    for (const wxTreeItemId& series : {Node({1, 0, 0}), Node({2, 0, 0})}) {
        EXPECT_EQ(tree->GetChildrenCount(series, false), 0u);
        EXPECT_TRUE(tree->ItemHasChildren(series));
    }
    // The rest of a started series follows between events: a call queued now runs before it.
    size_t imagesWhenCalled = 0;
    wxTheApp->CallAfter([&] { imagesWhenCalled = tree->GetChildrenCount(alphaSeries, false); });
    EXPECT_TRUE(PumpUntil([&] { return tree->GetChildrenCount(alphaSeries, false) == 2u; }));
    EXPECT_EQ(imagesWhenCalled, 1u);
    EXPECT_EQ(Text(Node({0, 0, 0, 1})), "alpha2.dcm");

    // Navigation reaches into a series not filled yet.
    ASSERT_TRUE(document->NextImage(false, 4));
    ASSERT_TRUE(document->NextImage(false, 4));
    EXPECT_TRUE(PumpUntil([&] { return Text(tree->GetSelection()) == "mid.dcm"; }));
    EXPECT_EQ(SelectedObject(), document->GetCurrentObject());
    EXPECT_TRUE(ChainExpanded(tree->GetSelection()));

    // Choosing an unfilled series chooses its first image.
    const wxTreeItemId zetaSeries = Node({2, 0, 0});
    wxTreeEvent click(wxEVT_TREE_ITEM_RIGHT_CLICK, tree, zetaSeries);
    tree->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(PumpUntil([&] { return Text(tree->GetSelection()) == "zeta.dcm"; }));
    EXPECT_EQ(document->GetCurrentObject(), SelectedObject());

    // Opened by hand, the whole tree ends as it is built at once.
    tree->ExpandAll();
    EXPECT_TRUE(PumpUntil([&] { return Describe() == kWholeTree; }));
    EXPECT_EQ(Describe(), kWholeTree);
}

TEST_F(DicomBrowser, SelectionFollowsImageNavigation) {
    OpenFolder();
    pane->ExpandChain(tree->GetSelection(), false);
    // Across a series, then into the collapsed branch of the next patient.
    for (const char* expected : {"alpha2.dcm", "mid.dcm", "zeta.dcm"}) {
        SCOPED_TRACE(expected);
        ASSERT_TRUE(document->NextImage(false, 4));
        EXPECT_TRUE(PumpUntil([&] { return Text(tree->GetSelection()) == expected; }));
        EXPECT_EQ(Text(tree->GetSelection()), expected);
        EXPECT_EQ(SelectedObject(), document->GetCurrentObject());
        EXPECT_TRUE(ChainExpanded(tree->GetSelection()));
    }
    EXPECT_FALSE(pane->SelectObject(tree->GetRootItem(), nullptr)) << "null matches no node";
}

TEST_F(DicomBrowser, PictureFileShowsOneNodeThatChangesNothing) {
    wxImage picture(8, 6);
    ASSERT_TRUE(picture.SaveFile(folder.File("photo.png"), wxBITMAP_TYPE_PNG));
    ASSERT_TRUE(document->OnOpenDocument(folder.WFile("photo.png")));
    ASSERT_TRUE(PumpUntil([this] { return tree->GetCount() == 1u; }));
    ASSERT_EQ(tree->GetCount(), 1u);
    const wxTreeItemId only = tree->GetRootItem();
    EXPECT_EQ(Text(only), "photo.png");
    EXPECT_EQ(pane->GetItemObject(only), nullptr);
    CBaseObject* current = document->GetCurrentObject();
    ASSERT_NE(current, nullptr);
    tree->Unselect();
    tree->SelectItem(only);
    EXPECT_EQ(document->GetCurrentObject(), current);
}

TEST_F(DicomBrowser, DetachesWhicheverGoesFirst) {
    OpenFolder();
    ASSERT_EQ(document->GetObserverCount(), 1u);
    // The document first: the pane forgets it and lets go of its objects.
    document.reset();
    EXPECT_EQ(pane->GetDocument(), nullptr);
    EXPECT_EQ(tree->GetCount(), 0u);
    pane->Rebuild();
    EXPECT_EQ(tree->GetCount(), 0u);

    // The pane first: the document no longer knows it.
    document = std::make_unique<CVelmoraDoc>();
    pane->AttachDocument(document.get());
    OpenFolder();
    EXPECT_GT(tree->GetCount(), 1u);
    pane->Destroy();
    EXPECT_EQ(document->GetObserverCount(), 0u);
    ASSERT_TRUE(document->NextImage(false, 4)) << "nobody left to tell, nothing to crash";
}

} // namespace
