#pragma once

#include <dcmtk/dcmdata/dccodec.h>

class DcmFileFormat;

// DCMTK's decoder for JPEG 2000 (lossless only and lossy) and High-Throughput JPEG 2000 pixel data,
// built on OpenJPEG: once registered, every change of such pixel data to native pixels (rendering,
// saving, the tags listing) goes through it. It decodes only; it never compresses.
class CJpeg2000Codec : public DcmCodec {
public:
    // Registers the decoder once for the life of the process; later calls do nothing.
    static void Register();

    // DCMTK 3.6.7 does not know the High-Throughput transfer syntaxes: it reads such a file as if its
    // encapsulated pixel data were native. When the meta header names one of them, this labels the
    // fragments again as JPEG 2000 (which the decoder reads alike) and updates the data set's
    // original transfer syntax; the meta header keeps the real one. Any other file is left alone.
    static void AdoptHighThroughputPixelData(DcmFileFormat& file);

    OFCondition decode(const DcmRepresentationParameter* fromRepParam, DcmPixelSequence* pixSeq,
                       DcmPolymorphOBOW& uncompressedPixelData, const DcmCodecParameter* cp,
                       const DcmStack& objStack, OFBool& removeOldRep) const override;

    OFCondition decodeFrame(const DcmRepresentationParameter* fromParam, DcmPixelSequence* fromPixSeq,
                            const DcmCodecParameter* cp, DcmItem* dataset, Uint32 frameNo,
                            Uint32& startFragment, void* buffer, Uint32 bufSize,
                            OFString& decompressedColorModel) const override;

    OFCondition encode(const Uint16* pixelData, const Uint32 length,
                       const DcmRepresentationParameter* toRepParam, DcmPixelSequence*& pixSeq,
                       const DcmCodecParameter* cp, DcmStack& objStack, OFBool& removeOldRep) const override;

    OFCondition encode(const E_TransferSyntax fromRepType, const DcmRepresentationParameter* fromRepParam,
                       DcmPixelSequence* fromPixSeq, const DcmRepresentationParameter* toRepParam,
                       DcmPixelSequence*& toPixSeq, const DcmCodecParameter* cp, DcmStack& objStack,
                       OFBool& removeOldRep) const override;

    OFBool canChangeCoding(const E_TransferSyntax oldRepType,
                           const E_TransferSyntax newRepType) const override;

    OFCondition determineDecompressedColorModel(const DcmRepresentationParameter* fromParam,
                                                DcmPixelSequence* fromPixSeq, const DcmCodecParameter* cp,
                                                DcmItem* dataset,
                                                OFString& decompressedColorModel) const override;
};
