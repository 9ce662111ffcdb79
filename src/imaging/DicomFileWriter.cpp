/*
 * Writes a DICOM file through a CReplacementFile so that nothing replaces the target unless the
 * whole write succeeds. WriteDicomFile first drops stray meta-header elements, then streams the
 * file format through a CheckedOutputStream, whose CheckedConsumer records the errno of the first
 * short fwrite. It then either marks the replacement failed or commits it. The stream and cache
 * live in an inner block, so they are gone before Commit runs.
 */
#include "imaging/DicomFileWriter.h"

#include <cerrno>
#include <cstdio>

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcostrma.h>
#include <dcmtk/dcmdata/dcwcache.h>

#include "util/ReplacementFile.h"

namespace {

// DCMTK's file consumer does not report every failed write; this one remembers the first errno.
class CheckedConsumer : public DcmConsumer {
public:
    explicit CheckedConsumer(FILE* file) : file(file) {}
    OFBool good() const override { return error == 0; }
    OFCondition status() const override { return error == 0 ? EC_Normal : EC_InvalidStream; }
    OFBool isFlushed() const override { return OFTrue; }
    // While no error is recorded, any write is accepted; after an error, 0 tells DCMTK that
    // nothing more can be taken.
    offile_off_t avail() const override { return error == 0 ? 0x7fffffff : 0; }
    offile_off_t write(const void* buffer, offile_off_t length) override {
        if (error != 0 || length <= 0)
            return 0;
        const size_t written = std::fwrite(buffer, 1, static_cast<size_t>(length), file);
        if (written != static_cast<size_t>(length))
            error = errno ? errno : EIO;
        return static_cast<offile_off_t>(written);
    }
    void flush() override {}
    int Error() const { return error; }

private:
    FILE* file;
    int error = 0;
};

class CheckedOutputStream : public DcmOutputStream {
public:
    // The base only keeps the pointer; the consumer is built before any write.
    explicit CheckedOutputStream(FILE* file) : DcmOutputStream(&consumer), consumer(file) {}
    int Error() const { return consumer.Error(); }

private:
    CheckedConsumer consumer;
};

} // namespace

int WriteDicomFile(DcmFileFormat& fileFormat, const std::wstring& path, E_TransferSyntax transferSyntax) {
    if (!fileFormat.canWriteXfer(transferSyntax))
        return EINVAL;
    // Stray elements of other groups read into the meta header must not be written back into it.
    DcmMetaInfo* meta = fileFormat.getMetaInfo();
    // Walks backwards so that remove(i) only shifts elements already visited; with card() 3, i
    // takes 2, 1, 0.
    for (unsigned long i = meta ? meta->card() : 0; i-- > 0;)
        if (meta->getElement(i)->getGTag() != 0x0002)
            delete meta->remove(i);
    CReplacementFile file(path);
    if (!file.IsOpen())
        return file.GetError();
    {
        CheckedOutputStream stream(file.GetFile());
        DcmWriteCache cache;
        fileFormat.transferInit();
        const OFCondition status = fileFormat.write(stream, transferSyntax, EET_ExplicitLength, &cache,
                                                    EGL_recalcGL, EPD_noChange, 0, 0, 0, EWM_createNewMeta);
        fileFormat.transferEnd();
        stream.flush();
        // A write error takes precedence over DCMTK's own status; a bad status alone becomes
        // EINVAL.
        if (stream.Error() != 0)
            file.Fail(stream.Error());
        else if (status.bad())
            file.Fail(EINVAL);
    }
    return file.Commit();
}
