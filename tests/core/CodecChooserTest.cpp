/*
 * Checks how the AVI export asks for an encoder through the ICodecChooser interface.
 * CScriptedChooser is tied to a CScopedCodecChooser for its whole life, answers each question from
 * a script, and records every proposal and the list of encoders offered. The tests build a small
 * series with WriteAndScan and run CExportAviManager either in one call or as plan, detach and
 * write steps. They then read the video back with ReadVideo to check which encoder was used and
 * how many frames were written.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "ExportTestSupport.h"
#include "TestFolder.h"
#include "export/Avi.h"
#include "export/CodecChooser.h"
#include "export/ExportAviManager.h"
#include "export/ExportImageManager.h"
#include "imaging/DCMImageObject.h"
#include "model/DicomContainer.h"
#include "model/DicomPatient.h"
#include "model/DicomSeries.h"
#include "model/DicomStudy.h"
#include "util/Utf8.h"

namespace {

// Answers each question with the next scripted encoder; an empty answer cancels.
class CScriptedChooser : public ICodecChooser {
public:
    explicit CScriptedChooser(std::deque<std::wstring> answers) : answers(std::move(answers)) {}
    // On entry codec holds the proposal, which is recorded before it is replaced. An empty answer,
    // or an exhausted script, returns false as a cancel and still uses up that answer. For
    // example, with {"", "mjpeg"} the first ask cancels and the second picks mjpeg.
    bool ChooseCodec(const std::vector<std::wstring>& available, std::wstring& codec) override {
        proposals.push_back(codec);
        offered = available;
        if (answers.empty() || answers.front().empty()) {
            if (!answers.empty())
                answers.pop_front();
            return false;
        }
        codec = answers.front();
        answers.pop_front();
        return true;
    }
    std::deque<std::wstring> answers;
    // One entry per question asked, so its size is the number of asks.
    std::vector<std::wstring> proposals;
    std::vector<std::wstring> offered;

private:
    // Declared last, so it is built after the scripted answers are in place and destroyed before
    // the other members.
    CScopedCodecChooser scope{this};
};

} // namespace

// The encoder is asked for before the first frame only; a cancelled choice stops that image (so the
// export is not complete) and the next image of the walk asks again. An export written off the
// window's thread asks the same questions while its plan is taken, and none while it writes.
TEST(CodecChooser, AskedOnceBeforeTheFirstFrameAndAgainAfterACancel) {
    CTestFolder folder;
    std::vector<CExportFixtureFile> files;
    for (int i = 1; i <= 3; ++i)
        files.push_back({"IM" + std::to_string(i), ExportSpec("P", "1", "20120101", 1, "S", 2, 16, 12)});
    auto container = WriteAndScan(folder, files);
    ASSERT_TRUE(container);
    // Makes the first image of the series current, so the EXPORT_CURRENT_* sources refer to that
    // image and its series.
    container->SetCurrent(container->GetPatient(0)->GetStudy(0)->GetSeries(0)->GetImage(0, true));

    struct Case {
        const wchar_t* proposal;
        std::deque<std::wstring> answers;
        int source;
        bool result;
        size_t asks;
        size_t frames; // two frames per image
        AVCodecID written;
    };
    // Each case traces the walk over three images. With {"", "mjpeg"} the first image asks and
    // cancels, so its two frames are dropped; the second asks and gets mjpeg, and the third reuses
    // that choice, giving 2 asks, 4 frames and false. With {"nonesuch", "dib"} the unknown encoder
    // cancels the first image in the same way.
    const std::vector<Case> cases = {
        {L"MSVC", {L"mjpeg"}, EXPORT_CURRENT_SERIES, true, 1, 6, AV_CODEC_ID_MJPEG},
        {L"MSVC", {L"", L"mjpeg"}, EXPORT_CURRENT_SERIES, false, 2, 4, AV_CODEC_ID_MJPEG},
        {L"MSVC", {L"", L"", L""}, EXPORT_CURRENT_SERIES, false, 3, 0, AV_CODEC_ID_NONE},
        {L"MSVC", {L""}, EXPORT_CURRENT_IMAGE, false, 1, 0, AV_CODEC_ID_NONE},
        {L"MSVC", {L"MSVC"}, EXPORT_CURRENT_IMAGE, true, 1, 2, AV_CODEC_ID_MSVIDEO1},
        // Uncompressed frames may be chosen too; an encoder the build lacks counts as no choice.
        {L"MSVC", {L"dib"}, EXPORT_CURRENT_IMAGE, true, 1, 2, AV_CODEC_ID_RAWVIDEO},
        {L"MSVC", {L"nonesuch", L"dib"}, EXPORT_CURRENT_SERIES, false, 2, 4, AV_CODEC_ID_RAWVIDEO},
        // "No compression" never asks.
        {L"dib", {L""}, EXPORT_CURRENT_SERIES, true, 0, 6, AV_CODEC_ID_RAWVIDEO},
    };
    int run = 0;
    for (const Case& c : cases) {
        // The detached run takes its plan, detaches it, and checks the ask count before WritePlan;
        // the equal count after the write shows that writing asks nothing.
        for (bool detached : {false, true}) {
            SCOPED_TRACE(std::to_string(run) + (detached ? " detached" : " direct"));
            const std::string path = folder.File("video" + std::to_string(run++) + ".avi");
            CScriptedChooser chooser(c.answers);
            CExportAviManager manager(Utf8ToWide(path), true, 10, c.proposal);
            if (detached) {
                ASSERT_TRUE(manager.Plan(c.source, container.get()));
                manager.DetachPlan();
                EXPECT_EQ(chooser.proposals.size(), c.asks);
                EXPECT_EQ(manager.WritePlan(), c.result);
            } else {
                EXPECT_EQ(manager.Export(c.source, container.get()), c.result);
            }
            EXPECT_EQ(chooser.proposals.size(), c.asks);
            EXPECT_EQ(manager.GetWrittenFrames(), static_cast<int>(c.frames));
            // With no frame written, no file may be left at the path.
            if (c.frames == 0) {
                EXPECT_FALSE(std::filesystem::exists(path));
                continue;
            }
            const VideoFacts facts = ReadVideo(path);
            ASSERT_TRUE(facts.opened);
            EXPECT_EQ(facts.codec, c.written);
            // One packet per written frame.
            EXPECT_EQ(facts.packetSizes.size(), c.frames);
        }
    }
}

// The proposal is the only thing passed in, the offered list must equal the build's encoder list,
// and the chosen cinepak must be the encoder actually written.
TEST(CodecChooser, IsOfferedTheBuildsEncodersWithTheProposal) {
    CTestFolder folder;
    auto container = WriteAndScan(folder, {{"IM1", ExportSpec("P", "1", "20120101", 1, "S", 1, 16, 12)}});
    ASSERT_TRUE(container);
    CScriptedChooser chooser({L"cinepak"});
    CExportAviManager manager(folder.WFile("v.avi"), true, 5, L"MSVC");
    EXPECT_TRUE(manager.Export(EXPORT_CURRENT_SERIES, container.get()));
    EXPECT_EQ(chooser.proposals, std::vector<std::wstring>{L"MSVC"});
    EXPECT_EQ(chooser.offered, CAvi::GetAvailableCodecs());
    EXPECT_EQ(ReadVideo(folder.File("v.avi")).codec, AV_CODEC_ID_CINEPAK);
}
