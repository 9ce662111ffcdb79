// Retrieves one study from a local Orthanc (started here on 127.0.0.1 from a temporary folder) by
// C-GET, C-MOVE and WADO-RS, in process and through velmora-cli, beside DCMTK's getscu and movescu
// run as whole processes, and prints the times and the time to the first instance.
// Usage: archive_retrieve_bench [INSTANCES]   (default 500 slices of 512x512 16-bit)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "OrthancServer.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "archive/ArchiveClient.h"
#include "util/Utf8.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kStudy = "1.2.826.0.1.3680043.10.3001";
const char* const kOurAet = "VELMORA";

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

int CountFiles(const std::string& folder) {
    int count = 0;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file())
            ++count;
    return count;
}

void Ours(const char* label, const CArchiveServer& server) {
    CTestFolder target;
    CRetrieveMonitor monitor;
    const auto start = Clock::now();
    double first = -1;
    monitor.SetOnInstance([&](const std::wstring&, int received, int) {
        if (received == 1)
            first = Seconds(start, Clock::now());
    });
    const CRetrieveResult result =
        CreateArchiveClient(server)->Retrieve(kStudy, {}, target.Path().wstring(), monitor);
    const double total = Seconds(start, Clock::now());
    std::printf("%-34s %8.2f s  first instance %6.3f s  %d instances%s\n", label, total, first,
                result.received, result.ok ? "" : (" FAILED: " + WideToUtf8(result.message)).c_str());
}

void Process(const char* label, const std::string& command, const std::string& folder) {
    const auto start = Clock::now();
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    const double total = Seconds(start, Clock::now());
    std::printf("%-34s %8.2f s  %d instances%s\n", label, total, CountFiles(folder),
                status == 0 ? "" : " (FAILED)");
}

} // namespace

int main(int argc, char** argv) {
    const int instances = argc > 1 ? std::atoi(argv[1]) : 500;
    if (instances < 1) {
        std::fprintf(stderr, "Usage: archive_retrieve_bench [INSTANCES]\n");
        return 2;
    }
    COrthancServer orthanc;
    const int movePort = FindFreePort();
    std::string error;
    if (!orthanc.Start(kOurAet, movePort, error)) {
        std::fprintf(stderr, "archive_retrieve_bench: %s\n", error.c_str());
        return 1;
    }
    {
        CTestFolder source;
        CSyntheticImage image;
        image.studyInstanceUid = kStudy;
        image.seriesInstanceUid = std::string(kStudy) + ".1";
        image.modality = "CT";
        image.rows = image.columns = 512;
        image.bitsAllocated = 16;
        const auto start = Clock::now();
        for (int i = 1; i <= instances; ++i) {
            image.instanceNumber = i;
            image.sliceLocation = std::to_string(i);
            const std::string path = source.File("slice.dcm");
            if (!WriteSyntheticImage(image, path) || !orthanc.Upload(ReadBytes(path), error)) {
                std::fprintf(stderr, "archive_retrieve_bench: cannot load the study: %s\n", error.c_str());
                return 1;
            }
        }
        std::printf("loaded %d instances of 512x512 16-bit into Orthanc in %.1f s\n\n", instances,
                    Seconds(start, Clock::now()));
    }

    CArchiveServer dimse;
    std::wstring parseError;
    ParseArchiveAddress(Utf8ToWide(orthanc.GetDimseAddress()), dimse, parseError);
    dimse.ourAet = Utf8ToWide(kOurAet);
    dimse.movePort = movePort;
    CArchiveServer move = dimse;
    move.retrieveMethod = CArchiveServer::RETRIEVE_MOVE;
    CArchiveServer web;
    ParseArchiveAddress(Utf8ToWide(orthanc.GetDicomWebUrl()), web, parseError);
    web.user = Utf8ToWide(COrthancServer::kUser);
    web.password = Utf8ToWide(orthanc.GetPassword());

    Ours("velmora C-GET (in process)", dimse);
    Ours("velmora C-MOVE (in process)", move);
    Ours("velmora WADO-RS (in process)", web);

    const std::string port = std::to_string(orthanc.GetDicomPort());
    const std::string key = std::string(" -k QueryRetrieveLevel=STUDY -k StudyInstanceUID=") + kStudy;
    const std::string cli = VELMORA_CLI_PATH;
    {
        CTestFolder out;
        Process("velmora-cli pacs get (C-GET)",
                cli + " pacs get " + orthanc.GetDimseAddress() + " --study " + kStudy + " --out " +
                    out.File("o"),
                out.File("o"));
    }
    {
        CTestFolder out;
        Process("DCMTK getscu",
                "getscu -S -aet VELMORA -aec ORTHANC" + key + " -od " + out.Path().string() + " 127.0.0.1 " +
                    port,
                out.Path().string());
    }
    {
        CTestFolder out;
        Process("velmora-cli pacs get (C-MOVE)",
                cli + " pacs get " + orthanc.GetDimseAddress() + " --study " + kStudy + " --move-port " +
                    std::to_string(movePort) + " --out " + out.File("o"),
                out.File("o"));
    }
    {
        CTestFolder out;
        Process("DCMTK movescu",
                "movescu -S -aet VELMORA -aec ORTHANC -aem VELMORA --port " + std::to_string(movePort) + key +
                    " -od " + out.Path().string() + " 127.0.0.1 " + port,
                out.Path().string());
    }
    {
        CTestFolder out;
        Process("velmora-cli pacs get (WADO-RS)",
                "VELMORA_PACS_PASSWORD=" + orthanc.GetPassword() + " " + cli + " pacs get " +
                    orthanc.GetDicomWebUrl() + " --user " + COrthancServer::kUser + " --study " + kStudy +
                    " --out " + out.File("o"),
                out.File("o"));
    }
    return 0;
}
