/*
 * Sends files to an archive by DICOM C-STORE through DCMTK's storage SCU and sorts each file into
 * stored or refused with a reason. Each file is first read under bounds and only then queued.
 * After association negotiation the SCU sends the queue, and a subclass records per file whether a
 * request went out and the response status, asking the progress callback between files whether to
 * go on. The final pass turns those records into the result; a file never answered after a stop
 * counts as cancelled.
 */
#include "archive/ArchiveSender.h"

#include <map>

#include <dcmtk/dcmnet/dstorscu.h>

#include "model/DicomFileReader.h"
#include "util/Utf8.h"

namespace {

std::wstring Hex(Uint16 status) {
    wchar_t text[8];
    // Example: status 42752 gives "0xA700"; eight wide characters hold "0x", four digits and the
    // terminator.
    swprintf(text, 8, L"0x%04X", static_cast<unsigned>(status));
    return text;
}

// Records the archive's answer to every file and lets the caller stop between files.
class CRecordingStorageScu : public DcmStorageSCU {
public:
    explicit CRecordingStorageScu(const std::function<bool(size_t)>& progress) : progress(progress) {}

    // Both maps are keyed by the file name as handed to addDicomFile, so SendByCStore looks each
    // name up afterwards.
    std::map<std::string, Uint16> statuses;
    std::map<std::string, bool> sent;
    // Set when the progress callback returns false; the SCU then ends after the current instance.
    bool stopped = false;

protected:
    // The file's values are read on demand; a compressed object the peer takes uncompressed can only
    // be decoded on the way out with its pixels in memory.
    OFCondition sendSTORERequest(const T_ASC_PresentationContextID presID, const OFFilename& dicomFile,
                                 DcmDataset* dataset, Uint16& rspStatusCode,
                                 const OFString& moveOriginatorAETitle,
                                 const Uint16 moveOriginatorMsgID) override {
        // Only encapsulated (compressed) data sets are converted, and only when the negotiated
        // context names a known syntax other than the file's own.
        if (dataset && DcmXfer(dataset->getOriginalXfer()).isEncapsulated()) {
            OFString abstractSyntax, transferSyntax;
            findPresentationContext(presID, abstractSyntax, transferSyntax);
            const E_TransferSyntax accepted = DcmXfer(transferSyntax.c_str()).getXfer();
            if (accepted != EXS_Unknown && accepted != dataset->getOriginalXfer()) {
                dataset->loadAllDataIntoMemory();
                dataset->chooseRepresentation(accepted, nullptr);
            }
        }
        return DcmStorageSCU::sendSTORERequest(presID, dicomFile, dataset, rspStatusCode,
                                               moveOriginatorAETitle, moveOriginatorMsgID);
    }
    void notifySOPInstanceSent(const TransferEntry& entry) override {
        // A file without a name is recorded under the empty key.
        const std::string file = entry.Filename.getCharPointer() ? entry.Filename.getCharPointer() : "";
        sent[file] = entry.RequestSent;
        statuses[file] = entry.ResponseStatusCode;
        // done is the number of files reported so far; the callback receives it after each one, 1
        // after the first.
        ++done;
        if (progress && !progress(done))
            stopped = true;
    }
    OFBool shouldStopAfterCurrentSOPInstance() override { return stopped; }

private:
    std::function<bool(size_t)> progress;
    size_t done = 0;
};

// A C-STORE status that means the object is stored: success, or one of the warnings (coercion,
// elements discarded, data set does not match the class).
bool IsStored(Uint16 status) {
    // Example: 0xB007 matches the mask and counts as stored; 0xA700 does not, and the file is
    // refused with that status.
    return status == 0x0000 || status == 0x0001 || status == 0x0107 || status == 0x0116 ||
           (status & 0xF000) == 0xB000;
}

} // namespace

CSendResult SendByCStore(const CArchiveServer& server, const std::vector<std::wstring>& files,
                         const std::function<bool(size_t)>& progress) {
    CSendResult result;
    CRecordingStorageScu scu(progress);
    // The one time-out in seconds bounds connecting, association setup and each DIMSE message.
    const Uint32 timeout = static_cast<Uint32>(server.timeoutSeconds);
    scu.setAETitle(WideToUtf8(server.ourAet).c_str());
    scu.setPeerAETitle(WideToUtf8(server.calledAet).c_str());
    scu.setPeerHostName(WideToUtf8(server.host).c_str());
    scu.setPeerPort(static_cast<Uint16>(server.port));
    scu.setConnectionTimeout(static_cast<Sint32>(timeout));
    scu.setACSETimeout(timeout);
    scu.setDIMSETimeout(timeout);
    // In non-blocking mode DCMTK applies the DIMSE time-out to each wait for the peer.
    scu.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    // Neither a refused store nor an unreadable file ends the run; each file's outcome is
    // collected instead.
    scu.setHaltOnUnsuccessfulStoreMode(OFFalse);
    scu.setHaltOnInvalidFileMode(OFFalse);
    // Compressed objects the peer will not take compressed go uncompressed.
    scu.setDecompressionMode(DcmStorageSCU::DM_lossyAndLossless);

    std::vector<std::string> names;
    for (const std::wstring& file : files) {
        const std::string name = WideToUtf8(file);
        // DCMTK reads the file again to send it: only one that passes the bounds of every read goes.
        DcmFileFormat checked;
        // A file that fails this bounded read is refused with the reader's reason and is never
        // queued.
        const CDicomReadResult read = ReadDicomFile(name, checked, 4096);
        if (!read.Good()) {
            result.refused.emplace_back(file, L"not sent: " + Utf8ToWide(read.Reason()));
            continue;
        }
        // The file is added without checking its values now; it is read from disk when it is sent.
        const OFCondition added = scu.addDicomFile(OFFilename(name.c_str()), ERM_fileOnly, OFFalse);
        if (added.good())
            names.push_back(name);
        else
            result.refused.emplace_back(file, L"not sent: " + Utf8ToWide(added.text()));
    }
    // With nothing queued, the result holds only the per-file refusals, or "nothing to send" when
    // the list of files was empty.
    if (names.empty()) {
        if (result.refused.empty())
            result.error = L"nothing to send";
        return result;
    }
    const std::wstring where = server.host + L":" + std::to_wstring(server.port);
    // Presentation contexts are proposed from the queued files, so this follows the adds; each
    // step runs only when the one before succeeded.
    OFCondition status = scu.addPresentationContexts();
    if (status.good())
        status = scu.initNetwork();
    if (status.good())
        status = scu.negotiateAssociation();
    if (status.bad()) {
        const std::string text = status.text();
        // A rejected association names both AE titles; a refused TCP connection is recognised from
        // DCMTK's message text.
        if (status == DUL_ASSOCIATIONREJECTED)
            result.error = L"the archive at " + where + L" refused the association (called AE title '" +
                           server.calledAet + L"', ours '" + server.ourAet + L"')";
        else if (text.find("Connection refused") != std::string::npos)
            result.error = L"connection refused by " + where;
        else
            result.error = L"cannot talk to " + where + L": " + Utf8ToWide(text);
        return result;
    }
    status = scu.sendSOPInstances();
    // The association is released whatever sendSOPInstances returned, before the answers are read.
    scu.releaseAssociation();
    for (const std::string& name : names) {
        const std::wstring file = Utf8ToWide(name);
        auto answered = scu.statuses.find(name);
        // A queued file with no recorded answer was never reached: it counts as cancelled when the
        // callback stopped the run, otherwise it is refused with the send error or "no answer".
        if (answered == scu.statuses.end()) {
            if (scu.stopped)
                result.cancelled = true;
            else
                result.refused.emplace_back(file, L"not sent: " +
                                                      Utf8ToWide(status.bad() ? status.text() : "no answer"));
        } else if (!scu.sent[name]) {
            // An answer without a sent request means no accepted presentation context fit the
            // file.
            result.refused.emplace_back(file, L"not sent: the archive accepts no transfer syntax of it");
        } else if (IsStored(answered->second)) {
            result.stored.push_back(file);
        } else {
            result.refused.emplace_back(file, L"refused by the archive with status " + Hex(answered->second));
        }
    }
    if (result.cancelled && result.refused.empty() &&
        result.stored.size() + result.refused.size() == names.size())
        result.cancelled = false;
    return result;
}
