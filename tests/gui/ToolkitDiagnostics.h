#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "TestFolder.h"

// Collects what the toolkit and the libraries below it print on the standard error while it lives:
// GTK's and GLib's criticals and warnings go there through GLib's default writer, and pixman's
// complaints are printed there directly, so no log handler would see them. What was collected is
// printed again when the collection ends, so nothing disappears from the test's output.
class CToolkitDiagnostics {
public:
    CToolkitDiagnostics() : file(folder.File("stderr.txt")) {
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        const int capture = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (saved >= 0 && capture >= 0)
            dup2(capture, STDERR_FILENO);
        if (capture >= 0)
            close(capture);
    }
    ~CToolkitDiagnostics() { Stop(); }
    CToolkitDiagnostics(const CToolkitDiagnostics&) = delete;
    CToolkitDiagnostics& operator=(const CToolkitDiagnostics&) = delete;

    // Ends the collection and returns what was printed.
    const std::string& Stop() {
        if (saved < 0)
            return text;
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        saved = -1;
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::fputs(text.c_str(), stderr);
        return text;
    }

private:
    CTestFolder folder;
    std::string file;
    int saved = -1;
    std::string text;
};
