/*
 * Supplies the velmora-cli path that the build defines as VELMORA_CLI_PATH.
 */
#include "CliRunner.h"

const char* CliPath() { return VELMORA_CLI_PATH; }
