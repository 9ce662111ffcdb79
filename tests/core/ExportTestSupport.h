#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/SyntheticDicom.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

class CDicomContainer;
class CDCMImageObject;
class CTestFolder;

// One file of the export fixture: its path below the input folder and how it is made.
struct CExportFixtureFile {
    std::string name;
    CSyntheticImage desc;
};

// A grey image of `columns` × `rows` whose frames differ, for the given patient, study and series.
CSyntheticImage ExportSpec(const std::string& patientId, const std::string& studyId,
                           const std::string& studyDate, int seriesNumber,
                           const std::string& seriesDescription, unsigned frames = 1, unsigned columns = 6,
                           unsigned rows = 4);

// Two patients: P1 with study 1 (series 1 "AX T1/FS": IM1, IM2; series 2 "COR": IM3, IM7) and study 2
// (series 1 "SAG": IM4); P2 with study 1 (series 3 "Head": IM5, IM6 of 2 frames).
std::vector<CExportFixtureFile> TwoPatientFiles();

// Writes the files below `folder`/in and scans that folder; empty when a step fails.
std::shared_ptr<CDicomContainer> WriteAndScan(const CTestFolder& folder,
                                              const std::vector<CExportFixtureFile>& files);

// The image of `container` named `name` (its file name); null when there is none.
CDCMImageObject* FindImageNamed(CDicomContainer& container, const std::wstring& name);

// The paths of the regular files below `root`, relative to it with '/', sorted.
std::vector<std::string> ListFiles(const std::string& root);

// What FFmpeg reads back from a video file.
struct VideoFacts {
    bool opened = false;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int width = 0;
    int height = 0;
    AVRational rate{0, 1};
    double seconds = 0;
    std::vector<int> packetSizes;
    // Blue, green and red of the first decoded frame's top-left pixel; -1 when it did not decode.
    int topLeft[3] = {-1, -1, -1};
};

// Opens a video file with FFmpeg and reads every packet.
VideoFacts ReadVideo(const std::string& path);
