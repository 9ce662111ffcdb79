// A DIMSE archive that stalls in the middle of sending an instance, which a real archive will not
// do on request: a fake C-MOVE peer written with DCMTK sends one whole instance to our storage
// service, then starts a second one and stops sending.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcobject.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>
#include <dcmtk/dcmnet/scp.h>

#include "OrthancServer.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "archive/ArchiveClient.h"
#include "util/Utf8.h"

namespace {

const char* const kStudy = "1.2.826.0.1.3680043.10.3001.1";

// Loads a synthetic instance of the study; `size` rows and columns.
std::unique_ptr<DcmFileFormat> MakeInstance(const CTestFolder& folder, const std::string& name,
                                            unsigned size) {
    CSyntheticImage image;
    image.studyInstanceUid = kStudy;
    image.rows = image.columns = size;
    const std::string path = folder.File(name);
    auto file = std::make_unique<DcmFileFormat>();
    if (!WriteSyntheticImage(image, path) || file->loadFile(path.c_str()).bad())
        return nullptr;
    file->loadAllDataIntoMemory();
    return file;
}

std::string SopInstanceUid(DcmFileFormat& file) {
    OFString uid;
    file.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid);
    return uid.c_str();
}

// The fake archive. On a C-MOVE request it connects to the destination port, stores `whole`, then
// sends the first part of `stalled` and waits (inside DCMTK's progress callback) until released.
class CStallingMovePeer : public DcmSCP {
public:
    CStallingMovePeer(int port, int destinationPort, DcmDataset* whole, DcmDataset* stalled)
        : destinationPort(destinationPort), whole(whole), stalled(stalled) {
        setAETitle("STALLER");
        setPort(static_cast<Uint16>(port));
        setConnectionBlockingMode(DUL_NOBLOCK);
        setConnectionTimeout(1);
        setACSETimeout(5);
        setDIMSETimeout(5);
        OFList<OFString> syntaxes;
        syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
        syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
        addPresentationContext(UID_MOVEStudyRootQueryRetrieveInformationModel, syntaxes);
        addPresentationContext(UID_VerificationSOPClass, syntaxes);
    }
    ~CStallingMovePeer() override {
        Release();
        stop = true;
        if (worker.joinable())
            worker.join();
    }

    bool Start() {
        // Opening the port switches off DCMTK's process-wide input correction; later tests read with it.
        const OFBool correction = dcmEnableAutomaticInputDataCorrection.get();
        const bool listening = openListenPort().good();
        dcmEnableAutomaticInputDataCorrection.set(correction);
        if (!listening)
            return false;
        worker = std::thread([this] { acceptAssociations(); });
        return true;
    }
    // Lets the stalled sending end.
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    bool HasStalled() {
        std::lock_guard<std::mutex> lock(mutex);
        return stalledNow;
    }

protected:
    OFCondition handleIncomingCommand(T_DIMSE_Message* message,
                                      const DcmPresentationContextInfo& info) override {
        if (message->CommandField != DIMSE_C_MOVE_RQ)
            return DcmSCP::handleIncomingCommand(message, info);
        SendToDestination(message->msg.CMoveRQ.MoveDestination);
        // No answer to the move: the requester's own time-out ends it.
        return DIMSE_READPDVFAILED;
    }
    OFBool stopAfterConnectionTimeout() override { return stop; }
    OFBool stopAfterCurrentAssociation() override { return stop; }

private:
    static void Progress(void* context, unsigned long bytes) {
        auto* self = static_cast<CStallingMovePeer*>(context);
        if (!self->stalling || bytes == 0)
            return;
        std::unique_lock<std::mutex> lock(self->mutex);
        self->stalledNow = true;
        // Bounded, so a broken test cannot hang here.
        self->changed.wait_for(lock, std::chrono::seconds(30), [self] { return self->released; });
    }

    void SendToDestination(const char* destination) {
        T_ASC_Network* network = nullptr;
        if (ASC_initializeNetwork(NET_REQUESTOR, 0, 5, &network).bad())
            return;
        T_ASC_Parameters* parameters = nullptr;
        T_ASC_Association* association = nullptr;
        // A small PDU, so the large instance takes many and the stall falls in the middle of it.
        if (ASC_createAssociationParameters(&parameters, 16384).good()) {
            ASC_setAPTitles(parameters, "STALLER", destination, nullptr);
            const std::string peer = "127.0.0.1:" + std::to_string(destinationPort);
            ASC_setPresentationAddresses(parameters, "127.0.0.1", peer.c_str());
            const char* syntaxes[] = {UID_LittleEndianExplicitTransferSyntax};
            ASC_addPresentationContext(parameters, 1, UID_SecondaryCaptureImageStorage, syntaxes, 1);
            if (ASC_requestAssociation(network, parameters, &association).good() &&
                ASC_countAcceptedPresentationContexts(parameters) == 1) {
                stalling = false;
                Store(association, whole, 1);
                stalling = true;
                Store(association, stalled, 2);
                ASC_abortAssociation(association);
            }
        }
        if (association) {
            ASC_dropAssociation(association);
            ASC_destroyAssociation(&association);
        } else if (parameters) {
            ASC_destroyAssociationParameters(&parameters);
        }
        ASC_dropNetwork(&network);
    }

    void Store(T_ASC_Association* association, DcmDataset* dataset, Uint16 messageId) {
        T_DIMSE_Message request{};
        request.CommandField = DIMSE_C_STORE_RQ;
        T_DIMSE_C_StoreRQ& store = request.msg.CStoreRQ;
        store.MessageID = messageId;
        OFString sopClass, sopInstance;
        dataset->findAndGetOFString(DCM_SOPClassUID, sopClass);
        dataset->findAndGetOFString(DCM_SOPInstanceUID, sopInstance);
        OFStandard::strlcpy(store.AffectedSOPClassUID, sopClass.c_str(), sizeof store.AffectedSOPClassUID);
        OFStandard::strlcpy(store.AffectedSOPInstanceUID, sopInstance.c_str(),
                            sizeof store.AffectedSOPInstanceUID);
        store.DataSetType = DIMSE_DATASET_PRESENT;
        store.Priority = DIMSE_PRIORITY_MEDIUM;
        if (DIMSE_sendMessageUsingMemoryData(association, 1, &request, nullptr, dataset, Progress, this)
                .bad())
            return;
        T_DIMSE_Message response{};
        T_ASC_PresentationContextID context = 0;
        DIMSE_receiveCommand(association, DIMSE_BLOCKING, 0, &context, &response, nullptr);
    }

    int destinationPort;
    DcmDataset* whole;
    DcmDataset* stalled;
    std::atomic<bool> stop{false};
    std::atomic<bool> stalling{false};
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool stalledNow = false;
    std::thread worker;
};

} // namespace

TEST(ArchiveStallingPeer, RetrieveTimesOutAndKeepsOnlyWholeInstances) {
    CTestFolder files;
    auto whole = MakeInstance(files, "whole.dcm", 16);
    auto stalled = MakeInstance(files, "stalled.dcm", 512);
    ASSERT_TRUE(whole && stalled);

    const int peerPort = FindFreePort();
    int movePort = FindFreePort();
    while (movePort == peerPort)
        movePort = FindFreePort();
    CStallingMovePeer peer(peerPort, movePort, whole->getDataset(), stalled->getDataset());
    ASSERT_TRUE(peer.Start());

    CArchiveServer server;
    server.name = L"stalling";
    server.calledAet = L"STALLER";
    server.host = L"127.0.0.1";
    server.port = peerPort;
    server.ourAet = L"VELMORA";
    server.retrieveMethod = CArchiveServer::RETRIEVE_MOVE;
    server.movePort = movePort;
    server.timeoutSeconds = 2;
    ASSERT_EQ(server.Validate(), L"");

    CTestFolder study;
    CRetrieveMonitor monitor;
    const CRetrieveResult result =
        CreateArchiveClient(server)->Retrieve(kStudy, {}, study.Path().wstring(), monitor);
    EXPECT_TRUE(peer.HasStalled());
    peer.Release();
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.cancelled);
    EXPECT_FALSE(result.message.empty());
    // DCMTK's condition text spans lines; the message is one.
    EXPECT_EQ(result.message.find_first_of(L"\r\n"), std::wstring::npos) << WideToUtf8(result.message);
    EXPECT_EQ(result.received, 1);
    // The whole instance is kept under its own name; nothing of the stalled one is left.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(study.Path()))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], SopInstanceUid(*whole) + ".dcm");
}
