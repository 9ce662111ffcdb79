/*
 * Runs the archive command: echo, find, get or send against one server. ParseArguments turns the
 * options into a PacsRequest and checks the address, the credentials and what each action needs,
 * throwing CUsageError for bad input. RunPacs then creates the client for the server and
 * dispatches. Find prints tab-separated matches; Get retrieves a study, or chosen series, into a
 * folder under signal handlers that can cancel it; Send collects DICOM files and stores them by
 * C-STORE. Listings are flushed so that a failed write ends with a nonzero status.
 */
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CliCommand.h"
#include "ExportSupport.h"
#include "archive/ArchiveCache.h"
#include "archive/ArchiveClient.h"
#include "archive/ArchiveSender.h"
#include "archive/InstanceBatch.h"
#include "util/FileSystem.h"
#include "util/Utf8.h"

namespace {

// `study` is the UID that get and a series-level find need, `series` optionally limits a retrieve,
// and `output` is the folder get writes into.
struct PacsRequest {
    std::string action;
    CArchiveServer server;
    CStudyQuery query;
    bool seriesLevel = false;
    std::string study;
    std::vector<std::string> series;
    std::string output;
    // What `send` stores.
    std::vector<std::string> paths;
};

// Interrupting a retrieve cancels it: what arrived whole stays, the temporary files go. A second
// interrupt, or a request to terminate, removes the temporary files at once and ends the process.
CRetrieveMonitor* volatile activeMonitor = nullptr;
// Counts interrupts during a retrieve; it is incremented in the handler, hence sig_atomic_t.
volatile sig_atomic_t interrupts = 0;

// Restores the default action and raises the signal again, so the process ends by that signal once
// the temporary files are gone.
void OnTerminate(int signal) {
    CInstanceBatch::RemoveTemporariesNow();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void OnInterrupt(int signal) {
    // The first Ctrl-C during a retrieve only cancels it; a second one, or any interrupt with no
    // retrieve running, ends the process as a terminate does.
    if (++interrupts > 1 || !activeMonitor) {
        OnTerminate(signal);
        return;
    }
    activeMonitor->Cancel();
}

std::string Cell(const std::wstring& text) {
    return CliPrintable(text);
}

std::string Count(int value) {
    // A negative count prints as an empty cell rather than a number.
    return value < 0 ? "" : std::to_string(value);
}

PacsRequest ParseArguments(const std::vector<std::string>& args) {
    PacsRequest request;
    // The first positional argument is the action and the second the address; more positionals are
    // accepted only for send, as its paths.
    std::string address;
    bool moveWanted = false;
    std::string level;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--aet")
            request.server.ourAet = Utf8ToWide(CliTakeValue(args, i));
        else if (arg == "--move-port") {
            const long port = CliParseInt(CliTakeValue(args, i), arg);
            if (port < 1 || port > 65535)
                throw CUsageError("--move-port takes a port between 1 and 65535");
            request.server.movePort = static_cast<int>(port);
            // The protocol is not known until the address is parsed, so checking that --move-port
            // fits is left until after the loop.
            moveWanted = true;
        } else if (arg == "--timeout") {
            const long seconds = CliParseInt(CliTakeValue(args, i), arg);
            if (seconds < 1 || seconds > 3600)
                throw CUsageError("--timeout takes 1 to 3600 seconds");
            request.server.timeoutSeconds = static_cast<int>(seconds);
        } else if (arg == "--user")
            request.server.user = Utf8ToWide(CliTakeValue(args, i));
        else if (arg == "--patient")
            request.query.patientName = Utf8ToWide(CliTakeValue(args, i));
        else if (arg == "--id")
            request.query.patientId = Utf8ToWide(CliTakeValue(args, i));
        else if (arg == "--date")
            request.query.studyDate = Utf8ToWide(CliTakeValue(args, i));
        else if (arg == "--modality")
            request.query.modality = Utf8ToWide(CliTakeValue(args, i));
        else if (arg == "--accession")
            request.query.accessionNumber = Utf8ToWide(CliTakeValue(args, i));
        else if (arg == "--description")
            request.query.studyDescription = Utf8ToWide(CliTakeValue(args, i));
        else if (arg == "--level")
            level = CliTakeValue(args, i);
        else if (arg == "--study")
            request.study = CliTakeValue(args, i);
        else if (arg == "--series")
            request.series.push_back(CliTakeValue(args, i));
        else if (arg == "--out" || arg == "-o")
            request.output = CliTakeValue(args, i);
        else if (arg.size() > 1 && arg[0] == '-')
            throw CUsageError("unknown option '" + arg + "'");
        else if (request.action.empty())
            request.action = arg;
        else if (address.empty())
            address = arg;
        else if (request.action == "send")
            request.paths.push_back(arg);
        else
            throw CUsageError("takes one SERVER, not '" + arg + "'");
    }
    if (request.action != "echo" && request.action != "find" && request.action != "get" &&
        request.action != "send")
        throw CUsageError(request.action.empty()
                              ? "needs echo, find, get or send"
                              : "knows echo, find, get and send, not '" + request.action + "'");
    if (address.empty())
        throw CUsageError("needs a SERVER");
    std::wstring error;
    // Fills the protocol and the rest of `server` from the address; the --move-port check and the
    // credential clearing below depend on it, so they must follow.
    if (!ParseArchiveAddress(Utf8ToWide(address), request.server, error))
        throw CUsageError(WideToUtf8(error));
    if (moveWanted) {
        if (request.server.protocol != CArchiveServer::PROTOCOL_DIMSE)
            throw CUsageError("--move-port is for dicom:// archives");
        request.server.retrieveMethod = CArchiveServer::RETRIEVE_MOVE;
    }
    // Secrets come from the environment, never from the command line that other users can see.
    if (const char* password = std::getenv("VELMORA_PACS_PASSWORD"))
        request.server.password = Utf8ToWide(password);
    if (const char* token = std::getenv("VELMORA_PACS_TOKEN"))
        request.server.token = Utf8ToWide(token);
    if (request.server.protocol == CArchiveServer::PROTOCOL_DIMSE) {
        request.server.user.clear();
        request.server.password.clear();
        request.server.token.clear();
    }
    const std::wstring invalid = request.server.Validate();
    if (!invalid.empty())
        throw CUsageError(WideToUtf8(invalid));
    // --level defaults to study; only "study" or "series" is accepted.
    if (level == "series")
        request.seriesLevel = true;
    else if (!level.empty() && level != "study")
        throw CUsageError("--level takes study or series, not '" + level + "'");
    if (request.action == "find") {
        const std::wstring bad = ValidateQuery(request.query);
        if (!bad.empty())
            throw CUsageError(WideToUtf8(bad));
        // A series-level find lists the series of one study, so it needs that study's UID.
        if (request.seriesLevel && !IsValidUid(request.study))
            throw CUsageError("--level series needs --study UID");
    }
    if (request.action == "get") {
        if (!IsValidUid(request.study))
            throw CUsageError("needs --study UID");
        // --series is optional for get, but each UID given must be valid.
        for (const auto& uid : request.series)
            if (!IsValidUid(uid))
                throw CUsageError("not a series UID: '" + uid + "'");
        if (request.output.empty())
            throw CUsageError("needs --out DIR");
    }
    if (request.action == "send" && request.paths.empty())
        throw CUsageError("send needs a PATH after the SERVER");
    return request;
}

int Flush() {
    if (std::fflush(stdout) != 0)
        return CliFail("cannot write the listing");
    return 0;
}

int Find(IArchiveClient& client, const PacsRequest& request) {
    std::wstring error;
    std::string out;
    if (request.seriesLevel) {
        std::vector<CSeriesMatch> matches;
        if (!client.FindSeries(request.study, matches, error))
            return CliFail(WideToUtf8(error));
        // One row per series: UID, modality, series number, description and instance count.
        for (const auto& match : matches)
            out += match.seriesInstanceUid + "\t" + Cell(match.modality) + "\t" + Cell(match.seriesNumber) +
                   "\t" + Cell(match.seriesDescription) + "\t" + Count(match.instanceCount) + "\n";
    } else {
        std::vector<CStudyMatch> matches;
        if (!client.FindStudies(request.query, matches, error))
            return CliFail(WideToUtf8(error));
        // One row per study: UID, patient name, ID and birth date, study date, modalities,
        // description, accession number, series count and instance count.
        for (const auto& match : matches)
            out += match.studyInstanceUid + "\t" + Cell(match.patientName) + "\t" + Cell(match.patientId) +
                   "\t" + Cell(match.patientBirthDate) + "\t" + Cell(match.studyDate) + "\t" +
                   Cell(match.modalities) + "\t" + Cell(match.studyDescription) + "\t" +
                   Cell(match.accessionNumber) + "\t" + Count(match.seriesCount) + "\t" +
                   Count(match.instanceCount) + "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return Flush();
}

int Get(IArchiveClient& client, const PacsRequest& request) {
    const std::wstring folder = Utf8ToWide(request.output);
    if (!EnsureWritableFolder(folder))
        return CliFail("cannot write in " + request.output);
    // The monitor lives on Get's stack. activeMonitor points at it only while the handlers are
    // installed, and it is cleared after the previous handlers are restored.
    CRetrieveMonitor monitor;
    activeMonitor = &monitor;
    struct sigaction interrupt {};
    interrupt.sa_handler = OnInterrupt;
    struct sigaction terminate {};
    terminate.sa_handler = OnTerminate;
    struct sigaction previousInterrupt {};
    struct sigaction previousTerminate {};
    // The earlier actions are saved so that they can be put back whether the retrieve succeeds or
    // fails.
    sigaction(SIGINT, &interrupt, &previousInterrupt);
    sigaction(SIGTERM, &terminate, &previousTerminate);
    const CRetrieveResult result = client.Retrieve(request.study, request.series, folder, monitor);
    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
    activeMonitor = nullptr;
    // Instances that arrived whole stay in the folder even on failure or cancellation, and the
    // message says how many.
    if (!result.ok)
        return CliFail(WideToUtf8(result.message) + " (" + std::to_string(result.received) +
                       " instances kept in " + request.output + ")");
    std::printf("%d instances in %s\n", result.received, request.output.c_str());
    return Flush();
}

int Send(const PacsRequest& request) {
    std::vector<std::wstring> files;
    // A path that cannot be opened ends the send before anything is sent.
    for (const std::string& path : request.paths)
        if (!CollectDicomFiles(path, files))
            return 1;
    if (files.empty())
        return CliFail("send: no DICOM object to send");
    // Checked after collecting, so problems with the paths are reported before the protocol is
    // refused.
    if (request.server.protocol != CArchiveServer::PROTOCOL_DIMSE)
        return CliFail("send: storing over DICOMweb is not available yet; use a dicom:// archive");
    const CSendResult result = SendByCStore(request.server, files);
    for (const auto& [file, reason] : result.refused)
        std::fprintf(stderr, "velmora-cli: not stored: %s: %s\n", CliPrintable(file).c_str(),
                     CliPrintable(reason).c_str());
    if (!result.error.empty())
        return CliFail("send: " + CliPrintable(result.error));
    std::printf("%zu of %zu objects stored in %s\n", result.stored.size(), files.size(),
                WideToUtf8(request.server.Describe()).c_str());
    // A failed flush decides the status; otherwise a partial store ends with 1.
    if (const int status = Flush())
        return status;
    return result.AllStored() ? 0 : 1;
}

} // namespace

int RunPacs(const std::vector<std::string>& args) {
    const PacsRequest request = ParseArguments(args);
    // The client is created for every action, though Send works from the request alone.
    std::unique_ptr<IArchiveClient> client = CreateArchiveClient(request.server);
    std::wstring error;
    if (request.action == "echo") {
        if (!client->Echo(error))
            return CliFail(WideToUtf8(error));
        std::printf("%s answers\n", WideToUtf8(request.server.Describe()).c_str());
        return Flush();
    }
    if (request.action == "find")
        return Find(*client, request);
    if (request.action == "send")
        return Send(request);
    return Get(*client, request);
}
