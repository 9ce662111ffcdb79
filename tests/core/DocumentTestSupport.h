#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/SyntheticDicom.h"
#include "document/ClipboardService.h"
#include "document/DialogService.h"
#include "document/ExportService.h"
#include "model/Observer.h"

class CTestFolder;

// Records every notification a document sends, in order.
class CNotificationRecorder : public CObserver {
public:
    void Update(IObserver*, unsigned code, void* param) override {
        codes.push_back(code);
        params.push_back(param);
    }
    void Reset() {
        codes.clear();
        params.clear();
    }
    std::vector<unsigned> codes;
    std::vector<void*> params;
};

// Dialogs answered by the test: each returns `ok` and hands back the values set here; every call
// is logged with its name.
class CFakeDialogService : public IDialogService {
public:
    bool EditWindowing(double& center, double& width) override {
        log.push_back(L"windowing");
        shownCenter = center;
        shownWidth = width;
        if (ok) {
            center = windowCenter;
            width = windowWidth;
        }
        return ok;
    }
    bool SavePreset(std::wstring& name, double& center, double& width) override {
        log.push_back(L"preset");
        shownCenter = center;
        shownWidth = width;
        if (ok) {
            name = presetName;
            center = windowCenter;
            width = windowWidth;
        }
        return ok;
    }
    bool AskIterations(const std::wstring& title, int& count) override {
        log.push_back(L"iterations:" + title);
        shownIterations = count;
        if (ok)
            count = iterations;
        return ok;
    }
    bool AskImageSize(int& width, int& height) override {
        log.push_back(L"size");
        shownWidth = width;
        shownHeight = height;
        if (ok) {
            width = newWidth;
            height = newHeight;
        }
        return ok;
    }
    bool ShowTags(CDCMImageObject& image) override {
        log.push_back(L"tags");
        tagsImage = &image;
        return ok;
    }
    bool ShowOptions(int page, CVelmoraDoc* document) override {
        log.push_back(L"options:" + std::to_wstring(page));
        optionsDocument = document;
        return ok;
    }
    bool AskCalibrationLength(float&) override {
        log.push_back(L"calibration");
        return ok;
    }
    bool AskSavePath(std::wstring& path, bool replace) override {
        log.push_back(replace ? L"save:replace" : L"save:copy");
        proposedPath = path;
        if (ok)
            path = savePath;
        return ok;
    }
    bool AskPictureExport(const std::shared_ptr<CBaseObject>& root, CPictureExportChoice& choice) override {
        log.push_back(L"export:pictures");
        exportRoot = root.get();
        if (ok)
            choice = pictureChoice;
        return ok;
    }
    bool AskVideoExport(const std::shared_ptr<CBaseObject>& root, CVideoExportChoice& choice) override {
        log.push_back(L"export:video");
        exportRoot = root.get();
        if (ok)
            choice = videoChoice;
        return ok;
    }

    bool ok = true;
    double windowCenter = 0, windowWidth = 0;
    std::wstring presetName;
    int iterations = 1;
    int newWidth = 0, newHeight = 0;
    std::wstring savePath;
    CPictureExportChoice pictureChoice;
    CVideoExportChoice videoChoice;

    std::vector<std::wstring> log;
    double shownCenter = 0, shownWidth = 0;
    int shownIterations = 0, shownHeight = 0;
    CDCMImageObject* tagsImage = nullptr;
    CVelmoraDoc* optionsDocument = nullptr;
    CBaseObject* exportRoot = nullptr;
    std::wstring proposedPath;

private:
    CScopedDialogService scope{this};
};

// The dialog service with a calibration dialog that remembers the length it was opened with and
// answers `entered` millimetres.
class CFakeCalibrationDialog : public CFakeDialogService {
public:
    bool AskCalibrationLength(float& distance) override {
        log.push_back(L"calibration");
        shownDistance = distance;
        if (ok)
            distance = entered;
        return ok;
    }
    float shownDistance = -1;
    float entered = 0;
};

// A clipboard that keeps what it was given.
class CFakeClipboard : public IClipboardService {
public:
    bool PutDib(const PackedDib& dib) override {
        dibs.push_back(dib);
        return accept;
    }
    bool accept = true;
    std::vector<PackedDib> dibs;

private:
    CScopedClipboardService scope{this};
};

// An export service that logs its calls and answers `result`.
class CFakeExportService : public IExportService {
public:
    bool ExportPictures(const std::shared_ptr<CBaseObject>& root,
                        const CPictureExportChoice& choice) override {
        calls.push_back(L"pictures");
        lastRoot = root.get();
        lastDestination = choice.destination;
        return result;
    }
    bool ExportVideo(const std::shared_ptr<CBaseObject>& root, const CVideoExportChoice& choice) override {
        calls.push_back(L"video");
        lastRoot = root.get();
        lastDestination = choice.outputFile;
        return result;
    }
    bool result = true;
    std::vector<std::wstring> calls;
    CBaseObject* lastRoot = nullptr;
    std::wstring lastDestination;
};

// One synthetic DICOM image of a test folder: its file name (sub-folders allowed) and its description.
struct CDicomFixtureFile {
    std::string name;
    CSyntheticImage desc;
};

// A small image description: `rows` × `columns`, 8 bits, in the given series of one study of one patient.
CSyntheticImage SmallSpec(const std::string& seriesUid, int instance, unsigned columns = 8, unsigned rows = 6,
                          unsigned frames = 1);
// Writes the files into the folder (creating sub-folders); false when one could not be written.
bool WriteDicomFiles(const CTestFolder& folder, const std::vector<CDicomFixtureFile>& files);
// Writes a `width` × `height` PNG picture.
bool WritePicture(const std::string& path, int width, int height);
