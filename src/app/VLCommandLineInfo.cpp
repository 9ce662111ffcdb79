/*
 * Turns the argument list into the fields of CVLCommandLineInfo: Parse walks the arguments in
 * order and hands each to ParseParam, either as a flag with its hyphen removed or as a plain
 * argument. Order matters, because -pt must come before its file and the three printer arguments,
 * and shellCommand changes from FILE_NEW to FILE_OPEN only on a plain argument when no other
 * command was set.
 */
#include "app/VLCommandLineInfo.h"

#include "util/PathUtils.h"

CVLCommandLineInfo CVLCommandLineInfo::Parse(const std::vector<std::wstring>& arguments) {
    CVLCommandLineInfo info;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::wstring& argument = arguments[i];
        const bool last = i + 1 == arguments.size();
        // Only the exact "--help" is special; "--x" becomes flag "-x" and lands in unknownFlags as
        // "--x", while a lone "-" has size 1 and counts as a plain argument.
        if (argument == L"--help")
            info.help = true;
        else if (argument.size() > 1 && argument[0] == L'-')
            info.ParseParam(argument.substr(1), true, last);
        else
            info.ParseParam(argument, false, last);
    }
    return info;
}

void CVLCommandLineInfo::ParseParam(const std::wstring& param, bool flag, bool /*last*/) {
    if (flag) {
        if (param == L"scan")
            scan = 1;
        else if (param == L"cd")
            cd = 1;
        else if (param == L"p")
            shellCommand = FILE_PRINT;
        else if (param == L"pt") {
            shellCommand = FILE_PRINT_TO;
            printToArgumentsExpected = 3;
        } else if (param == L"dde")
            shellCommand = FILE_DDE;
        else if (param == L"demo")
            demo = true;
        else if (param == L"h" || param == L"?")
            help = true;
        else
            unknownFlags.push_back(L"-" + param);
        return;
    }
    // An empty plain argument changes nothing, not even folder.
    if (param.empty())
        return;

    // A quoted folder ending with a backslash can arrive from a Windows shell with the quote in
    // place of that backslash.
    folder = param;
    // folder is overwritten by every non-empty plain argument, so after parsing it holds the last
    // one.
    if (folder.back() == L'"' || folder.back() == L'\'')
        folder.back() = L'/';
    folder = AddTrailingBackslash(folder);

    // After -pt the file comes first, then printer, driver and port.
    if (shellCommand == FILE_PRINT_TO && !fileNames.empty() && printToArgumentsExpected > 0) {
        // Slot 3 - expected picks the target: for -pt a b c d, a is the file, then expected 3, 2
        // and 1 put b, c and d in printer, driver and port.
        std::wstring* targets[] = {&printerName, &driverName, &portName};
        *targets[3 - printToArgumentsExpected] = param;
        --printToArgumentsExpected;
        return;
    }
    // Extra plain arguments after the three -pt targets are filled go here as further documents.
    fileNames.push_back(param);
    if (shellCommand == FILE_NEW)
        shellCommand = FILE_OPEN;
}

std::wstring CVLCommandLineInfo::Usage() {
    return L"Usage: velmora [options] [PATH...]\n"
           L"\n"
           L"Opens each PATH (a DICOM file, a DICOMDIR, a picture or a folder) in its own tab.\n"
           L"\n"
           L"Options:\n"
           L"  -scan FOLDER   scan FOLDER (the last plain argument) for DICOM files\n"
           L"  -demo          open the bundled demo study\n"
           L"  -cd            do not register the file types or ask to become the default viewer\n"
           L"  -p FILE        print FILE on the default printer, then quit\n"
           L"  -pt FILE PRINTER DRIVER PORT\n"
           L"                 print FILE on PRINTER, then quit\n"
           L"  --help         show this text\n";
}
