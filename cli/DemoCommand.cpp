/*
 * Runs the demo command: it writes the demo study into the one folder given and fails with a
 * message if that cannot be done.
 */
#include "CliCommand.h"
#include "app/DemoStudy.h"

int RunDemo(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
        throw CUsageError("demo takes one folder");
    if (!WriteDemoStudy(args[0]))
        return CliFail("could not write the demo study into " + args[0]);
    return 0;
}
