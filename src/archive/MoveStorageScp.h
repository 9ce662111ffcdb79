#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dcmtk/dcmnet/scp.h>

class CInstanceBatch;
class CRetrieveMonitor;

// Our storage service for C-MOVE: listens on the configured port while one retrieve runs, accepts
// associations only for our AE title and only from the archive's addresses, and writes each
// instance straight to a temporary file in the study folder; the instances are made durable and
// renamed into place a batch at a time, the last batch when the service stops.
class CMoveStorageScp : public DcmSCP {
public:
    CMoveStorageScp(const std::string& ourAet, int port, const std::vector<std::string>& allowedAddresses,
                    const std::wstring& folder, const std::string& studyInstanceUid,
                    CRetrieveMonitor& monitor, int timeoutSeconds);
    ~CMoveStorageScp() override;

    // Opens the port and serves associations on a thread of its own. False with the reason when
    // the port cannot be opened.
    bool Start(std::wstring& error);
    // Asks the thread to end after the association in progress, waits for it and puts the last
    // batch in place.
    void Stop();
    // The first storage failure, if any.
    std::wstring GetError() const;

protected:
    OFCondition handleIncomingCommand(T_DIMSE_Message* incomingMsg,
                                      const DcmPresentationContextInfo& presInfo) override;
    OFBool checkCalledAETitleAccepted(const OFString& calledAE) override;
    OFBool checkCallingHostAccepted(const OFString& hostOrIP) override;
    OFBool stopAfterCurrentAssociation() override;
    OFBool stopAfterConnectionTimeout() override;

private:
    void NoteError(const std::wstring& text);

    std::string ourAet;
    std::vector<std::string> allowedAddresses;
    std::wstring folder;
    CRetrieveMonitor& monitor;
    std::unique_ptr<CInstanceBatch> batch;
    int otherStudy = 0;
    std::atomic<bool> stopRequested{false};
    std::thread worker;
    mutable std::mutex errorMutex;
    std::wstring error;
};

// The numeric addresses `host` resolves to ("127.0.0.1" for "localhost").
std::vector<std::string> ResolveHostAddresses(const std::string& host);
