#include "report/ReportFile.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "model/DicomFileReader.h"
#include "report/ReportText.h"
#include "report/RtReportText.h"
#include "report/StructuredReportText.h"

bool LoadReportFile(const std::string& path, DcmFileFormat& file, std::string& error) {
    // Under the bounds of every file read: a regular file only, nesting, items and deflated data sets
    // bounded before DCMTK's parser sees them.
    const CDicomReadResult read = ReadDicomFile(path, file);
    if (!read.Good()) {
        error = read.Reason();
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
