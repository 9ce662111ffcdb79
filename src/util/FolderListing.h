#pragma once

#include <string>
#include <vector>

// Every regular file below `folder` (a UTF-8 path, with or without a trailing '/'), in all sub-folders,
// as the folder's path joined with the names by '/'. Symbolic links are followed, but every folder is
// entered once only, so link loops end; FIFOs, devices and sockets are left out, and folders that cannot
// be read are passed over. Entries are visited in byte order of their names, so the result is the same
// on every run.
std::vector<std::string> ListFilesRecursively(const std::string& folder);
