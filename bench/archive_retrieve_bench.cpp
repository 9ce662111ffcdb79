// Retrieves one study from a local Orthanc (started here on 127.0.0.1 from a temporary folder) by
// C-GET, C-MOVE and WADO-RS, in process and through velmora-cli, and prints the times and the time to
// the first instance; then times whole processes in pairs, ours beside the peer doing the same work:
// velmora-cli pacs get against DCMTK's getscu and movescu and against curl downloading the same
// multipart study, and velmora-cli pacs find against curl asking the same QIDO-RS query.
// Usage: archive_retrieve_bench [INSTANCES [ONLY [ROUNDS]]]   (default 500 slices of 512x512 16-bit; ONLY is
// one of get, move, wado, find to run only that pair and its in-process retrieve)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "OrthancServer.h"
#include "TestFolder.h"
#include "app/SyntheticDicom.h"
#include "archive/ArchiveClient.h"
#include "util/Utf8.h"

namespace {

using Clock = std::chrono::steady_clock;

// The study every retrieve and query below asks for; main loads all the generated instances under
// this study UID.
const char* const kStudy = "1.2.826.0.1.3680043.10.3001";
// Our application entity title: Orthanc is started knowing it, the in-process client sends it, and
// getscu and movescu pass the same title as -aet, movescu also as the move destination.
const char* const kOurAet = "VELMORA";

// Elapsed seconds between two steady-clock points, kept as a double so fractions of a second
// survive.
double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Counts regular files anywhere below `folder`. The error_code form stops the walk at the first
// error and returns the count so far, so a missing folder gives 0 rather than throwing.
int CountFiles(const std::string& folder) {
    int count = 0;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        if (it->is_regular_file())
            ++count;
    return count;
}

// Retrieves the whole study in this process into a fresh test folder. It prints the total seconds,
// the seconds to the first instance and the number received, and appends the client's message on
// failure.
void Ours(const char* label, const CArchiveServer& server) {
    CTestFolder target;
    CRetrieveMonitor monitor;
    const auto start = Clock::now();
    double first = -1;
    // The monitor reports a running count, and the first instance is timed when that count reaches
    // 1; if none arrives, `first` stays -1 and is printed as such.
    monitor.SetOnInstance([&](const std::wstring&, int received, int) {
        if (received == 1)
            first = Seconds(start, Clock::now());
    });
    // The client is built from the server settings, so this one function covers C-GET, C-MOVE and
    // WADO-RS by what `server` holds.
    const CRetrieveResult result =
        CreateArchiveClient(server)->Retrieve(kStudy, {}, target.Path().wstring(), monitor);
    const double total = Seconds(start, Clock::now());
    std::printf("%-34s %8.2f s  first instance %6.3f s  %d instances%s\n", label, total, first,
                result.received, result.ok ? "" : (" FAILED: " + WideToUtf8(result.message)).c_str());
}

// Cost of one whole process: wall seconds, CPU seconds from wait4, the exit status and the files
// found in its output folder afterwards. The status stays -1 when the process did not exit
// normally or could not be run or waited for.
struct ProcessCost {
    double wall = 0;
    double cpu = 0;
    int status = -1;
    int files = 0;
};

// Runs `command` through the shell as a whole process; its CPU time is the user and system time of it
// and of what it waited for.
ProcessCost Run(const std::string& command, const std::string& folder) {
    ProcessCost cost;
    const auto start = Clock::now();
    // The parent times from just before the fork, so wall time includes process and shell
    // start-up.
    const pid_t child = ::fork();
    // The child replaces itself with /bin/sh running the command with all output discarded; if
    // exec fails it leaves with 127, which PrintCost shows as FAILED.
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", (command + " >/dev/null 2>&1").c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 blocks until this child ends and fills `usage`. A failed fork (child -1) skips it,
    // leaving status -1 and CPU 0.
    if (child > 0 && ::wait4(child, &status, 0, &usage) == child) {
        cost.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // User plus system time, with whole seconds and microseconds summed separately: for
        // example, 1 s 600000 us of user time and 0 s 500000 us of system time give 1 + 1.1 = 2.1
        // s.
        cost.cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    cost.wall = Seconds(start, Clock::now());
    // Files are counted after the clock stops, so counting does not add to the wall time.
    cost.files = folder.empty() ? 0 : CountFiles(folder);
    return cost;
}

// Prints one side of a pair. With a null `unit` no file count is shown, as for queries whose
// output is discarded.
void PrintCost(const char* label, const ProcessCost& cost, const char* unit) {
    std::printf("  %-30s %7.3f s wall %7.3f s CPU", label, cost.wall, cost.cpu);
    if (unit)
        std::printf("  %d %s", cost.files, unit);
    std::printf("%s\n", cost.status == 0 ? "" : " (FAILED)");
}

// Rounds per pair, set from the third argument and never below 1, so Median always gets at least
// one cost.
int rounds = 3;

// Takes the costs by value and sorts them by wall time only; the CPU time and file count printed
// come from that same run. With an even count it takes the upper middle, for example index 2 of 4.
ProcessCost Median(std::vector<ProcessCost> costs) {
    std::sort(costs.begin(), costs.end(),
              [](const ProcessCost& a, const ProcessCost& b) { return a.wall < b.wall; });
    return costs[costs.size() / 2];
}

// Ours and the peer, as whole processes taking turns `rounds` times (this machine is shared and
// busy: single runs vary by twofold), with the medians and the ratio of their wall times.
void Pair(const char* what, const char* oursLabel, const std::function<std::string(const std::string&)>& ours,
          const char* peerLabel, const std::function<std::string(const std::string&)>& peer,
          const char* unit) {
    std::printf("%s\n", what);
    std::vector<ProcessCost> mine, theirs;
    std::string walls;
    // Each round runs ours and then the peer back to back, so both face much the same load on the
    // machine.
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            // A fresh output folder for each run, so each process starts empty and the file count
            // covers only its own output.
            CTestFolder out;
            const std::string folder = out.File("o");
            std::filesystem::create_directory(folder);
            // The folder is handed to Run for counting only when a unit is given.
            const ProcessCost cost = Run(side == 0 ? ours(folder) : peer(folder), unit ? folder : "");
            (side == 0 ? mine : theirs).push_back(cost);
            // After the peer's run, this round is recorded as ours/peer wall seconds, such as
            // "2.10/3.05", with a comma before every round after the first.
            if (side == 1) {
                char text[64];
                std::snprintf(text, sizeof text, "%.2f/%.2f", mine.back().wall, cost.wall);
                walls += (round ? ", " : "") + std::string(text);
            }
        }
    }
    const ProcessCost a = Median(mine), b = Median(theirs);
    PrintCost(oursLabel, a, unit);
    PrintCost(peerLabel, b, unit);
    // A ratio below 1 means ours was faster. The CPU ratio shows 0 when the peer used no
    // measurable CPU.
    std::printf("  ratio of medians %.2fx wall, %.2fx CPU (each round ours/peer s: %s)\n\n", a.wall / b.wall,
                b.cpu > 0 ? a.cpu / b.cpu : 0.0, walls.c_str());
}

} // namespace

int main(int argc, char** argv) {
    // The arguments are the instance count (default 500), an optional single pair to run, and the
    // number of rounds.
    const int instances = argc > 1 ? std::atoi(argv[1]) : 500;
    const std::string only = argc > 2 ? argv[2] : "";
    if (argc > 3)
        rounds = std::max(1, std::atoi(argv[3]));
    // True for every pair when ONLY is empty, otherwise only for the one it names.
    const auto wanted = [&](const char* name) { return only.empty() || only == name; };
    if (instances < 1) {
        std::fprintf(stderr, "Usage: archive_retrieve_bench [INSTANCES]\n");
        return 2;
    }
    COrthancServer orthanc;
    // The port C-MOVE sends instances back to. Orthanc is started knowing it together with our
    // title, and both the in-process client and movescu listen on it.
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
        // Only the instance number and slice location change per upload, so all instances share
        // one series of the study.
        for (int i = 1; i <= instances; ++i) {
            image.instanceNumber = i;
            image.sliceLocation = std::to_string(i);
            const std::string path = source.File("slice.dcm");
            // Any write or upload failure stops the benchmark, since the timings would otherwise
            // cover only part of the study.
            if (!WriteSyntheticImage(image, path) || !orthanc.Upload(ReadBytes(path), error)) {
                std::fprintf(stderr, "archive_retrieve_bench: cannot load the study: %s\n", error.c_str());
                return 1;
            }
        }
        std::printf("loaded %d instances of 512x512 16-bit into Orthanc in %.1f s\n\n", instances,
                    Seconds(start, Clock::now()));
    }

    // Three server settings for the in-process retrieves: DIMSE as parsed, a copy switched to
    // C-MOVE on movePort, and DICOMweb with Orthanc's user and password.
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

    if (wanted("get"))
        Ours("velmora C-GET (in process)", dimse);
    if (wanted("move"))
        Ours("velmora C-MOVE (in process)", move);
    if (wanted("wado"))
        Ours("velmora WADO-RS (in process)", web);

    std::printf("\nwhole processes:\n");
    const std::string port = std::to_string(orthanc.GetDicomPort());
    // Query keys that ask getscu and movescu for the whole study at STUDY level.
    const std::string key = std::string(" -k QueryRetrieveLevel=STUDY -k StudyInstanceUID=") + kStudy;
    const std::string cli = VELMORA_CLI_PATH;
    const std::string dimseAddress = orthanc.GetDimseAddress();
    const std::string webUrl = orthanc.GetDicomWebUrl();
    const std::string password = orthanc.GetPassword();
    const std::string credentials = std::string(COrthancServer::kUser) + ":" + password;
    if (wanted("get"))
        Pair(
            "C-GET", "velmora-cli pacs get",
            [&](const std::string& o) {
                return cli + " pacs get " + dimseAddress + " --study " + kStudy + " --out " + o;
            },
            "DCMTK getscu",
            [&](const std::string& o) {
                return "getscu -S -aet VELMORA -aec ORTHANC" + key + " -od " + o + " 127.0.0.1 " + port;
            },
            "instances");
    if (wanted("move"))
        Pair(
            "C-MOVE", "velmora-cli pacs get",
            [&](const std::string& o) {
                return cli + " pacs get " + dimseAddress + " --study " + kStudy + " --move-port " +
                       std::to_string(movePort) + " --out " + o;
            },
            "DCMTK movescu",
            [&](const std::string& o) {
                // movescu names itself as the move destination with -aem and listens on movePort,
                // the same arrangement as the velmora-cli run above.
                return "movescu -S -aet VELMORA -aec ORTHANC -aem VELMORA --port " +
                       std::to_string(movePort) + key + " -od " + o + " 127.0.0.1 " + port;
            },
            "instances");
    if (wanted("wado"))
        Pair(
            "WADO-RS", "velmora-cli pacs get",
            [&](const std::string& o) {
                // velmora-cli gets the password through an environment variable, while curl takes
                // it with -u.
                return "VELMORA_PACS_PASSWORD=" + password + " " + cli + " pacs get " + webUrl + " --user " +
                       COrthancServer::kUser + " --study " + kStudy + " --out " + o;
            },
            "curl (multipart, one file)",
            [&](const std::string& o) {
                // curl stores the whole multipart response as one file, so its count is 1 where
                // the other tools count instances.
                return "curl -sf -u " + credentials +
                       " -H 'Accept: multipart/related; type=\"application/dicom\"; transfer-syntax=*' -o " +
                       o + "/study.multipart " + webUrl + "/studies/" + kStudy;
            },
            "files");
    // The same QIDO-RS request the command sends for a study query without filters.
    const std::string query = "/studies?includefield=00100030&includefield=00080061&includefield=00081030"
                              "&includefield=00201206&includefield=00201208&includefield=00080050";
    if (wanted("find"))
        Pair(
            "QIDO-RS find", "velmora-cli pacs find",
            [&](const std::string&) {
                return "VELMORA_PACS_PASSWORD=" + password + " " + cli + " pacs find " + webUrl + " --user " +
                       COrthancServer::kUser;
            },
            "curl",
            [&](const std::string&) {
                return "curl -sf -u " + credentials + " -H 'Accept: application/dicom+json' '" + webUrl +
                       query + "'";
            },
            nullptr);
    return 0;
}
