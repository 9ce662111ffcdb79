#pragma once

#include <string>

class DcmDataset;

// An RT Structure Set as text: its label, then one line per ROI with its number, name, display
// colour and number of contours.
std::string DescribeRtStructureSet(DcmDataset& dataset);

// An RT Plan as text: its label, the prescription when the plan carries one, the planned fractions
// and one line per beam with its name, type, energy, gantry angle and monitor units.
std::string DescribeRtPlan(DcmDataset& dataset);
