// Archive descriptions, their settings, query filters and the multipart reader, without a network.
#include <gtest/gtest.h>

#include "app/MemorySettingsStore.h"
#include "archive/ArchiveClientBase.h"
#include "archive/ArchiveQuery.h"
#include "archive/ArchiveServer.h"
#include "archive/ArchiveServerList.h"
#include "archive/MultipartReader.h"

TEST(ArchiveDescriptionTest, ParsesArchiveAddresses) {
    const struct {
        const wchar_t* text;
        bool ok;
        CArchiveServer::Protocol protocol;
        const wchar_t* aet;
        const wchar_t* host;
        int port;
        const wchar_t* url;
    } cases[] = {
        {L"dicom://PACS@127.0.0.1:4242", true, CArchiveServer::PROTOCOL_DIMSE, L"PACS", L"127.0.0.1", 4242,
         L""},
        {L"dicom://MY AE@archive.example:104", true, CArchiveServer::PROTOCOL_DIMSE, L"MY AE",
         L"archive.example", 104, L""},
        {L"http://127.0.0.1:8042/dicom-web/", true, CArchiveServer::PROTOCOL_DICOMWEB, L"", L"", 0,
         L"http://127.0.0.1:8042/dicom-web"},
        {L"https://archive.example/wado", true, CArchiveServer::PROTOCOL_DICOMWEB, L"", L"", 0,
         L"https://archive.example/wado"},
        {L"dicom://PACS@127.0.0.1", false, CArchiveServer::PROTOCOL_DIMSE, L"", L"", 0, L""},
        {L"dicom://127.0.0.1:104", false, CArchiveServer::PROTOCOL_DIMSE, L"", L"", 0, L""},
        {L"dicom://@127.0.0.1:104", false, CArchiveServer::PROTOCOL_DIMSE, L"", L"", 0, L""},
        {L"dicom://WAY_TOO_LONG_AE_TITLE@127.0.0.1:104", false, CArchiveServer::PROTOCOL_DIMSE, L"", L"", 0,
         L""},
        {L"dicom://PA\\CS@127.0.0.1:104", false, CArchiveServer::PROTOCOL_DIMSE, L"", L"", 0, L""},
        {L"dicom://PACS@127.0.0.1:0", false, CArchiveServer::PROTOCOL_DIMSE, L"", L"", 0, L""},
        {L"dicom://PACS@127.0.0.1:70000", false, CArchiveServer::PROTOCOL_DIMSE, L"", L"", 0, L""},
        {L"dicom://PACS@host;rm -rf:104", false, CArchiveServer::PROTOCOL_DIMSE, L"", L"", 0, L""},
        {L"http://user:secret@127.0.0.1/dicom-web", false, CArchiveServer::PROTOCOL_DIMSE, L"", L"", 0, L""},
        {L"http://127.0.0.1/dicom-web?x=1", false, CArchiveServer::PROTOCOL_DIMSE, L"", L"", 0, L""},
        {L"http://", false, CArchiveServer::PROTOCOL_DIMSE, L"", L"", 0, L""},
        {L"ftp://127.0.0.1/", false, CArchiveServer::PROTOCOL_DIMSE, L"", L"", 0, L""},
        {L"", false, CArchiveServer::PROTOCOL_DIMSE, L"", L"", 0, L""},
    };
    for (const auto& c : cases) {
        CArchiveServer server;
        std::wstring error;
        EXPECT_EQ(ParseArchiveAddress(c.text, server, error), c.ok) << std::wstring(c.text).size();
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(server.protocol, c.protocol);
        EXPECT_EQ(server.Validate(), L"");
        if (c.protocol == CArchiveServer::PROTOCOL_DIMSE) {
            EXPECT_EQ(server.calledAet, c.aet);
            EXPECT_EQ(server.host, c.host);
            EXPECT_EQ(server.port, c.port);
        } else {
            EXPECT_EQ(server.baseUrl, c.url);
        }
    }
}

TEST(ArchiveDescriptionTest, ValidatesCredentialsAndMoveSettings) {
    CArchiveServer web;
    web.protocol = CArchiveServer::PROTOCOL_DICOMWEB;
    web.baseUrl = L"https://archive.example/dicom-web";
    web.user = L"anna";
    web.password = L"pw";
    EXPECT_EQ(web.Validate(), L"");
    web.token = L"token";
    EXPECT_NE(web.Validate(), L"");
    web.token.clear();
    web.password = L"line\nbreak";
    EXPECT_NE(web.Validate(), L"");
    EXPECT_EQ(web.Describe(), L"https://archive.example/dicom-web");

    CArchiveServer dimse;
    dimse.calledAet = L"PACS";
    dimse.host = L"127.0.0.1";
    dimse.retrieveMethod = CArchiveServer::RETRIEVE_MOVE;
    EXPECT_NE(dimse.Validate(), L"") << "C-MOVE needs a port";
    dimse.movePort = 11113;
    EXPECT_EQ(dimse.Validate(), L"");
    dimse.ourAet = L"";
    EXPECT_NE(dimse.Validate(), L"");
}

TEST(ArchiveDescriptionTest, UidsAndFilters) {
    EXPECT_TRUE(IsValidUid("1.2.840.10008.1.1"));
    for (const char* bad : {"", ".1.2", "1.2.", "1..2", "1.2a", "1.2/../3", "1 2"})
        EXPECT_FALSE(IsValidUid(bad)) << bad;
    EXPECT_FALSE(IsValidUid(std::string(65, '1')));

    for (const wchar_t* good : {L"", L"20240102", L"20240101-20240331", L"-20240101", L"20240101-"})
        EXPECT_TRUE(IsValidDateFilter(good));
    for (const wchar_t* bad : {L"-", L"2024", L"20241301", L"20240132", L"20240301-20240101", L"2024-01-02"})
        EXPECT_FALSE(IsValidDateFilter(bad));
    CStudyQuery query;
    query.patientName = L"Doe*";
    EXPECT_EQ(ValidateQuery(query), L"");
    query.patientName = L"Doe\\Smith";
    EXPECT_NE(ValidateQuery(query), L"");
    query.patientName = L"Doe\r\n";
    EXPECT_NE(ValidateQuery(query), L"");
}

TEST(ArchiveDescriptionTest, ServerListRoundTripsWithoutSecrets) {
    CMemorySettingsStore store;
    CArchiveServerList list;
    CArchiveServer dimse;
    dimse.name = L"Ward archive";
    dimse.calledAet = L"PACS";
    dimse.host = L"127.0.0.1";
    dimse.port = 11112;
    dimse.ourAet = L"VIEWER";
    dimse.movePort = 11113;
    dimse.retrieveMethod = CArchiveServer::RETRIEVE_MOVE;
    CArchiveServer web;
    web.name = L"Web";
    web.protocol = CArchiveServer::PROTOCOL_DICOMWEB;
    web.baseUrl = L"https://archive.example/dicom-web";
    web.user = L"anna";
    web.password = L"secret-password";
    web.token = L"";
    web.timeoutSeconds = 12;
    list.Servers() = {dimse, web};
    ASSERT_TRUE(list.Save(store));

    for (int i = 0; i < 2; ++i)
        for (const wchar_t* field : {L"password", L"token"})
            EXPECT_FALSE(store.HasKey(L"pacs_" + std::to_wstring(i) + L"_" + field));

    CArchiveServerList loaded;
    loaded.Load(store);
    ASSERT_EQ(loaded.Servers().size(), 2u);
    const CArchiveServer& a = loaded.Servers()[0];
    EXPECT_EQ(a.name, L"Ward archive");
    EXPECT_EQ(a.Describe(), L"dicom://PACS@127.0.0.1:11112");
    EXPECT_EQ(a.ourAet, L"VIEWER");
    EXPECT_EQ(a.movePort, 11113);
    EXPECT_EQ(a.retrieveMethod, CArchiveServer::RETRIEVE_MOVE);
    const CArchiveServer& b = loaded.Servers()[1];
    EXPECT_EQ(b.protocol, CArchiveServer::PROTOCOL_DICOMWEB);
    EXPECT_EQ(b.baseUrl, web.baseUrl);
    EXPECT_EQ(b.user, L"anna");
    EXPECT_EQ(b.password, L"");
    EXPECT_EQ(b.timeoutSeconds, 12);

    // Removing a server removes its keys.
    list.Servers().pop_back();
    ASSERT_TRUE(list.Save(store));
    EXPECT_FALSE(store.HasKey(L"pacs_1_url"));
    loaded.Load(store);
    EXPECT_EQ(loaded.Servers().size(), 1u);
}

namespace {

// Records what a multipart reader hands on.
class CRecordingSink : public IMultipartSink {
public:
    bool BeginPart(const std::string& contentType) override {
        types.push_back(contentType);
        current.clear();
        return true;
    }
    bool PartData(const char* data, size_t length) override {
        current.append(data, length);
        return current.size() <= limit;
    }
    bool EndPart() override {
        parts.push_back(current);
        return true;
    }
    void AbortPart() override { ++aborted; }

    std::vector<std::string> types;
    std::vector<std::string> parts;
    std::string current;
    int aborted = 0;
    size_t limit = 1 << 20;
};

} // namespace

TEST(ArchiveDescriptionTest, MultipartReaderFindsPartsHoweverTheBytesArrive) {
    const std::string body = "preamble text\r\n--b1\r\nContent-Type: application/dicom\r\n\r\nfirst\r\n--b"
                             "\r\n--b1  \r\ncontent-type: Application/DICOM\r\nX: y\r\n\r\n\r\n--b1\r\n\r\n"
                             "third\r\n\r\n--b1--\r\nepilogue";
    for (size_t piece : {body.size(), size_t(1), size_t(3), size_t(7)}) {
        CRecordingSink sink;
        CMultipartReader reader("b1", sink);
        for (size_t i = 0; i < body.size(); i += piece)
            ASSERT_TRUE(reader.Feed(body.data() + i, std::min(piece, body.size() - i))) << reader.GetError();
        EXPECT_TRUE(reader.Finish());
        ASSERT_EQ(sink.parts.size(), 3u) << piece;
        EXPECT_EQ(sink.parts[0], "first\r\n--b");
        EXPECT_EQ(sink.parts[1], "");
        EXPECT_EQ(sink.parts[2], "third\r\n");
        EXPECT_EQ(sink.types[0], "application/dicom");
        EXPECT_EQ(sink.types[1], "application/dicom");
        EXPECT_EQ(sink.types[2], "");
        EXPECT_EQ(sink.aborted, 0);
    }
}

TEST(ArchiveDescriptionTest, MultipartReaderRefusesBrokenBodies) {
    const struct {
        const char* name;
        std::string body;
        int whole;
    } cases[] = {
        {"no boundary at all", std::string(200000, 'x'), 0},
        {"ends inside a part", "--b1\r\n\r\nabc\r\n--b1\r\n\r\nhalf", 1},
        {"endless headers", "--b1\r\n" + std::string(20000, 'h'), 0},
        {"text after a delimiter", "--b1 garbage\r\n\r\nabc\r\n--b1--", 0},
        {"part refused by the sink", "--b1\r\n\r\n" + std::string(2000, 'p') + "\r\n--b1--", 0},
    };
    for (const auto& c : cases) {
        CRecordingSink sink;
        sink.limit = 1000;
        CMultipartReader reader("b1", sink);
        const bool fed = reader.Feed(c.body.data(), c.body.size());
        EXPECT_FALSE(fed && reader.Finish()) << c.name;
        EXPECT_FALSE(reader.GetError().empty()) << c.name;
        EXPECT_EQ(static_cast<int>(sink.parts.size()), c.whole) << c.name;
        EXPECT_LE(sink.aborted, 1) << c.name;
    }
}

TEST(ArchiveDescriptionTest, ParsesMultipartBoundaries) {
    std::string type;
    EXPECT_EQ(ParseMultipartBoundary("multipart/related; type=\"application/dicom\"; boundary=abc", &type),
              "abc");
    EXPECT_EQ(type, "application/dicom");
    EXPECT_EQ(ParseMultipartBoundary("Multipart/Related;boundary=\"a b;c\";type=application/dicom"), "a b;c");
    EXPECT_EQ(ParseMultipartBoundary("multipart/related; type=application/dicom"), "");
    EXPECT_EQ(ParseMultipartBoundary("multipart/mixed; boundary=abc"), "");
    EXPECT_EQ(ParseMultipartBoundary("application/dicom"), "");
    EXPECT_EQ(ParseMultipartBoundary("multipart/related; boundary=" + std::string(71, 'x')), "");
    EXPECT_EQ(ParseMultipartBoundary("multipart/related; boundary=\"unclosed"), "");
}

// DCMTK's and curl's condition texts come over several lines; a message is one.
TEST(ArchiveDescriptionTest, ConditionTextsBecomeOneLine) {
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"DIMSE Failed to receive message\nDIMSE Read PDV failed\nTCP I/O Error: Connection reset by peer",
         "DIMSE Failed to receive message; DIMSE Read PDV failed; TCP I/O Error: Connection reset by peer"},
        {"one\r\n\r\ntwo\n", "one; two"},
        {"\nleading", "leading"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinLines(c.text), c.line) << c.text;
}
