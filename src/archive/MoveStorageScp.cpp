/*
 * Receives the C-STORE sub-operations of a C-MOVE as a DICOM storage SCP. Start opens the port and
 * runs DCMTK's accept loop on a worker thread, which admits only callers from the allowed
 * addresses that call our AE title. Each incoming instance is written by DCMTK into a temporary
 * file of a CInstanceBatch, judged there, and answered with a status. Stop, also run by the
 * destructor, ends the loop, commits what arrived whole and reports instances of other studies.
 * Errors from the worker thread keep only the first text noted, under a mutex.
 */
#include "archive/MoveStorageScp.h"

#include <netdb.h>
#include <sys/socket.h>

#include <dcmtk/dcmdata/dcobject.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "archive/ArchiveCache.h"
#include "archive/ArchiveClientBase.h"
#include "archive/InstanceBatch.h"
#include "archive/RetrieveMonitor.h"
#include "util/Utf8.h"

namespace {

// Strips leading and trailing spaces, as AE titles arrive padded: "  AE1 " gives "AE1", and an
// all-space or empty text gives "".
OFString Trimmed(const OFString& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == OFString_npos)
        return "";
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

} // namespace

// Gives each address that getaddrinfo finds as numeric text, IPv4 or IPv6 since the family is
// unspecified. It returns an empty list when the lookup fails, and skips any address getnameinfo
// cannot format.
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
                                 const std::wstring& target, const std::string& study,
                                 CRetrieveMonitor& progress, int timeoutSeconds)
    : ourAet(aet), allowedAddresses(allowed), folder(target), monitor(progress),
      batch(std::make_unique<CInstanceBatch>(target, study, progress)) {
    setAETitle(aet.c_str());
    setPort(static_cast<Uint16>(port));
    // Associations are answered with our own AE title rather than the one the caller used.
    setRespondWithCalledAETitle(OFFalse);
    // With look-up off, checkCallingHostAccepted works on the peer's numeric address.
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
    // Every storage SOP class DCMTK lists is offered with the same transfer syntaxes, alongside
    // verification so a C-ECHO is answered too.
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
                 Utf8ToWide(JoinLines(status.text()));
        return false;
    }
    // Start may run only once before Stop joins the thread, because assigning to a joinable
    // std::thread terminates the process.
    worker = std::thread([this] { acceptAssociations(); });
    return true;
}

void CMoveStorageScp::Stop() {
    stopRequested = true;
    if (worker.joinable())
        worker.join();
    // What arrived whole is kept, after a failure or a cancel too.
    std::wstring failure;
    // Commit is called only after the join, so it never races the worker's own commits.
    if (batch && !batch->Commit(failure))
        NoteError(failure);
    if (otherStudy > 0)
        NoteError(std::to_wstring(otherStudy) + L" instances sent belong to another study");
    // Reset so that a second Stop, such as the destructor's, does not report the count again.
    otherStudy = 0;
}

void CMoveStorageScp::NoteError(const std::wstring& text) {
    std::lock_guard<std::mutex> lock(errorMutex);
    if (error.empty())
        error = text;
}

std::wstring CMoveStorageScp::GetError() const {
    std::lock_guard<std::mutex> lock(errorMutex);
    return error;
}

OFCondition CMoveStorageScp::handleIncomingCommand(T_DIMSE_Message* incomingMsg,
                                                   const DcmPresentationContextInfo& presInfo) {
    // Only C-STORE is handled here; C-ECHO and other commands go to DcmSCP's default handling.
    if (incomingMsg->CommandField != DIMSE_C_STORE_RQ)
        return DcmSCP::handleIncomingCommand(incomingMsg, presInfo);
    T_DIMSE_C_StoreRQ& request = incomingMsg->msg.CStoreRQ;
    if (monitor.IsCancelled()) {
        // A cancelled retrieve takes nothing more, even from an archive that keeps sending.
        abortAssociation();
        // Returning an error ends DCMTK's handling of the association that was just aborted.
        return NET_EC_InvalidSCPAssociationProfile;
    }
    std::string temporary;
    std::wstring failure;
    if (!batch->BeginNamed(temporary, failure)) {
        NoteError(failure);
        return sendSTOREResponse(presInfo.presentationContextID, request,
                                 STATUS_STORE_Refused_OutOfResources);
    }
    // DCMTK writes the bytes as they come to the temporary file, without parsing them.
    const OFCondition received =
        receiveSTORERequest(request, presInfo.presentationContextID, OFString(temporary.c_str()));
    if (received.bad()) {
        // The partly received file is closed and unlinked; the batch keeps no trace of it.
        batch->Abort();
        return received;
    }
    // The UIDs are read back from the file's start, under the nesting bound.
    CInstanceBatch::EVerdict verdict = CInstanceBatch::KEPT;
    Uint16 status = STATUS_Success;
    // End is used instead of EndKnown, so the UIDs come from the file itself. Because nothing went
    // through Write, the head is empty, so End takes the size from fstat and ReadUids loads from
    // the file. A full batch is committed right away, before the response is sent.
    if (!batch->End(verdict, failure) || (batch->IsFull() && !batch->Commit(failure))) {
        NoteError(failure);
        status = STATUS_STORE_Refused_OutOfResources;
    } else if (verdict == CInstanceBatch::NOT_DICOM || verdict == CInstanceBatch::TOO_DEEP) {
        status = STATUS_STORE_Error_CannotUnderstand;
    } else if (verdict == CInstanceBatch::OTHER_STUDY) {
        ++otherStudy;
        status = STATUS_STORE_Error_DataSetDoesNotMatchSOPClass;
    }
    return sendSTOREResponse(presInfo.presentationContextID, request, status);
}

OFBool CMoveStorageScp::checkCalledAETitleAccepted(const OFString& calledAE) {
    // Compares the trimmed called AE title with ourAet exactly, so case and inner spaces must
    // match.
    return Trimmed(calledAE) == OFString(ourAet.c_str());
}

OFBool CMoveStorageScp::checkCallingHostAccepted(const OFString& hostOrIP) {
    // Without host name look-up DCMTK hands over an empty text: the address is read from the association.
    const OFString peer = hostOrIP.empty() ? getPeerIP() : hostOrIP;
    // An exact text match, so allowed entries must be written in the same numeric form as the peer
    // address.
    for (const auto& address : allowedAddresses)
        if (address == peer.c_str())
            return OFTrue;
    return OFFalse;
}

// stopRequested is polled here, and with the one-second connection timeout the loop notices a stop
// within about a second.
OFBool CMoveStorageScp::stopAfterCurrentAssociation() {
    return stopRequested;
}

OFBool CMoveStorageScp::stopAfterConnectionTimeout() {
    return stopRequested;
}
