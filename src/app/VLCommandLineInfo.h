#pragma once

#include <string>
#include <vector>

// What the viewer's command line asks for. A flag is an argument that starts with a hyphen
// ("-scan", "-cd", "-p", "-pt", "-dde"); an argument that starts with '/' is an absolute path, never
// a flag.
class CVLCommandLineInfo {
public:
    enum ShellCommand {
        FILE_NEW,      // no document asked for
        FILE_OPEN,     // open the plain arguments
        FILE_PRINT,    // -p: print the file, then end
        FILE_PRINT_TO, // -pt: print the file on the printer, driver and port that follow
        FILE_DDE,      // -dde: wait for the desktop's request
    };

    // Parses every argument after the program name.
    static CVLCommandLineInfo Parse(const std::vector<std::wstring>& arguments);

    // One argument; `flag` without its leading hyphen.
    void ParseParam(const std::wstring& param, bool flag, bool last);

    int scan = 0;
    int cd = 0;
    // The last plain argument, ending with a separator: the folder -scan scans.
    std::wstring folder;

    ShellCommand shellCommand = FILE_NEW;
    // Plain arguments to open as documents, in order (the first is the file to print).
    std::vector<std::wstring> fileNames;
    std::wstring printerName;
    std::wstring driverName;
    std::wstring portName;
    // -demo: open the bundled demo study.
    bool demo = false;
    // --help, -h or -?: print the usage and end.
    bool help = false;
    // Flags nobody knows, for a warning.
    std::vector<std::wstring> unknownFlags;

    // The usage text printed by --help.
    static std::wstring Usage();

private:
    int printToArgumentsExpected = 0;
};
