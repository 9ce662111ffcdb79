#include "report/ReportFile.h"

#include <cerrno>
#include <cstring>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "model/DicomNestingCheck.h"
#include "report/ReportText.h"
#include "report/RtReportText.h"
#include "report/StructuredReportText.h"
#include "util/RegularFile.h"

bool LoadReportFile(const std::string& path, DcmFileFormat& file, std::string& error) {
    // A FIFO would block and a folder is no file; sequences nested past what the parser's recursion
    // survives are refused before it sees them.
    CRegularFile input(path);
    if (!input.IsOpen()) {
        error =
            input.GetError() == EINVAL ? std::string("not a regular file") : std::strerror(input.GetError());
        return false;
    }
    if (IsNestedTooDeep(input.GetDescriptor(), input.GetSize())) {
        error = "sequences nest deeper than " + std::to_string(kMaxSequenceDepth) + " levels";
        return false;
    }
    const OFCondition status = file.loadFile(input.GetReopenPath().c_str());
    if (status.bad()) {
        error = status.text();
        return false;
    }
    // A file cut inside its meta header reads "well" with nothing in it.
    if (file.getDataset()->card() == 0) {
        error = "it holds no data set";
        return false;
    }
    return true;
}

bool DescribeReportObject(DcmDataset& dataset, std::string& text, std::string& error) {
    OFString sopClass;
    dataset.findAndGetOFString(DCM_SOPClassUID, sopClass);
    if (IsStructuredReport(dataset))
        return DescribeStructuredReport(dataset, text, error);
    if (sopClass == UID_RTStructureSetStorage) {
        text = DescribeRtStructureSet(dataset);
        return true;
    }
    if (sopClass == UID_RTPlanStorage) {
        text = DescribeRtPlan(dataset);
        return true;
    }
    const char* name = dcmFindNameOfUID(sopClass.c_str());
    error = "not a structured report, RT Structure Set or RT Plan (" +
            (name               ? std::string(name)
             : sopClass.empty() ? std::string("no SOP class")
                                : ReportLineText(sopClass.c_str(), 0)) +
            ")";
    return false;
}
