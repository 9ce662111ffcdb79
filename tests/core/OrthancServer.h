#pragma once

#include <string>
#include <sys/types.h>

#include "TestFolder.h"
#include "app/SyntheticDicom.h"

// A free TCP port on 127.0.0.1 (the system's choice for port 0, released at once).
int FindFreePort();

// A real Orthanc archive for the tests: its configuration, storage and log in a temporary folder,
// HTTP and DICOM ports free on 127.0.0.1, the DICOMweb plugin loaded, REST reachable only from this
// machine with a generated password, and our AE title declared as a C-MOVE destination.
class COrthancServer {
public:
    static constexpr const char* kAet = "ORTHANC";
    static constexpr const char* kUser = "velmora";

    COrthancServer() = default;
    ~COrthancServer();
    COrthancServer(const COrthancServer&) = delete;
    COrthancServer& operator=(const COrthancServer&) = delete;

    // Starts Orthanc and waits until /system answers. `ourAet` and `movePort` name the C-MOVE
    // destination. False with the reason (and the end of its log) when it does not come up.
    bool Start(const std::string& ourAet, int movePort, std::string& error);
    void Stop();
    bool IsRunning() const { return pid > 0; }

    int GetHttpPort() const { return httpPort; }
    int GetDicomPort() const { return dicomPort; }
    const std::string& GetPassword() const { return password; }
    std::string GetRestUrl() const { return "http://127.0.0.1:" + std::to_string(httpPort); }
    std::string GetDicomWebUrl() const { return GetRestUrl() + "/dicom-web"; }
    // "dicom://ORTHANC@127.0.0.1:PORT"
    std::string GetDimseAddress() const;

    // Stores one DICOM file through POST /instances.
    bool Upload(const std::string& dicomBytes, std::string& error);
    // Stores a series of `instances` small (32 x 32) images described by `series`, numbered from 1.
    bool UploadSeries(CSyntheticImage series, int instances, std::string& error);
    // A REST request with the test credentials; the status, and the body in `body`.
    long Request(const std::string& method, const std::string& path, const std::string& payload,
                 std::string& body);

private:
    std::string LogTail() const;

    CTestFolder folder;
    pid_t pid = -1;
    int httpPort = 0;
    int dicomPort = 0;
    std::string password;
};

// The file of the DICOMweb plugin that the orthanc-dicomweb package installs; empty when absent.
std::string FindDicomWebPlugin();
