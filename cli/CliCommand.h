#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// One sub-command of velmora-cli: its name, a one-line synopsis and the function that runs it.
// A command returns 0 on success and 1 after printing a one-line message on standard error;
// it throws CUsageError for words it does not understand (exit status 2).
struct CliCommand {
    const char* name;
    const char* synopsis;
    int (*run)(const std::vector<std::string>& args);
};

class CUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text from a file as one printable UTF-8 line: line breaks and tabs become spaces and other
// control characters '?', so a value cannot split its line or drive the terminal.
std::string CliPrintable(const std::wstring& text);

// Prints "velmora-cli: MESSAGE" on standard error and returns 1.
int CliFail(const std::string& message);

// Reads the value after args[i], advancing i; throws CUsageError naming `option` (default: args[i])
// when it is missing.
std::string CliTakeValue(const std::vector<std::string>& args, size_t& i, const std::string& option = "");
// Parses a whole decimal number; throws CUsageError naming the option when it is not one.
long CliParseInt(const std::string& text, const std::string& option);
// Parses a finite number (not "nan" or "inf"); throws CUsageError naming the option when it is not one.
double CliParseDouble(const std::string& text, const std::string& option);
// Notes that `option` (one that takes a single value) was given; throws CUsageError when it was
// already, since a second value would silently replace the first.
void CliOnce(std::vector<std::string>& given, const std::string& option);

class CBaseObject;

// Opens PATH through the import factory as the viewer does: a folder is scanned whether or not its name
// ends with a separator. Empty after the factory printed why on standard error.
std::shared_ptr<CBaseObject> CliOpenPath(const std::string& path);

// Whether this program hands `command` over to velmora-cli-all, replacing itself; `status` is then
// the exit status of a failed hand-over. velmora-cli hands over what needs FFmpeg or OpenCV (video,
// filters, resized saves); velmora-cli-all runs everything itself.
bool CliHandOver(const std::string& command, const std::vector<std::string>& args, int& status);

int RunRender(const std::vector<std::string>& args);
int RunSave(const std::vector<std::string>& args);
int RunDemo(const std::vector<std::string>& args);
int RunTags(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunExport(const std::vector<std::string>& args);
int RunVideo(const std::vector<std::string>& args);
int RunPacs(const std::vector<std::string>& args);
int RunMeasure(const std::vector<std::string>& args);
int RunAnonymize(const std::vector<std::string>& args);
int RunMedia(const std::vector<std::string>& args);
int RunReformat(const std::vector<std::string>& args);
int RunReport(const std::vector<std::string>& args);
int RunExtract(const std::vector<std::string>& args);
