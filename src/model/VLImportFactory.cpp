#include "model/VLImportFactory.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcdirrec.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include "imaging/CommonImageObject.h"
#include "imaging/DicomSupport.h"
#include "model/DicomContainer.h"
#include "share/ZipReader.h"
#include "model/DicomHeaderReader.h"
#include "model/ImageOrder.h"
#include "model/Progress.h"
#include "picture/PictureCodec.h"
#include "util/BackgroundTask.h"
#include "util/FolderListing.h"
#include "util/MessageService.h"
#include "util/NaturalCompare.h"
#include "util/PathCaseResolver.h"
#include "util/PathUtils.h"
#include "util/Utf8.h"

namespace {

// Below this many files a second reading thread costs more than it saves.
constexpr size_t kFilesPerExtraThread = 64;

bool IsRegularFile(const std::wstring& path) {
    struct stat info;
    return !path.empty() && ::stat(WideToUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The folder a scan path names: without its trailing separators ('/' or '\'), the root kept.
std::wstring FolderOfScanPath(const std::wstring& path) {
    std::wstring folder = path;
    while (!folder.empty() && IsPathSeparator(folder.back()))
        folder.pop_back();
    if (folder.empty() && !path.empty() && path[0] == L'/')
        folder = L"/";
    return folder;
}

// The nodes one scanned file adds to the hierarchy; all empty when it is not a DICOM image.
struct CScannedFile {
    DicomPatientPtr patient;
    DicomStudyPtr study;
    DicomSeriesPtr series;
    DCMImagePtr image;
};

CScannedFile ReadScannedFile(const std::string& path, const std::wstring& widePath) {
    CScannedFile scanned;
    CDicomHeader header = ReadDicomHeader(path, kHierarchyStopTag);
    if (header.kind != DicomFileKind::Image)
        return scanned;
    DcmDataset* dataset = header.file->getDataset();
    scanned.patient = std::make_shared<CDicomPatient>(dataset);
    scanned.study = std::make_shared<CDicomStudy>(dataset);
    scanned.series = std::make_shared<CDicomSeries>(dataset);
    // The image keeps nothing of the header but its place in the series: it reads its file when
    // first shown.
    scanned.image = std::make_shared<CDCMImageObject>(widePath);
    scanned.image->SetOrderKey(ReadImageOrderKey(*dataset));
    return scanned;
}

// One file that cannot be read, whatever the reason (memory included), never stops the scan.
CScannedFile ScanFile(const std::string& path, const std::wstring& widePath) {
    try {
        return ReadScannedFile(path, widePath);
    } catch (const std::exception&) {
        return {};
    }
}

void PlaceImage(CDicomContainer& container, const CScannedFile& scanned) {
    if (!scanned.image)
        return;
    auto patient = container.FindOrAddPatient(scanned.patient);
    auto study = patient->FindOrAddStudy(scanned.study);
    auto series = study->FindOrAddSeries(scanned.series);
    series->AddImage(scanned.image);
}

// A result slot of the parallel scan: filled by whichever thread read the file, placed in order.
struct CScanSlot {
    CScannedFile scanned;
    std::atomic<bool> ready{false};
};

// Splits a Referenced File ID into its components; false when one of them could leave the file set's
// folder or name no file (empty, ".", "..", or holding '/').
bool SplitFileId(const std::string& fileId, std::vector<std::string>& components) {
    components.clear();
    size_t start = 0;
    for (;;) {
        const size_t end = fileId.find('\\', start);
        std::string component =
            fileId.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (component.empty() || component == "." || component == ".." ||
            component.find('/') != std::string::npos)
            return false;
        components.push_back(std::move(component));
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

// An image record's place in its series. A record without an Instance Number (which the index
// should carry) takes the key from its file's header, so the series is ordered as a scan of the
// files would order it.
CImageOrderKey DirectoryRecordOrderKey(DcmDirectoryRecord& record, const std::string& imagePath) {
    CImageOrderKey key = ReadImageOrderKey(record);
    if (key.instanceNumber)
        return key;
    CDicomHeader header = ReadDicomHeader(imagePath, kHierarchyStopTag);
    if (header.kind == DicomFileKind::Image && header.file && header.file->getDataset())
        return ReadImageOrderKey(*header.file->getDataset());
    return key;
}

int ClampToInt(size_t value) {
    return static_cast<int>(std::min<size_t>(value, 0x7fffffff));
}

E_DirRecType RecordType(DcmDirectoryRecord* record) {
    return record ? record->getRecordType() : ERT_Private;
}

// The directory records of a DICOMDIR by their place in the file, and the chains their offsets form.
// A link to no record, or to a record already reached, ends its chain there: a damaged index keeps
// everything that is still linked soundly, and loops end.
class CDirectoryRecords {
public:
    explicit CDirectoryRecords(DcmDataset& dataset) : dataset(dataset) {
        DcmSequenceOfItems* records = nullptr;
        if (dataset.findAndGetSequence(DCM_DirectoryRecordSequence, records).bad() || !records)
            return;
        for (unsigned long i = 0; i < records->card(); ++i) {
            DcmItem* item = records->getItem(i);
            if (item && item->ident() == EVR_dirRecord) {
                auto* record = static_cast<DcmDirectoryRecord*>(item);
                byOffset.emplace(record->getFileOffset(), record);
            }
        }
    }

    Uint32 GetRootOffset() const {
        return Offset(&dataset, DCM_OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity);
    }
    Uint32 GetLowerOffset(DcmDirectoryRecord* record) const {
        return Offset(record, DCM_OffsetOfReferencedLowerLevelDirectoryEntity);
    }

    // The records of one level, from the one at `offset` along their next-record offsets.
    std::vector<DcmDirectoryRecord*> Children(Uint32 offset) {
        std::vector<DcmDirectoryRecord*> chain;
        while (offset != 0) {
            auto found = byOffset.find(offset);
            if (found == byOffset.end() || !reached.insert(found->second).second)
                break;
            chain.push_back(found->second);
            offset = Offset(found->second, DCM_OffsetOfTheNextDirectoryRecord);
        }
        return chain;
    }

private:
    static Uint32 Offset(DcmItem* item, const DcmTagKey& tag) {
        Uint32 value = 0;
        return item->findAndGetUint32(tag, value).good() ? value : 0;
    }

    DcmDataset& dataset;
    std::unordered_map<Uint32, DcmDirectoryRecord*> byOffset;
    std::unordered_set<DcmDirectoryRecord*> reached;
};

} // namespace

std::shared_ptr<CBaseObject> CVLImportFactory::OpenZip(const std::wstring& path) {
    std::wstring error;
    std::shared_ptr<CExtractedZip> extracted;
    const CTaskOutcome outcome = RunTask(L"Reading " + ReplaceEscapedBytes(path), [&](CTaskControl&) {
        extracted = ExtractZip(path, error);
    });
    if (!extracted) {
        GetMessageService().ShowMessage(L"Could not open file " + ReplaceEscapedBytes(path) + L": " +
                                        (error.empty() ? outcome.failure : error));
        return {};
    }
    // A DICOMDIR at the top of the archive indexes it; otherwise its folder is scanned.
    const std::wstring folder = Utf8ToWide(extracted->GetFolder());
    std::shared_ptr<CBaseObject> root;
    if (IsRegularFile(folder + L"/DICOMDIR"))
        root = ReadDicomDir(folder + L"/DICOMDIR");
    if (!root)
        root = Open(folder + L"/");
    if (root && root->GetKind() == KIND_CONTAINER)
        static_cast<CDicomContainer&>(*root).KeepAlive(extracted);
    return root;
}

std::shared_ptr<CBaseObject> CVLImportFactory::Open(const std::wstring& path) {
    InitDicomSupport();
    if (!path.empty() && IsPathSeparator(path.back())) {
        struct stat info;
        const std::wstring folder = FolderOfScanPath(path);
        if (!folder.empty() && ::stat(WideToUtf8(folder).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            // The hierarchy is built wholly by the task and handed over here, once the task has ended.
            std::shared_ptr<CDicomContainer> container;
            // The user waits for the first image, which needs the whole tree: the scan is no
            // background work and keeps the window thread's priority.
            const CTaskOutcome outcome = RunTask(
                L"Scanning " + ReplaceEscapedBytes(path),
                [&](CTaskControl& control) { container = ScanFolder(path, &control); }, true);
            if (!outcome.failure.empty()) {
                GetMessageService().ShowMessage(L"Could not scan " + ReplaceEscapedBytes(path) + L": " +
                                                outcome.failure);
                return {};
            }
            if (container)
                return container;
            // The user who cancelled knows why nothing opens.
            if (!outcome.cancelled)
                GetMessageService().ShowMessage(L"Not found Dicom images in " + path);
            return {};
        }
    }
    // Only regular files are read: a FIFO or a device would block or never end.
    std::wstring reason;
    if (IsRegularFile(path) && LooksLikeZip(path))
        return OpenZip(path);
    if (IsRegularFile(path)) {
        if (auto container = ReadDicomDir(path))
            return container;
        if (auto container = OpenDicomFile(path, &reason))
            return container;
        // A DICOM file that cannot be shown is no picture either: its reason is the one to give.
        if (reason.empty()) {
            std::wstring pictureReason;
            if (auto picture = OpenPictureFile(path, &pictureReason))
                return picture;
            // Neither: the reader that recognised the file's signature says why.
            if (GetPictureFormatOfFile(path) != PictureFileFormat::Unknown)
                reason = pictureReason;
        }
    }
    GetMessageService().ShowMessage(L"Could not open file " + ReplaceEscapedBytes(path) +
                                    (reason.empty() ? L"" : L": " + reason));
    return {};
}

std::shared_ptr<CDicomContainer> CVLImportFactory::ScanFolder(const std::wstring& folder,
                                                              CTaskControl* control) {
    InitDicomSupport(); // also quiets DCMTK's log, which would complain about every file that is not DICOM
    const std::wstring root = FolderOfScanPath(folder);
    if (root.empty())
        return {};
    std::vector<std::string> paths = ListFilesRecursively(WideToUtf8(root));
    const size_t count = paths.size();
    std::vector<std::wstring> widePaths;
    widePaths.reserve(count);
    for (const auto& path : paths)
        widePaths.push_back(PathToWide(path));
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return CompareNatural(widePaths[a], widePaths[b]) < 0; });

    // Without a control the progress goes to the status bar's indicator (this thread's).
    std::unique_ptr<CProgress> progress;
    if (control) {
        control->SetRange(ClampToInt(count));
    } else {
        progress = std::make_unique<CProgress>(0, ClampToInt(count));
        progress->Start();
    }
    auto stepProgress = [&] {
        if (control)
            control->Step();
        else
            progress->StepIt();
    };
    auto container = std::make_shared<CDicomContainer>();

    // Files are read in parallel but placed strictly in sorted order, so the hierarchy is the one a
    // single thread would build; only this thread touches the hierarchy and the progress. Cancelled,
    // no file is started any more, and only the files before the first one not read are placed.
    std::vector<CScanSlot> slots(count);
    std::atomic<size_t> next{0};
    auto readNext = [&]() -> bool {
        if (control && control->IsCancelled())
            return false;
        const size_t i = next.fetch_add(1);
        if (i >= count)
            return false;
        slots[i].scanned = ScanFile(paths[order[i]], widePaths[order[i]]);
        slots[i].ready.store(true, std::memory_order_release);
        return true;
    };
    // The data dictionary is loaded on first use; load it before two threads could both want it.
    dcmDataDict.isDictionaryLoaded();
    std::vector<std::thread> helpers;
    const size_t extra = std::min<size_t>(scanThreads - 1, count / kFilesPerExtraThread);
    for (size_t t = 0; t < extra; ++t) {
        try {
            helpers.emplace_back([&] {
                while (readNext()) {
                }
            });
        } catch (const std::system_error&) {
            break; // no thread to be had: this one reads everything
        }
    }
    size_t placed = 0;
    auto placeReady = [&] {
        while (placed < count && slots[placed].ready.load(std::memory_order_acquire)) {
            PlaceImage(*container, slots[placed].scanned);
            slots[placed].scanned = CScannedFile();
            stepProgress();
            ++placed;
        }
    };
    while (readNext())
        placeReady();
    for (auto& helper : helpers)
        helper.join();
    placeReady();

    if (progress)
        progress->End();
    if (container->GetPatientCount() == 0)
        return {};
    return container;
}

bool CVLImportFactory::AddFile(CDicomContainer& container, const std::wstring& path) {
    InitDicomSupport();
    const CScannedFile scanned = ScanFile(WideToUtf8(path), path);
    PlaceImage(container, scanned);
    // The image may have gone before the current one, its series before the current series.
    if (scanned.image)
        container.PositionsChanged();
    return scanned.image != nullptr;
}

std::shared_ptr<CDicomContainer> CVLImportFactory::ReadDicomDir(const std::wstring& path) {
    InitDicomSupport();
    const std::string file = WideToUtf8(path);
    // The index is all in group 0004; reading stops where an image's attributes would begin.
    CDicomHeader header = ReadDicomHeader(file, DcmTagKey(0x0005, 0x0000));
    if (header.kind != DicomFileKind::DicomDir)
        return {};
    CDirectoryRecords index(*header.file->getDataset());
    const auto patientRecords = index.Children(index.GetRootOffset());
    if (patientRecords.empty())
        return {};

    const size_t cut = file.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : file.substr(0, cut + 1);
    CPathCaseResolver resolver;
    std::vector<std::string> components;

    auto container = std::make_shared<CDicomContainer>();
    CProgress progress(0, ClampToInt(patientRecords.size()));
    progress.Start();
    bool sawPatient = false;
    for (DcmDirectoryRecord* patientRecord : patientRecords) {
        if (RecordType(patientRecord) != ERT_Patient)
            continue;
        sawPatient = true;
        const auto studyRecords = index.Children(index.GetLowerOffset(patientRecord));
        progress.ExtendRange(ClampToInt(studyRecords.size()));
        auto patient = container->FindOrAddPatient(std::make_shared<CDicomPatient>(patientRecord));
        for (DcmDirectoryRecord* studyRecord : studyRecords) {
            if (RecordType(studyRecord) != ERT_Study)
                continue;
            const auto seriesRecords = index.Children(index.GetLowerOffset(studyRecord));
            progress.ExtendRange(ClampToInt(seriesRecords.size()));
            auto study = patient->FindOrAddStudy(std::make_shared<CDicomStudy>(studyRecord));
            for (DcmDirectoryRecord* seriesRecord : seriesRecords) {
                if (RecordType(seriesRecord) != ERT_Series)
                    continue;
                const auto imageRecords = index.Children(index.GetLowerOffset(seriesRecord));
                progress.ExtendRange(ClampToInt(imageRecords.size()));
                auto series = study->FindOrAddSeries(std::make_shared<CDicomSeries>(seriesRecord));
                for (DcmDirectoryRecord* imageRecord : imageRecords) {
                    if (RecordType(imageRecord) != ERT_Image)
                        continue;
                    const char* fileId = nullptr;
                    if (imageRecord->findAndGetString(DCM_ReferencedFileID, fileId).good() && fileId &&
                        SplitFileId(fileId, components)) {
                        const std::string imagePath = resolver.Resolve(folder, components);
                        auto image = std::make_shared<CDCMImageObject>(PathToWide(imagePath));
                        image->SetOrderKey(DirectoryRecordOrderKey(*imageRecord, imagePath));
                        series->AddImage(image);
                    }
                    progress.StepIt();
                }
                progress.StepIt();
            }
            progress.StepIt();
        }
        progress.StepIt();
    }
    progress.End();
    if (!sawPatient)
        return {};
    return container;
}

std::shared_ptr<CDicomContainer> CVLImportFactory::OpenDicomFile(const std::wstring& path,
                                                                 std::wstring* reason) {
    if (!IsRegularFile(path))
        return {};
    auto image = std::make_shared<CDCMImageObject>(L"");
    if (!image->Load(path)) {
        // A file DCMTK reads as DICOM but cannot show has a reason worth telling.
        if (reason && (image->GetDataset() || image->IsUnreadableDicom()))
            *reason = image->GetLoadFailure();
        else if (reason && (image->GetLoadFailure().rfind(L"Sequences ", 0) == 0 ||
                            image->GetLoadFailure().rfind(L"Deflated ", 0) == 0))
            *reason = image->GetLoadFailure(); // refused by a bound of the file read
        return {};
    }
    DcmDataset* dataset = image->GetDataset();
    image->SetOrderKey(ReadImageOrderKey(*dataset));
    auto container = std::make_shared<CDicomContainer>();
    auto patient = std::make_shared<CDicomPatient>(dataset);
    auto study = std::make_shared<CDicomStudy>(dataset);
    auto series = std::make_shared<CDicomSeries>(dataset);
    series->AddImage(image);
    study->FindOrAddSeries(series);
    patient->FindOrAddStudy(study);
    container->FindOrAddPatient(patient);
    return container;
}

std::shared_ptr<CCommonImageObject> CVLImportFactory::OpenPictureFile(const std::wstring& path,
                                                                      std::wstring* reason) {
    if (!IsRegularFile(path))
        return {};
    return ::OpenPictureFile(path, reason);
}

std::shared_ptr<CVLImportFactory> GetImportFactory() {
    static const auto factory = std::make_shared<CVLImportFactory>();
    return factory;
}
