#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// What one run of velmora-cli printed, and how it ended.
struct CCliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs velmora-cli with the given words, each passed as one argument (none may hold a single quote),
// and captures standard output and standard error apart.
inline CCliRun RunCliWords(const std::vector<std::string>& words) {
    CCliRun run;
    char errorsPath[] = "/tmp/velmora-cli-stderr-XXXXXX";
    const int errorsFile = mkstemp(errorsPath);
    if (errorsFile < 0)
        return run;
    close(errorsFile);
    std::string command = std::string("'") + VELMORA_CLI_PATH + "'";
    for (const auto& word : words)
        command += " '" + word + "'";
    command += std::string(" 2>'") + errorsPath + "'";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            run.out.append(buffer, n);
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::ifstream errors(errorsPath, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>());
    unlink(errorsPath);
    return run;
}
