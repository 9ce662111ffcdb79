#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The built velmora-cli; defined in one source so its build path reaches one object file.
const char* CliPath();

// What one run of velmora-cli printed, and how it ended.
struct CCliRun {
    int status = -1;
    std::string out;
    std::string err;

    // Everything printed, standard output first.
    std::string Combined() const { return out + err; }
    std::vector<std::string> OutLines() const {
        std::vector<std::string> lines;
        std::istringstream text(out);
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }
};

// Quotes one word for the shell (the word may not hold a single quote).
inline std::string Quote(const std::string& word) {
    return "'" + word + "'";
}

// Runs velmora-cli with `arguments` already quoted for the shell, after `environment` (assignments
// such as "XDG_CONFIG_HOME='/tmp/x' "), and captures standard output and standard error apart.
inline CCliRun RunCliLine(const std::string& arguments, const std::string& environment = "") {
    CCliRun run;
    char errorsPath[] = "/tmp/velmora-cli-stderr-XXXXXX";
    const int errorsFile = mkstemp(errorsPath);
    if (errorsFile < 0)
        return run;
    close(errorsFile);
    const std::string command =
        environment + Quote(CliPath()) + " " + arguments + " 2>" + Quote(errorsPath);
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

// Runs velmora-cli with the given words, each passed as one argument.
inline CCliRun RunCliWords(const std::vector<std::string>& words) {
    std::string arguments;
    for (const auto& word : words)
        arguments += (arguments.empty() ? "" : " ") + Quote(word);
    return RunCliLine(arguments);
}
