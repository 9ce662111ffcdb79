/*
 * Runs the DIMSE side of the archive client with DCMTK: C-ECHO, C-FIND at study and series level,
 * and study retrieval by C-GET or C-MOVE. Each operation builds a CQueryScu, proposes the
 * presentation contexts it needs, opens the association through Connect, sends its request and
 * then releases the association on success or aborts it on failure. A retrieve sends one request
 * per identifier (the whole study, or each chosen series) and judges each request by
 * CheckFinalStatus. With C-GET the archive's C-STOREs arrive on the same association and CQueryScu
 * writes them into a CInstanceBatch. With C-MOVE a CMoveStorageScp listens for them. Both paths
 * report progress and cancellation through the shared CRetrieveMonitor.
 */
#include "archive/DimseClient.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/scu.h>

#include "archive/ArchiveCache.h"
#include "archive/InstanceBatch.h"
#include "archive/MoveStorageScp.h"
#include "imaging/DicomSupport.h"
#include "model/CharacterSet.h"
#include "util/Utf8.h"

namespace {

// The Study Root models; after negotiation each UID is looked up again with
// findPresentationContextID to get the accepted context.
const char* const kFindModel = UID_FINDStudyRootQueryRetrieveInformationModel;
const char* const kGetModel = UID_GETStudyRootQueryRetrieveInformationModel;
const char* const kMoveModel = UID_MOVEStudyRootQueryRetrieveInformationModel;

// Offered for queries, verification and the retrieve request itself: both little endian encodings,
// the implicit one being the default that DICOM peers must accept.
OFList<OFString> QueryTransferSyntaxes() {
    OFList<OFString> syntaxes;
    syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
    syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
    return syntaxes;
}

// Encodings we accept instances in: the archive sends what it stores when it is among them.
OFList<OFString> StorageTransferSyntaxes() {
    // Starts from the two little endian syntaxes, so an archive that cannot send its stored
    // encoding can still fall back to one of them.
    OFList<OFString> syntaxes = QueryTransferSyntaxes();
    for (const char* uid :
         {UID_BigEndianExplicitTransferSyntax, UID_DeflatedExplicitVRLittleEndianTransferSyntax,
          UID_JPEGProcess14SV1TransferSyntax, UID_JPEGProcess14TransferSyntax, UID_JPEGProcess1TransferSyntax,
          UID_JPEGProcess2_4TransferSyntax, UID_JPEGLSLosslessTransferSyntax, UID_JPEGLSLossyTransferSyntax,
          UID_JPEG2000LosslessOnlyTransferSyntax, UID_JPEG2000TransferSyntax, UID_RLELosslessTransferSyntax})
        syntaxes.push_back(uid);
    return syntaxes;
}

// AE titles and host names go to DCMTK as narrow strings, here in UTF-8.
std::string Narrow(const std::wstring& text) {
    return WideToUtf8(text);
}

// True for an empty string; any character above 0x7e makes FindStudies declare a character set.
bool IsAscii(const std::wstring& text) {
    for (wchar_t c : text)
        if (c > 0x7e)
            return false;
    return true;
}

// The DCMTK scu with our storage of C-GET instances and cancellation between responses.
class CQueryScu : public DcmSCU {
public:
    // Set only for retrieves; without it the store handler refuses and the response handlers
    // neither count nor cancel.
    CRetrieveMonitor* monitor = nullptr;
    // Set only by RetrieveWithGet, since C-MOVE instances are stored by CMoveStorageScp instead.
    CInstanceBatch* batch = nullptr;
    // Holds only the first store failure; RetrieveWithGet reports it after the final commit.
    std::wstring storeError;
    // Instances already received before the current request, since the sub-operation counts in a
    // response cover only that request; reset before each request.
    int receivedBefore = 0;

protected:
    // Wrapping incomingObject in unique_ptr frees the dataset on every return. A failed store
    // answers the archive with a refusal but returns EC_Normal, so the association and the rest of
    // the transfer go on; only a cancel ends the session, and then after the current instance.
    OFCondition handleSTORERequest(const T_ASC_PresentationContextID /*presID*/, DcmDataset* incomingObject,
                                   OFBool& continueCGETSession, Uint16& cStoreReturnStatus) override {
        std::unique_ptr<DcmDataset> dataset(incomingObject);
        continueCGETSession = OFTrue;
        if (!monitor || !batch || !dataset) {
            cStoreReturnStatus = STATUS_STORE_Refused_OutOfResources;
            return EC_IllegalParameter;
        }
        std::wstring error;
        if (!Store(*dataset, error)) {
            if (storeError.empty())
                storeError = error;
            cStoreReturnStatus = STATUS_STORE_Refused_OutOfResources;
            continueCGETSession = !monitor->IsCancelled();
            return EC_Normal;
        }
        cStoreReturnStatus = STATUS_Success;
        continueCGETSession = !monitor->IsCancelled();
        return EC_Normal;
    }

    // Writes the dataset to a temporary file of the batch; it is named and made durable with the batch.
    bool Store(DcmDataset& dataset, std::wstring& error) {
        // The batch hands out a temporary path; when it cannot, nothing has been written and the
        // failure goes straight back.
        std::string temporary;
        if (!batch->BeginNamed(temporary, error))
            return false;
        // Keeps the encoding the instance arrived in; when the dataset does not know it, explicit
        // little endian is written.
        const E_TransferSyntax xfer =
            dataset.getOriginalXfer() == EXS_Unknown ? EXS_LittleEndianExplicit : dataset.getOriginalXfer();
        // OFFalse makes the file format hold this dataset itself instead of a copy, which is why
        // it is removed again right after saving.
        DcmFileFormat fileFormat(&dataset, OFFalse);
        const OFCondition status = fileFormat.saveFile(temporary.c_str(), xfer);
        // The dataset belongs to the caller: take it back before the file format is destroyed.
        fileFormat.getAndRemoveDataset();
        // Abort abandons the begun entry so a half-written file is not kept with the batch.
        if (status.bad()) {
            batch->Abort();
            error = L"cannot write an instance: " + Utf8ToWide(JoinLines(status.text()));
            return false;
        }
        // Missing tags leave empty strings, which EndKnown receives as they are.
        OFString sop, study;
        dataset.findAndGetOFString(DCM_SOPInstanceUID, sop);
        dataset.findAndGetOFString(DCM_StudyInstanceUID, study);
        CInstanceBatch::EVerdict verdict;
        // An instance of another study is not a store failure here; it is only counted, and
        // RetrieveWithGet turns the count into an error last.
        if (!batch->EndKnown(sop.c_str(), study.c_str(), verdict, error))
            return false;
        if (verdict == CInstanceBatch::OTHER_STUDY)
            ++otherStudy;
        // Commits as soon as the batch reports full, so instances become durable in groups; a
        // failed commit fails this store.
        return !batch->IsFull() || batch->Commit(error);
    }

public:
    // Count of stored instances that EndKnown judged to belong to another study.
    int otherStudy = 0;

protected:
    // The default handling runs first; a cancel then overrides whatever it decided about
    // continuing.
    OFCondition handleCGETResponse(const T_ASC_PresentationContextID presID, RetrieveResponse* response,
                                   OFBool& continueCGETSession) override {
        const OFCondition result = DcmSCU::handleCGETResponse(presID, response, continueCGETSession);
        NoteCounts(response);
        if (monitor && monitor->IsCancelled())
            continueCGETSession = OFFalse;
        return result;
    }

    // Same as the C-GET case: a cancel stops waiting for further responses after this one.
    OFCondition handleMOVEResponse(const T_ASC_PresentationContextID presID, RetrieveResponse* response,
                                   OFBool& waitForNextResponse) override {
        const OFCondition result = DcmSCU::handleMOVEResponse(presID, response, waitForNextResponse);
        NoteCounts(response);
        if (monitor && monitor->IsCancelled())
            waitForNextResponse = OFFalse;
        return result;
    }

private:
    // Expected equals instances before this request plus all four sub-operation counts. Example:
    // 10 received from an earlier series, response says 3 completed and 5 remaining, so expected
    // becomes 18. Responses with all counts zero leave the expected number unchanged.
    void NoteCounts(const RetrieveResponse* response) {
        if (!monitor || !response)
            return;
        const int total = response->m_numberOfRemainingSubops + response->m_numberOfCompletedSubops +
                          response->m_numberOfFailedSubops + response->m_numberOfWarningSubops;
        if (total > 0)
            monitor->SetExpected(receivedBefore + total);
    }
};

// Four hex digits, e.g. 0xA801 gives "0xA801"; eight wide characters hold "0x", the four digits
// and the terminator, which any 16-bit status fits.
std::wstring DescribeStatus(Uint16 status) {
    wchar_t text[8];
    swprintf(text, 8, L"0x%04X", static_cast<unsigned>(status));
    return text;
}

} // namespace

CDimseClient::CDimseClient(const CArchiveServer& description) : CArchiveClientBase(description) {}

namespace {

// Opens the association with the given presentation contexts.
bool Connect(CQueryScu& scu, const CArchiveServer& server, std::wstring& error) {
    // One timeout in seconds serves the TCP connect, the association negotiation and every DIMSE
    // wait.
    const Uint32 timeout = static_cast<Uint32>(server.timeoutSeconds);
    scu.setAETitle(Narrow(server.ourAet).c_str());
    scu.setPeerAETitle(Narrow(server.calledAet).c_str());
    scu.setPeerHostName(Narrow(server.host).c_str());
    scu.setPeerPort(static_cast<Uint16>(server.port));
    scu.setConnectionTimeout(static_cast<Sint32>(timeout));
    scu.setACSETimeout(timeout);
    scu.setDIMSETimeout(timeout);
    // In non-blocking mode the DIMSE timeout bounds each wait for a response.
    scu.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    scu.setMaxReceivePDULength(ASC_MAXIMUMPDUSIZE);
    // Negotiation runs only when the network came up; a failure of either falls through to the
    // error mapping.
    OFCondition status = scu.initNetwork();
    if (status.good())
        status = scu.negotiateAssociation();
    if (status.good())
        return true;
    // The checks run in order: association rejection first, then text matches in the DCMTK message
    // ("imeout" catches both "Timeout" and "timeout"), then missing presentation contexts, and
    // finally the raw text.
    const std::wstring where = server.host + L":" + std::to_wstring(server.port);
    const std::string text = JoinLines(status.text());
    if (status == DUL_ASSOCIATIONREJECTED)
        error = L"the archive at " + where +
                L" refused the association: it does not accept the called AE title '" + server.calledAet +
                L"' or our AE title '" + server.ourAet + L"'";
    else if (text.find("Connection refused") != std::string::npos)
        error = L"connection refused by " + where;
    else if (text.find("imeout") != std::string::npos || text.find("timed out") != std::string::npos)
        error = L"no answer from " + where + L" within " + std::to_wstring(server.timeoutSeconds) + L" s";
    else if (status == NET_EC_NoAcceptablePresentationContexts)
        error = L"the archive at " + where + L" does not offer the service asked for";
    else
        error = L"cannot talk to " + where + L": " + Utf8ToWide(text);
    return false;
}

// Does nothing when no association is open, e.g. after a failed Connect; otherwise aborts on
// failure and releases politely on success.
void Release(CQueryScu& scu, bool abort) {
    if (!scu.isConnected())
        return;
    if (abort)
        scu.abortAssociation();
    else
        scu.releaseAssociation();
}

// The responses are allocated by the DCMTK send calls and left to the caller; after this the list
// is empty.
template <class Response> void DeleteAll(OFList<Response*>& responses) {
    for (auto* response : responses)
        delete response;
    responses.clear();
}

// An empty value still inserts an empty element, which in a C-FIND asks the archive to return that
// attribute.
void PutText(DcmDataset& query, const DcmTagKey& tag, const std::wstring& value) {
    query.putAndInsertString(tag, WideToUtf8(value).c_str());
}

// Returns -1 when the attribute is missing, unreadable or negative, so a missing count is told
// apart from zero.
int ReadCount(DcmDataset* dataset, const DcmTagKey& tag) {
    Sint32 value = 0;
    if (dataset->findAndGetSint32(tag, value).bad() || value < 0)
        return -1;
    return value;
}

// Empty when the tag is missing; callers then drop the answer through IsValidUid.
std::string ReadUid(DcmDataset* dataset, const DcmTagKey& tag) {
    OFString value;
    dataset->findAndGetOFString(tag, value);
    return value.c_str();
}

// Sends one C-FIND and calls `take` for each match; false with the reason when the archive fails.
template <class Take>
bool RunFind(const CArchiveServer& server, DcmDataset& query, std::wstring& error, Take take) {
    CQueryScu scu;
    scu.addPresentationContext(kFindModel, QueryTransferSyntaxes());
    if (!Connect(scu, server, error))
        return false;
    // Zero means the archive accepted no context for the find model.
    const T_ASC_PresentationContextID presID = scu.findPresentationContextID(kFindModel, "");
    if (presID == 0) {
        error = L"the archive does not offer Study Root queries";
        Release(scu, true);
        return false;
    }
    OFList<QRResponse*> responses;
    // All responses are collected first and examined only after the exchange ends.
    const OFCondition status = scu.sendFINDRequest(presID, &query, &responses);
    bool ok = status.good();
    if (!ok)
        error = L"the query failed: " + Utf8ToWide(JoinLines(status.text()));
    // Matches beyond kMaxArchiveMatches are dropped silently; the query still counts as
    // successful.
    size_t count = 0;
    for (auto* response : responses) {
        if (response->m_dataset && DICOM_PENDING_STATUS(response->m_status) && count < kMaxArchiveMatches) {
            take(response->m_dataset);
            ++count;
        } else if (ok && !DICOM_PENDING_STATUS(response->m_status) && response->m_status != STATUS_Success) {
            error = L"the archive answered the query with status " + DescribeStatus(response->m_status);
            ok = false;
        }
    }
    DeleteAll(responses);
    // Aborts the association when the query failed, releases it otherwise.
    Release(scu, !ok);
    return ok;
}

} // namespace

bool CDimseClient::Echo(std::wstring& error) {
    CQueryScu scu;
    scu.addPresentationContext(UID_VerificationSOPClass, QueryTransferSyntaxes());
    if (!Connect(scu, server, error))
        return false;
    // Presentation context 0 lets DCMTK pick the accepted verification context itself.
    const OFCondition status = scu.sendECHORequest(0);
    Release(scu, status.bad());
    if (status.bad()) {
        error = L"C-ECHO failed: " + Utf8ToWide(JoinLines(status.text()));
        return false;
    }
    return true;
}

bool CDimseClient::FindStudies(const CStudyQuery& query, std::vector<CStudyMatch>& matches,
                               std::wstring& error) {
    matches.clear();
    // ValidateQuery returns the reason as text; an empty string means the query may be sent.
    error = ValidateQuery(query);
    if (!error.empty())
        return false;
    DcmDataset request;
    request.putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
    // The date is left out since it is not free text. PutText always writes UTF-8, so declaring
    // ISO_IR 192 is needed only when some text is not plain ASCII.
    const bool national = !IsAscii(query.patientName + query.studyDescription + query.patientId +
                                   query.accessionNumber + query.modality);
    if (national)
        request.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
    PutText(request, DCM_PatientName, query.patientName);
    PutText(request, DCM_PatientID, query.patientId);
    // Empty keys are return keys: the archive fills them in each match.
    request.putAndInsertString(DCM_PatientBirthDate, "");
    PutText(request, DCM_StudyDate, query.studyDate);
    request.putAndInsertString(DCM_StudyTime, "");
    PutText(request, DCM_AccessionNumber, query.accessionNumber);
    PutText(request, DCM_ModalitiesInStudy, query.modality);
    PutText(request, DCM_StudyDescription, query.studyDescription);
    request.putAndInsertString(DCM_StudyInstanceUID, "");
    request.putAndInsertString(DCM_NumberOfStudyRelatedSeries, "");
    request.putAndInsertString(DCM_NumberOfStudyRelatedInstances, "");
    // Answers without a valid Study Instance UID are skipped; counts the archive omits come back
    // as -1.
    return RunFind(server, request, error, [&](DcmDataset* answer) {
        CStudyMatch match;
        match.studyInstanceUid = ReadUid(answer, DCM_StudyInstanceUID);
        if (!IsValidUid(match.studyInstanceUid))
            return;
        match.patientName = GetElementText(answer, DCM_PatientName);
        match.patientId = GetElementText(answer, DCM_PatientID);
        match.patientBirthDate = GetElementText(answer, DCM_PatientBirthDate);
        match.studyDate = GetElementText(answer, DCM_StudyDate);
        match.studyTime = GetElementText(answer, DCM_StudyTime);
        match.modalities = GetElementText(answer, DCM_ModalitiesInStudy);
        match.studyDescription = GetElementText(answer, DCM_StudyDescription);
        match.accessionNumber = GetElementText(answer, DCM_AccessionNumber);
        match.seriesCount = ReadCount(answer, DCM_NumberOfStudyRelatedSeries);
        match.instanceCount = ReadCount(answer, DCM_NumberOfStudyRelatedInstances);
        matches.push_back(std::move(match));
    });
}

bool CDimseClient::FindSeries(const std::string& studyInstanceUid, std::vector<CSeriesMatch>& matches,
                              std::wstring& error) {
    matches.clear();
    // The study UID is checked before it is used as the unique key of the series query.
    if (!CheckStudyUid(studyInstanceUid, error))
        return false;
    DcmDataset request;
    request.putAndInsertString(DCM_QueryRetrieveLevel, "SERIES");
    request.putAndInsertString(DCM_StudyInstanceUID, studyInstanceUid.c_str());
    request.putAndInsertString(DCM_SeriesInstanceUID, "");
    request.putAndInsertString(DCM_Modality, "");
    request.putAndInsertString(DCM_SeriesNumber, "");
    request.putAndInsertString(DCM_SeriesDescription, "");
    request.putAndInsertString(DCM_NumberOfSeriesRelatedInstances, "");
    return RunFind(server, request, error, [&](DcmDataset* answer) {
        CSeriesMatch match;
        // The study UID comes from the request, not from the answer.
        match.studyInstanceUid = studyInstanceUid;
        match.seriesInstanceUid = ReadUid(answer, DCM_SeriesInstanceUID);
        if (!IsValidUid(match.seriesInstanceUid))
            return;
        match.modality = GetElementText(answer, DCM_Modality);
        match.seriesNumber = GetElementText(answer, DCM_SeriesNumber);
        match.seriesDescription = GetElementText(answer, DCM_SeriesDescription);
        match.instanceCount = ReadCount(answer, DCM_NumberOfSeriesRelatedInstances);
        matches.push_back(std::move(match));
    });
}

namespace {

// The identifiers of one retrieve: the whole study, or each chosen series.
std::vector<std::unique_ptr<DcmDataset>> RetrieveIdentifiers(const std::string& study,
                                                             const std::vector<std::string>& series) {
    // No series yields one study-level identifier; otherwise there is one series-level identifier
    // per series and none for the study, e.g. two series give two requests.
    std::vector<std::unique_ptr<DcmDataset>> identifiers;
    if (series.empty()) {
        auto identifier = std::make_unique<DcmDataset>();
        identifier->putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
        identifier->putAndInsertString(DCM_StudyInstanceUID, study.c_str());
        identifiers.push_back(std::move(identifier));
    }
    for (const auto& uid : series) {
        auto identifier = std::make_unique<DcmDataset>();
        identifier->putAndInsertString(DCM_QueryRetrieveLevel, "SERIES");
        identifier->putAndInsertString(DCM_StudyInstanceUID, study.c_str());
        identifier->putAndInsertString(DCM_SeriesInstanceUID, uid.c_str());
        identifiers.push_back(std::move(identifier));
    }
    return identifiers;
}

// The outcome of one retrieve request from its final response.
bool CheckFinalStatus(OFList<RetrieveResponse*>& responses, const CArchiveServer& server,
                      std::wstring& error) {
    // Only the last response, the final one, decides the outcome of a request.
    if (responses.empty()) {
        error = L"the archive sent no final answer";
        return false;
    }
    const RetrieveResponse* last = responses.back();
    const Uint16 status = last->m_status;
    if (status == STATUS_Success)
        return true;
    if (status == 0xA801) {
        error = L"the archive does not know our AE title '" + server.ourAet + L"' as a move destination";
        return false;
    }
    if (status == 0xB000 || status == 0xA702) {
        // Example: status 0xB000 with 2 failed sub-operations gives "2 instances could not be sent
        // (status 0xB000)".
        error = std::to_wstring(last->m_numberOfFailedSubops) + L" instances could not be sent (status " +
                DescribeStatus(status) + L")";
        return false;
    }
    if (status == 0xFE00)
        return true; // cancelled by request: the caller reports the cancellation
    error = L"the archive answered the retrieve with status " + DescribeStatus(status);
    return false;
}

} // namespace

CRetrieveResult CDimseClient::RetrieveChecked(const std::string& studyInstanceUid,
                                              const std::vector<std::string>& seriesInstanceUids,
                                              const std::wstring& folder, CRetrieveMonitor& monitor) {
    // Both retrieve paths take a list of studies but use only its first entry.
    const std::vector<std::string> studies{studyInstanceUid};
    // Any method other than RETRIEVE_MOVE retrieves with C-GET.
    return server.retrieveMethod == CArchiveServer::RETRIEVE_MOVE
               ? RetrieveWithMove(studies, seriesInstanceUids, folder, monitor)
               : RetrieveWithGet(studies, seriesInstanceUids, folder, monitor);
}

CRetrieveResult CDimseClient::RetrieveWithGet(const std::vector<std::string>& studies,
                                              const std::vector<std::string>& series,
                                              const std::wstring& folder, CRetrieveMonitor& monitor) {
    CRetrieveResult result;
    // The batch is tied to the folder and the first study, against which EndKnown judges each
    // instance.
    CInstanceBatch batch(folder, studies.front(), monitor);
    CQueryScu scu;
    scu.monitor = &monitor;
    scu.batch = &batch;
    scu.addPresentationContext(kGetModel, QueryTransferSyntaxes());
    const OFList<OFString> storageSyntaxes = StorageTransferSyntaxes();
    // Each storage class is proposed in the SCP role so the archive may send its C-STOREs back
    // over this same association.
    for (int i = 0; i < numberOfDcmLongSCUStorageSOPClassUIDs; ++i)
        scu.addPresentationContext(dcmLongSCUStorageSOPClassUIDs[i], storageSyntaxes, ASC_SC_ROLE_SCP);
    if (!Connect(scu, server, result.message))
        return result;
    const T_ASC_PresentationContextID presID = scu.findPresentationContextID(kGetModel, "");
    if (presID == 0) {
        result.message = L"the archive does not offer C-GET in the Study Root model";
        Release(scu, true);
        return result;
    }
    bool ok = true;
    // Requests run one after another; the first failure or cancel stops the remaining ones.
    for (auto& identifier : RetrieveIdentifiers(studies.front(), series)) {
        scu.receivedBefore = monitor.GetReceived();
        OFList<RetrieveResponse*> responses;
        const OFCondition status = scu.sendCGETRequest(presID, identifier.get(), &responses);
        // Cancellation is checked before the status, so a cancelled retrieve ends without a
        // message of its own.
        if (monitor.IsCancelled()) {
            DeleteAll(responses);
            ok = false;
            break;
        }
        if (status.bad()) {
            result.message = L"the retrieve broke off: " + Utf8ToWide(JoinLines(status.text()));
            ok = false;
        } else if (!CheckFinalStatus(responses, server, result.message)) {
            ok = false;
        }
        DeleteAll(responses);
        if (!ok)
            break;
    }
    // The association ends before the final commit, so no instance is still arriving while the
    // batch is committed.
    Release(scu, !ok);
    // What arrived whole is kept, after a failure or a cancel too.
    std::wstring error;
    // A commit failure is recorded only when no earlier store failure is already kept.
    if (!batch.Commit(error) && scu.storeError.empty())
        scu.storeError = error;
    // Store failures, then other-study instances, turn an otherwise successful retrieve into a
    // failure; an earlier retrieve error keeps its own message.
    if (ok && !scu.storeError.empty()) {
        result.message = scu.storeError;
        ok = false;
    }
    if (ok && scu.otherStudy > 0) {
        result.message = std::to_wstring(scu.otherStudy) + L" instances sent belong to another study";
        ok = false;
    }
    result.ok = ok;
    return result;
}

CRetrieveResult CDimseClient::RetrieveWithMove(const std::vector<std::string>& studies,
                                               const std::vector<std::string>& series,
                                               const std::wstring& folder, CRetrieveMonitor& monitor) {
    CRetrieveResult result;
    // The storage listener gets our AE title, the move port, the resolved addresses of the archive
    // host and the same timeout.
    CMoveStorageScp storage(Narrow(server.ourAet), server.movePort, ResolveHostAddresses(Narrow(server.host)),
                            folder, studies.front(), monitor, server.timeoutSeconds);
    // The listener is started before asking for the move, so it is ready when the archive connects
    // back.
    if (!storage.Start(result.message))
        return result;
    CQueryScu scu;
    scu.monitor = &monitor;
    scu.addPresentationContext(kMoveModel, QueryTransferSyntaxes());
    // The listener must be stopped on this early return too.
    if (!Connect(scu, server, result.message)) {
        storage.Stop();
        return result;
    }
    const T_ASC_PresentationContextID presID = scu.findPresentationContextID(kMoveModel, "");
    // Without an accepted move context the loop breaks at once, but the association is still
    // released below.
    bool ok = presID != 0;
    if (!ok)
        result.message = L"the archive does not offer C-MOVE in the Study Root model";
    for (auto& identifier : RetrieveIdentifiers(studies.front(), series)) {
        if (!ok)
            break;
        scu.receivedBefore = monitor.GetReceived();
        OFList<RetrieveResponse*> responses;
        const OFCondition status =
            scu.sendMOVERequest(presID, Narrow(server.ourAet).c_str(), identifier.get(), &responses);
        if (monitor.IsCancelled()) {
            ok = false;
        } else if (status.bad()) {
            result.message = L"the retrieve broke off: " + Utf8ToWide(JoinLines(status.text()));
            ok = false;
        } else if (!CheckFinalStatus(responses, server, result.message)) {
            ok = false;
        }
        // Responses are freed after every request, including a failed one, before the loop breaks
        // at its top.
        DeleteAll(responses);
    }
    Release(scu, !ok);
    // The listener stops only after the association ends, once the archive has reported all its
    // sub-operations.
    storage.Stop();
    // A listener error counts only when the retrieve otherwise succeeded.
    if (ok && !storage.GetError().empty()) {
        result.message = storage.GetError();
        ok = false;
    }
    result.ok = ok;
    return result;
}
