#include "model/DicomFileReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

#include <zlib.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcmetinf.h>

#include "imaging/DicomReadFailure.h"
#include "imaging/DicomSupport.h"
#include "model/DicomNestingCheck.h"
#include "util/RegularFile.h"
#include "util/Utf8.h"

namespace {

// DCMTK's condition texts may span lines.
std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : text) {
        if (c == '\n' || c == '\r') {
            if (!line.empty() && line.back() != ' ')
                line += "; ";
        } else {
            line += c;
        }
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == ';'))
        line.pop_back();
    return line;
}

std::string LimitText(uint64_t limit) {
    return WideToUtf8(FormatByteCount(limit));
}

// Inflates raw deflate data (the transfer syntax's form; a zlib header is taken too) into `out`, never
// past `limit` bytes; with `out` null only counts, into `inflated` as always. Empty when it succeeded,
// otherwise why not.
std::string Inflate(const unsigned char* data, size_t size, uint64_t limit, std::string* out,
                    uint64_t& inflated) {
    for (const int windowBits : {-MAX_WBITS, MAX_WBITS + 32}) {
        inflated = 0;
        if (out)
            out->clear();
        z_stream stream{};
        if (inflateInit2(&stream, windowBits) != Z_OK)
            return "the inflater cannot start";
        std::string failure;
        unsigned char chunk[65536];
        size_t consumed = 0;
        for (;;) {
            const size_t given = std::min<size_t>(size - consumed, 1u << 30);
            stream.next_in = const_cast<unsigned char*>(data) + consumed;
            stream.avail_in = static_cast<uInt>(given);
            stream.next_out = chunk;
            stream.avail_out = sizeof chunk;
            const int status = inflate(&stream, Z_NO_FLUSH);
            consumed += given - stream.avail_in;
            const size_t produced = sizeof chunk - stream.avail_out;
            if (inflated + produced > limit) {
                failure = "deflated data set inflates past " + LimitText(limit);
                break;
            }
            inflated += produced;
            if (out)
                out->append(reinterpret_cast<const char*>(chunk), produced);
            // The end of the stream, or data that ends without it: what was inflated is read as it is.
            if (status == Z_STREAM_END || (status == Z_BUF_ERROR && produced == 0))
                break;
            if (status != Z_OK && status != Z_BUF_ERROR) {
                failure = "the deflated data set is damaged";
                break;
            }
        }
        inflateEnd(&stream);
        // Data that is not raw deflate from its first byte is tried once more with a zlib header.
        const bool tryHeader = windowBits == -MAX_WBITS && inflated == 0 && !failure.empty() &&
                               failure.rfind("deflated data set inflates", 0) != 0;
        if (!tryHeader)
            return failure;
    }
    return "the deflated data set is damaged";
}

CDicomReadResult Guarded(const std::function<CDicomReadResult()>& read) {
    CDicomReadResult result;
    try {
        return read();
    } catch (const std::bad_alloc&) {
        result.parseError = "not enough memory";
    } catch (const std::exception& error) {
        // DCMTK throws on some damaged records (std::out_of_range from a directory record's read).
        result.parseError = OneLine(error.what());
    }
    return result;
}

} // namespace

std::string CDicomReadResult::Reason() const {
    if (openError == EINVAL)
        return "not a regular file";
    if (openError != 0)
        return std::strerror(openError);
    return !refusal.empty() ? refusal : parseError;
}

CDicomReadResult ReadDeflatedDicom(const std::string& bytes, size_t start, DcmFileFormat& file,
                                   const DcmTagKey& stopTag) {
    return Guarded([&] {
        CDicomReadResult result;
        if (start > bytes.size()) {
            result.parseError = "the meta header runs past the end of the file";
            return result;
        }
        // Counted first, keeping nothing, so that a bomb costs no memory; then inflated into its exact size.
        const auto* deflated = reinterpret_cast<const unsigned char*>(bytes.data()) + start;
        uint64_t size = 0;
        result.refusal = Inflate(deflated, bytes.size() - start, GetDecodedPixelLimit(), nullptr, size);
        if (!result.refusal.empty())
            return result;
        std::string inflated;
        inflated.reserve(static_cast<size_t>(size));
        result.refusal = Inflate(deflated, bytes.size() - start, size, &inflated, size);
        if (!result.refusal.empty())
            return result;
        // The inflated elements are walked like those of any file before DCMTK parses them.
        result.refusal =
            CheckDicomStructure(-1, inflated.size(), inflated.data(), inflated.size(), stopTag).refusal;
        if (!result.refusal.empty())
            return result;
        file.clear();
        OFCondition status;
        {
            DcmInputBufferStream stream;
            stream.setBuffer(bytes.data(), static_cast<offile_off_t>(start));
            stream.setEos();
            DcmMetaInfo* meta = file.getMetaInfo();
            meta->transferInit();
            status = meta->read(stream, EXS_Unknown, EGL_noChange, 0xFFFFFFFE);
            meta->transferEnd();
        }
        if (status.good() || status == EC_EndOfStream) {
            DcmInputBufferStream stream;
            stream.setBuffer(inflated.data(), static_cast<offile_off_t>(inflated.size()));
            stream.setEos();
            DcmDataset* dataset = file.getDataset();
            dataset->transferInit();
            // Everything is in memory already: no value is left to be read later.
            status =
                dataset->readUntilTag(stream, EXS_LittleEndianExplicit, EGL_noChange, 0xFFFFFFFE, stopTag);
            dataset->transferEnd();
            if (status == EC_EndOfStream || status == EC_StreamNotifyClient)
                status = EC_Normal;
        }
        if (status.bad())
            result.parseError = OneLine(status.text());
        return result;
    });
}

CDicomReadResult ReadDicomFile(const std::string& path, DcmFileFormat& file, Uint32 maxReadLength,
                               const DcmTagKey& stopTag, E_GrpLenEncoding groupLength) {
    CDicomReadResult result;
    CRegularFile input(path);
    if (!input.IsOpen()) {
        result.openError = input.GetError();
        return result;
    }
    return Guarded([&] {
        CDicomReadResult checked;
        const CDicomStructure structure =
            CheckDicomStructure(input.GetDescriptor(), input.GetSize(), nullptr, 0, stopTag);
        checked.refusal = structure.refusal;
        if (!checked.refusal.empty())
            return checked;
        if (structure.deflated) {
            // No deflated file holds more than its inflated elements could.
            if (input.GetSize() > GetDecodedPixelLimit()) {
                checked.refusal = "deflated data set inflates past " + LimitText(GetDecodedPixelLimit());
                return checked;
            }
            std::string bytes;
            if (const int error = input.ReadAll(bytes)) {
                checked.openError = error;
                return checked;
            }
            return ReadDeflatedDicom(bytes, static_cast<size_t>(structure.dataSetStart), file, stopTag);
        }
        TakeDicomComplaint(); // one left from an earlier read says nothing about this file
        const OFCondition status =
            stopTag == DcmTagKey(0xFFFF, 0xFFFF)
                ? file.loadFile(path.c_str(), EXS_Unknown, groupLength, maxReadLength, ERM_autoDetect)
                : file.loadFileUntilTag(path.c_str(), EXS_Unknown, groupLength, maxReadLength, ERM_autoDetect,
                                        stopTag);
        if (status.bad())
            checked.parseError = OneLine(WideToUtf8(DescribeReadFailure(path, file, status, TakeDicomComplaint())));
        return checked;
    });
}
