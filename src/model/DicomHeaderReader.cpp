#include "model/DicomHeaderReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>

namespace {

// Most headers end well within this; a longer one is read on from the file.
constexpr size_t kFirstChunk = 16384;
// Values longer than this are left in the file until asked for.
constexpr Uint32 kMaxReadLength = 4096;

class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) : fd(fd) {}
    ~CFileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return fd; }
    // A name that opens this very file again, whatever happens to its path meanwhile.
    std::string ReopenPath(const std::string& path) const {
#ifdef __linux__
        (void)path;
        return "/proc/self/fd/" + std::to_string(fd);
#else
        return path;
#endif
    }

private:
    int fd;
};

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

// Whether what was read shows the file to be DICOM: a meta header, or an attribute that DICOM objects
// carry. DCMTK reads runs of zero bytes, and much other junk, as elements of no meaning.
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

bool IsDicomDir(DcmFileFormat& file) {
    OFString sopClass;
    DcmMetaInfo* meta = file.getMetaInfo();
    if (meta && meta->findAndGetOFString(DCM_MediaStorageSOPClassUID, sopClass).good() &&
        sopClass == UID_MediaStorageDirectoryStorage)
        return true;
    DcmDataset* dataset = file.getDataset();
    return dataset && dataset->tagExists(DCM_DirectoryRecordSequence);
}

} // namespace

CDicomHeader ReadDicomHeader(const std::string& path, const DcmTagKey& stopTag) {
    CDicomHeader result;
    // Non-blocking, so that opening a FIFO cannot wait for a writer; it is then refused as not regular.
    CFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.Get() < 0)
        return result;
    struct stat info;
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0)
        return result;

    thread_local std::string buffer(kFirstChunk, '\0');
    const size_t got = ReadFully(fd.Get(), &buffer[0], kFirstChunk);
    if (got == 0)
        return result;
    const bool whole = got < kFirstChunk || static_cast<off_t>(got) >= info.st_size;

    auto file = std::make_unique<DcmFileFormat>();
    OFCondition status;
    {
        DcmInputBufferStream stream;
        stream.setBuffer(buffer.data(), static_cast<offile_off_t>(got));
        if (whole)
            stream.setEos();
        file->setReadMode(ERM_autoDetect);
        file->transferInit();
        status = file->readUntilTag(stream, EXS_Unknown, EGL_noChange, kMaxReadLength, stopTag);
        file->transferEnd();
    }
    if (status == EC_StreamNotifyClient && !whole) {
        // The header goes on past the first chunk: read it from the file, large values left in place.
        status = file->loadFileUntilTag(fd.ReopenPath(path).c_str(), EXS_Unknown, EGL_noChange,
                                        kMaxReadLength, ERM_autoDetect, stopTag);
    }
    if (status.bad())
        return result;
    if (!ProvesDicom(*file)) {
        // A read stopped early cannot tell a bare data set whose attributes all come later from junk:
        // the whole file must show it.
        DcmFileFormat complete;
        if (complete
                .loadFile(fd.ReopenPath(path).c_str(), EXS_Unknown, EGL_noChange, kMaxReadLength,
                          ERM_autoDetect)
                .bad() ||
            !ProvesDicom(complete))
            return result;
    }
    // Long values read from the file are still there; none may refer to the descriptor once it is closed.
    if (file->loadAllDataIntoMemory().bad())
        return result;
    result.kind = IsDicomDir(*file) ? DicomFileKind::DicomDir : DicomFileKind::Image;
    result.file = std::move(file);
    return result;
}
