// What velmora-cli hands over to its helper programs beside it: the archive commands to velmora-cli-net
// (dcmnet, libcurl), the video command and the image operations that need OpenCV to velmora-cli-all, the
// same program with every command linked in. Those libraries are then loaded only by the commands that
// use them, and every other command starts without them. velmora-cli-net is built from this file too,
// running the archive commands itself.
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "CliCommand.h"

namespace {

const char kHelperName[] = "velmora-cli-all";
const char kNetHelperName[] = "velmora-cli-net";

// A helper beside this very executable; never looked up in PATH or the working folder, so nothing
// placed elsewhere can stand in for it.
std::string HelperPath(const char* name) {
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return std::string();
    const std::string path(self, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1) + name;
}

// Replaces this process with the helper running the same command line; returns only on failure.
int RunInHelper(const char* command, const std::vector<std::string>& args, const char* name = kHelperName) {
    const std::string helper = HelperPath(name);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(helper.c_str()));
    argv.push_back(const_cast<char*>(command));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (!helper.empty())
        ::execv(helper.c_str(), argv.data());
    return CliFail(std::string("the ") + command + " command needs " + name +
                   " beside velmora-cli: " + std::strerror(helper.empty() ? ENOENT : errno));
}

// Whether the arguments ask for what velmora-cli is built without. Erring towards the helper costs
// only its start-up; erring the other way, the command fails saying what it lacks.
bool NeedsHelper(const std::string& command, const std::vector<std::string>& args) {
    if (command == "video")
        return true; // FFmpeg
    if (command != "render" && command != "save" && command != "measure")
        return false;
    for (const std::string& arg : args) {
        if (arg == "--filter")
            return true; // the filters run through OpenCV
        if (arg == "--resize" && command == "save")
            return true; // so does the scaling of the stored samples
    }
    return false;
}

} // namespace

bool CliHandOver(const std::string& command, const std::vector<std::string>& args, int& status) {
    if (!NeedsHelper(command, args))
        return false;
    status = RunInHelper(command.c_str(), args);
    return true;
}

int RunVideo(const std::vector<std::string>& args) {
    return RunInHelper("video", args);
}

#ifndef VELMORA_CLI_RUNS_ARCHIVE
int RunPacs(const std::vector<std::string>& args) {
    return RunInHelper("pacs", args, kNetHelperName);
}
#endif
