#pragma once

#include <string>
#include <vector>

class CDicomContainer;

// The hierarchy as the browser shows it, one node a line indented two spaces a level, with image
// paths relative to `root`; with `markExisting`, an image line ends in " +" when its file exists.
std::vector<std::string> DescribeTree(CDicomContainer* container, const std::string& root = "",
                                      bool markExisting = false);
