#include "archive/MoveStorageScp.h"

#include <netdb.h>
#include <sys/socket.h>

#include <dcmtk/dcmdata/dcobject.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "archive/ArchiveCache.h"
#include "archive/RetrieveMonitor.h"
#include "util/ReplacementFile.h"
#include "util/Utf8.h"

namespace {

OFString Trimmed(const OFString& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == OFString_npos)
        return "";
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

} // namespace

std::vector<std::string> ResolveHostAddresses(const std::string& host) {
    std::vector<std::string> addresses;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return addresses;
    for (addrinfo* it = found; it; it = it->ai_next) {
        char text[NI_MAXHOST];
        if (getnameinfo(it->ai_addr, it->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
            addresses.push_back(text);
    }
    freeaddrinfo(found);
    return addresses;
}

CMoveStorageScp::CMoveStorageScp(const std::string& aet, int port, const std::vector<std::string>& allowed,
                                 const std::wstring& target, CRetrieveMonitor& progress, int timeoutSeconds)
    : ourAet(aet), allowedAddresses(allowed), folder(target), monitor(progress) {
    setAETitle(aet.c_str());
    setPort(static_cast<Uint16>(port));
    setRespondWithCalledAETitle(OFFalse);
    setHostLookupEnabled(OFFalse);
    // Non-blocking, so the listening loop looks at the stop request every second.
    setConnectionBlockingMode(DUL_NOBLOCK);
    setConnectionTimeout(1);
    setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    setDIMSETimeout(static_cast<Uint32>(timeoutSeconds));
    setACSETimeout(static_cast<Uint32>(timeoutSeconds));
    setMaxReceivePDULength(ASC_MAXIMUMPDUSIZE);
    OFList<OFString> syntaxes;
    for (const char* uid :
         {UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax,
          UID_BigEndianExplicitTransferSyntax, UID_DeflatedExplicitVRLittleEndianTransferSyntax,
          UID_JPEGProcess14SV1TransferSyntax, UID_JPEGProcess14TransferSyntax, UID_JPEGProcess1TransferSyntax,
          UID_JPEGProcess2_4TransferSyntax, UID_JPEGLSLosslessTransferSyntax, UID_JPEGLSLossyTransferSyntax,
          UID_JPEG2000LosslessOnlyTransferSyntax, UID_JPEG2000TransferSyntax, UID_RLELosslessTransferSyntax})
        syntaxes.push_back(uid);
    addPresentationContext(UID_VerificationSOPClass, syntaxes);
    for (int i = 0; i < numberOfDcmAllStorageSOPClassUIDs; ++i)
        addPresentationContext(dcmAllStorageSOPClassUIDs[i], syntaxes);
}

CMoveStorageScp::~CMoveStorageScp() {
    Stop();
}

bool CMoveStorageScp::Start(std::wstring& reason) {
    // DCMTK's listener switches off the process-wide correction of padded values as it opens
    // its port; every later read in the process (a DICOMDIR's record types among them) needs it.
    const OFBool correction = dcmEnableAutomaticInputDataCorrection.get();
    const OFCondition status = openListenPort();
    dcmEnableAutomaticInputDataCorrection.set(correction);
    if (status.bad()) {
        reason = L"cannot receive on port " + std::to_wstring(getPort()) + L" for C-MOVE: " +
                 Utf8ToWide(status.text());
        return false;
    }
    worker = std::thread([this] { acceptAssociations(); });
    return true;
}

void CMoveStorageScp::Stop() {
    stopRequested = true;
    if (worker.joinable())
        worker.join();
}

std::wstring CMoveStorageScp::GetError() const {
    std::lock_guard<std::mutex> lock(errorMutex);
    return error;
}

OFCondition CMoveStorageScp::handleIncomingCommand(T_DIMSE_Message* incomingMsg,
                                                   const DcmPresentationContextInfo& presInfo) {
    if (incomingMsg->CommandField != DIMSE_C_STORE_RQ)
        return DcmSCP::handleIncomingCommand(incomingMsg, presInfo);
    T_DIMSE_C_StoreRQ& request = incomingMsg->msg.CStoreRQ;
    if (monitor.IsCancelled()) {
        // A cancelled retrieve takes nothing more, even from an archive that keeps sending.
        abortAssociation();
        return NET_EC_InvalidSCPAssociationProfile;
    }
    CReplacementFile file(IncomingInstancePath(folder));
    if (!file.IsOpen()) {
        {
            std::lock_guard<std::mutex> lock(errorMutex);
            if (error.empty())
                error = L"cannot create a file in " + folder + L": " + DescribeWriteError(file.GetError());
        }
        return sendSTOREResponse(presInfo.presentationContextID, request,
                                 STATUS_STORE_Refused_OutOfResources);
    }
    // DCMTK writes the temporary file by its name; the replacement file syncs and renames it.
    const OFCondition received = receiveSTORERequest(request, presInfo.presentationContextID,
                                                     OFString(file.GetTemporaryPath().c_str()));
    if (received.bad())
        return received; // the temporary file is removed with `file`
    const std::wstring path =
        InstanceFilePath(folder, InstanceFileName(request.AffectedSOPInstanceUID, monitor.GetReceived() + 1));
    Uint16 status = STATUS_Success;
    if (const int failure = file.Commit(path)) {
        std::lock_guard<std::mutex> lock(errorMutex);
        if (error.empty())
            error = L"cannot put an instance in place in " + folder + L": " + DescribeWriteError(failure);
        status = STATUS_STORE_Refused_OutOfResources;
    } else {
        monitor.InstanceStored(path);
    }
    return sendSTOREResponse(presInfo.presentationContextID, request, status);
}

OFBool CMoveStorageScp::checkCalledAETitleAccepted(const OFString& calledAE) {
    return Trimmed(calledAE) == OFString(ourAet.c_str());
}

OFBool CMoveStorageScp::checkCallingHostAccepted(const OFString& hostOrIP) {
    // Without host name look-up DCMTK hands over an empty text: the address is read from the association.
    const OFString peer = hostOrIP.empty() ? getPeerIP() : hostOrIP;
    for (const auto& address : allowedAddresses)
        if (address == peer.c_str())
            return OFTrue;
    return OFFalse;
}

OFBool CMoveStorageScp::stopAfterCurrentAssociation() {
    return stopRequested;
}

OFBool CMoveStorageScp::stopAfterConnectionTimeout() {
    return stopRequested;
}
