#include "model/DicomHeaderReader.h"

#include <cerrno>
#include <unistd.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>

#include "imaging/DicomSupport.h"
#include "model/DicomFileReader.h"
#include "model/DicomNestingCheck.h"
#include "model/DictionaryVR.h"
#include "util/RegularFile.h"

namespace {

// Most headers end well within this; a longer one is read on from the file.
constexpr size_t kFirstChunk = 16384;
// Values longer than this are left in the file until asked for.
constexpr Uint32 kMaxReadLength = 4096;

// Reads up to `size` bytes; fewer only at the end of the file or on an error.
size_t ReadFully(int fd, char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool IsDicomDir(DcmFileFormat& file) {
    OFString sopClass;
    DcmMetaInfo* meta = file.getMetaInfo();
    if (meta && meta->findAndGetOFString(DCM_MediaStorageSOPClassUID, sopClass).good() &&
        sopClass == UID_MediaStorageDirectoryStorage)
        return true;
    DcmDataset* dataset = file.getDataset();
    return dataset && dataset->tagExists(DCM_DirectoryRecordSequence);
}

CDicomHeader ReadHeader(const std::string& path, const DcmTagKey& stopTag) {
    CDicomHeader result;
    CRegularFile fd(path);
    if (!fd.IsOpen() || fd.GetSize() == 0)
        return result;
    thread_local std::string buffer(kFirstChunk, '\0');
    const size_t got = ReadFully(fd.GetDescriptor(), &buffer[0], kFirstChunk);
    if (got == 0)
        return result;
    const bool whole = got < kFirstChunk || got >= fd.GetSize();
    // DCMTK's parser recurses once per sequence level and keeps an object per item: a file nested too
    // deep or holding too many items, in its meta header as anywhere, is refused before. The walk takes
    // the bytes just read from the buffer.
    const CDicomStructure structure =
        CheckDicomStructure(fd.GetDescriptor(), fd.GetSize(), buffer.data(), got, stopTag);
    if (!structure.refusal.empty())
        return result;

    auto file = std::make_unique<DcmFileFormat>();
    OFCondition status;
    if (structure.deflated) {
        // Inflated by our bounded reader, never by DCMTK's unbounded one.
        std::string bytes;
        if (fd.GetSize() > GetDecodedPixelLimit() || ::lseek(fd.GetDescriptor(), 0, SEEK_SET) != 0 ||
            fd.ReadAll(bytes) != 0 ||
            !ReadDeflatedDicom(bytes, static_cast<size_t>(structure.dataSetStart), *file, stopTag).Good())
            return result;
    } else {
        DcmInputBufferStream stream;
        stream.setBuffer(buffer.data(), static_cast<offile_off_t>(got));
        if (whole)
            stream.setEos();
        file->setReadMode(ERM_autoDetect);
        file->transferInit();
        status = file->readUntilTag(stream, EXS_Unknown, EGL_noChange, kMaxReadLength, stopTag);
        file->transferEnd();
    }
    if (!structure.deflated && status == EC_StreamNotifyClient && !whole) {
        // The header goes on past the first chunk: read it from the file, large values left in place.
        status = file->loadFileUntilTag(fd.GetReopenPath().c_str(), EXS_Unknown, EGL_noChange, kMaxReadLength,
                                        ERM_autoDetect, stopTag);
    }
    if (status.bad())
        return result;
    if (!ProvesDicom(*file)) {
        // A read stopped early cannot tell a bare data set whose attributes all come later from junk:
        // the whole file must show it.
        DcmFileFormat complete;
        if (!ReadDicomFile(fd.GetReopenPath(), complete, kMaxReadLength).Good() || !ProvesDicom(complete))
            return result;
    }
    // Long values read from the file are still there; none may refer to the descriptor once it is closed.
    if (file->loadAllDataIntoMemory().bad())
        return result;
    ApplyDictionaryVRs(*file->getDataset(), file->getDataset()->getOriginalXfer());
    result.kind = IsDicomDir(*file) ? DicomFileKind::DicomDir : DicomFileKind::Image;
    result.file = std::move(file);
    return result;
}

} // namespace

// DCMTK reads runs of zero bytes, and much other junk, as elements of no meaning.
bool ProvesDicom(DcmFileFormat& file) {
    DcmMetaInfo* meta = file.getMetaInfo();
    if (meta && meta->card() > 0)
        return true;
    DcmDataset* dataset = file.getDataset();
    if (!dataset)
        return false;
    static const DcmTagKey telling[] = {DCM_SOPClassUID,
                                        DCM_SOPInstanceUID,
                                        DCM_StudyInstanceUID,
                                        DCM_SeriesInstanceUID,
                                        DCM_PatientName,
                                        DCM_PatientID,
                                        DCM_Modality,
                                        DCM_Rows,
                                        DCM_Columns,
                                        DCM_PixelData,
                                        DCM_DirectoryRecordSequence};
    for (const auto& tag : telling)
        if (dataset->tagExists(tag))
            return true;
    return false;
}

CDicomHeader ReadDicomHeader(const std::string& path, const DcmTagKey& stopTag) {
    CDicomHeader result;
    try {
        return ReadHeader(path, stopTag);
    } catch (const std::exception&) {
        // DCMTK throws on some damaged records (std::out_of_range from a directory record's read),
        // and memory can run out: the file is then simply not one that can be read.
        return result;
    }
}
