/*
 * Copies DICOM sources into a new or empty folder as a removable-media file set and builds the
 * DICOMDIR that indexes it. WriteMediaFolder reads each source with ReadSourceCopy and converts it
 * to Explicit VR Little Endian. It files each copy under DICOM/patient/study/series/instance, with
 * folder names handed out by CLevelNames, and notes the series' description, date and time. After
 * all sources are done, or the caller cancels, DCMTK's DicomDirInterface indexes the written
 * copies into a temporary file, and AddSeriesKeys reopens that file to add the series keys. The
 * file is then synced and renamed to DICOMDIR only when nothing already has that name; failures
 * per source go into the summary, and a failure of the index sets its error.
 */
#include "share/MediaFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include <dcmtk/dcmdata/dcddirif.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicdir.h>
#include <dcmtk/dcmdata/dcdirrec.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include "imaging/DicomFileWriter.h"
#include "share/SourceCopy.h"
#include "util/FileSystem.h"
#include "util/ReplacementFile.h"
#include "util/Utf8.h"

namespace {

// The element's values as one string, with DCMTK joining multiple values by backslashes; empty
// when the element is absent or cannot be read as text, which later code treats as "no such
// value".
std::string Value(DcmItem& item, const DcmTagKey& tag) {
    OFString value;
    item.findAndGetOFStringArray(tag, value);
    return value.c_str();
}

// The next free name of a level: the same key always gets the same folder.
class CLevelNames {
public:
    explicit CLevelNames(const char* prefix) : prefix(prefix) {}
    // Names are numbered by how many distinct keys came before. With prefix "ST", the first study
    // UID gives "ST000001", the next new one gives "ST000002", and a repeat of the first gives
    // "ST000001" again.
    std::string For(const std::string& key) {
        auto found = names.find(key);
        if (found != names.end())
            return found->second;
        char name[16];
        std::snprintf(name, sizeof name, "%s%06zu", prefix, names.size() + 1);
        return names.emplace(key, name).first->second;
    }

private:
    const char* prefix;
    std::map<std::string, std::string> names;
};

// A path that does not exist is accepted. An existing one must be a folder with nothing in it, so
// the copies and the DICOMDIR never mix with other files. `error` is set only when returning
// false.
bool IsEmptyOrMissing(const std::filesystem::path& folder, std::wstring& error) {
    std::error_code code;
    if (!std::filesystem::exists(folder, code))
        return true;
    if (!std::filesystem::is_directory(folder, code)) {
        error = L"Not a folder: " + Utf8ToWide(folder.string());
        return false;
    }
    if (!std::filesystem::is_empty(folder, code)) {
        error = L"The folder for the media must be new or empty: " + Utf8ToWide(folder.string());
        return false;
    }
    return true;
}

// Flushes the file's data to disk and returns 0, or the errno of the failing open or fsync.
// O_NOFOLLOW makes the open fail on a symbolic link instead of syncing its target.
int SyncFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    const int result = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return result;
}

// What a series record of the profile leaves out but a reader needs to tell series apart and name them.
struct CSeriesKeys {
    // An empty string means the source had no such element, and AddSeriesKeys then leaves that
    // attribute out.
    std::string description, date, time;
};

// Adds the series' description, date and time to its records in the written index.
OFCondition AddSeriesKeys(const std::string& path, const std::map<std::string, CSeriesKeys>& keys) {
    // The index is read back from `path` because DicomDirInterface has already written it there;
    // the whole file is rewritten in Explicit VR Little Endian at the end.
    DcmDicomDir index(path.c_str());
    if (index.error().bad())
        return index.error();
    DcmDirectoryRecord& root = index.getRootRecord();
    // `p` runs over the root's records (patients), `s` over each patient's studies and `r` over
    // each study's children. Only series records whose UID is in `keys` are changed.
    for (unsigned long p = 0; p < root.cardSub(); ++p)
        for (unsigned long s = 0; s < root.getSub(p)->cardSub(); ++s) {
            DcmDirectoryRecord* study = root.getSub(p)->getSub(s);
            for (unsigned long r = 0; r < study->cardSub(); ++r) {
                DcmDirectoryRecord* record = study->getSub(r);
                auto found = keys.find(Value(*record, DCM_SeriesInstanceUID));
                if (record->getRecordType() != ERT_Series || found == keys.end())
                    continue;
                const CSeriesKeys& series = found->second;
                if (!series.description.empty())
                    record->putAndInsertString(DCM_SeriesDescription, series.description.c_str());
                if (!series.date.empty())
                    record->putAndInsertString(DCM_SeriesDate, series.date.c_str());
                if (!series.time.empty())
                    record->putAndInsertString(DCM_SeriesTime, series.time.c_str());
            }
        }
    return index.write(EXS_LittleEndianExplicit, EET_UndefinedLength, EGL_withoutGL);
}

} // namespace

CMediaSummary WriteMediaFolder(const std::vector<std::wstring>& sources, const std::wstring& folder,
                               const std::function<bool(size_t)>& progress) {
    CMediaSummary summary;
    const std::filesystem::path root(WideToUtf8(folder));
    if (!IsEmptyOrMissing(root, summary.error))
        return summary;
    if (!EnsureWritableFolder(Utf8ToWide(root.string() + "/"))) {
        summary.error = L"You must have write permission: " + folder;
        return summary;
    }
    CLevelNames patients("PA"), studies("ST"), series("SE"), instances("IM");
    std::vector<std::string> copies;
    std::map<std::string, CSeriesKeys> seriesKeys;
    for (size_t index = 0; index < sources.size(); ++index) {
        const std::wstring& source = sources[index];
        std::wstring reason;
        std::unique_ptr<DcmFileFormat> copy = ReadSourceCopy(source, reason);
        if (!copy) {
            summary.failed.emplace_back(source, reason);
        } else {
            DcmDataset& data = *copy->getDataset();
            // The profile takes Explicit VR Little Endian only: compressed pixels are decoded.
            const OFCondition decoded = data.chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
            // canWriteXfer also catches the case where the conversion reports success but the data
            // set still cannot be written uncompressed; the message then says "no decoder".
            if (decoded.bad() || !data.canWriteXfer(EXS_LittleEndianExplicit)) {
                summary.failed.emplace_back(
                    source, L"Cannot store it uncompressed (" +
                                Utf8ToWide(decoded.bad() ? decoded.text() : "no decoder") + L")");
            } else {
                // The patient key joins ID and name, and the series key includes the study UID. So
                // one series UID met under two studies gets two folders.
                const std::string patient =
                    patients.For(Value(data, DCM_PatientID) + "\\" + Value(data, DCM_PatientName));
                const std::string study = studies.For(Value(data, DCM_StudyInstanceUID));
                const std::string seriesName =
                    series.For(Value(data, DCM_StudyInstanceUID) + "\\" + Value(data, DCM_SeriesInstanceUID));
                // Keyed by the source's position, so every copy gets its own instance file name
                // even when two sources share all their identifiers.
                const std::string instance = instances.For(std::to_string(index));
                const std::string relative =
                    "DICOM/" + patient + "/" + study + "/" + seriesName + "/" + instance;
                const std::filesystem::path target = root / relative;
                std::error_code code;
                std::filesystem::create_directories(target.parent_path(), code);
                // A failed create_directories supplies its own error value and WriteDicomFile is
                // not tried; both kinds of value go through DescribeWriteError.
                const int error =
                    code ? code.value()
                         : WriteDicomFile(*copy, Utf8ToWide(target.string()), EXS_LittleEndianExplicit);
                if (error == 0) {
                    copies.push_back(relative);
                    // Keyed by series UID alone, so the last copy written of a series sets the
                    // keys that AddSeriesKeys puts into its record.
                    seriesKeys[Value(data, DCM_SeriesInstanceUID)] = {Value(data, DCM_SeriesDescription),
                                                                      Value(data, DCM_SeriesDate),
                                                                      Value(data, DCM_SeriesTime)};
                } else
                    summary.failed.emplace_back(source, DescribeWriteError(error));
            }
        }
        // Progress is reported after each source, whether it was copied or not. Returning false
        // stops the loop, and `cancelled` is set only when sources were left over; the copies made
        // so far are still indexed below.
        if (progress && !progress(index + 1)) {
            summary.cancelled = index + 1 < sources.size();
            break;
        }
    }
    // With nothing copied no DICOMDIR is made, and any folders already created stay.
    if (copies.empty()) {
        summary.error = L"No DICOM object could be copied";
        return summary;
    }

    // The index goes under a temporary name and is renamed into place once written and synced.
    const std::string temporary = (root / ".DICOMDIR.velmora-tmp").string();
    const std::string final = (root / "DICOMDIR").string();
    {
        // Backup mode is off because the target is a fresh temporary name. The invent modes let
        // DCMTK supply attributes that the General Purpose profile requires but a copy lacks,
        // including a patient ID.
        DicomDirInterface index;
        index.disableBackupMode();
        index.enableInventMode();
        index.enableInventPatientIDMode();
        // This status gates every later step. If creation fails, no file is added and the error
        // path below removes the temporary file.
        OFCondition status = index.createNewDicomDir(DicomDirInterface::AP_GeneralPurpose,
                                                     OFFilename(temporary.c_str()), "VELMORA");
        for (const std::string& relative : copies) {
            if (status.bad())
                break;
            const OFCondition added =
                index.addDicomFile(OFFilename(relative.c_str()), OFFilename(root.string().c_str()));
            if (added.good())
                ++summary.written;
            else {
                // A copy the index does not name would be lost on the disc: it goes.
                std::remove((root / relative).c_str());
                summary.failed.emplace_back(Utf8ToWide(relative),
                                            L"Not indexed: " + Utf8ToWide(added.text()));
            }
        }
        if (status.good())
            status = index.writeDicomDir();
        // Runs only after writeDicomDir succeeded, and works on the same temporary file.
        if (status.good())
            status = AddSeriesKeys(temporary, seriesKeys);
        if (status.bad()) {
            std::remove(temporary.c_str());
            summary.error = L"Cannot write the DICOMDIR: " + Utf8ToWide(status.text());
            return summary;
        }
    }
    // The sync comes before the rename, so the name DICOMDIR is only ever given to a file whose
    // data have been flushed.
    int error = SyncFile(temporary);
    struct stat existing;
    // lstat also sees a dangling link, so any entry named DICOMDIR blocks the rename, which would
    // otherwise replace it.
    if (error == 0 && lstat(final.c_str(), &existing) == 0)
        error = EEXIST; // something appeared under the name meanwhile: never replaced
    if (error == 0 && std::rename(temporary.c_str(), final.c_str()) != 0)
        error = errno;
    // On any failure the temporary file is removed and the error is set. The copies and the
    // `written` count stay as they are.
    if (error != 0) {
        std::remove(temporary.c_str());
        summary.error = L"Cannot write the DICOMDIR: " + DescribeWriteError(error);
    }
    return summary;
}
