#pragma once

#include <cstddef>
#include <string>

// Receives the parts a CMultipartReader finds, as they stream in.
class IMultipartSink {
public:
    virtual ~IMultipartSink() = default;
    // A part starts; `contentType` is its Content-Type header (lower case, may be empty).
    virtual bool BeginPart(const std::string& contentType) = 0;
    virtual bool PartData(const char* data, size_t length) = 0;
    // The part ended with its delimiter: it is whole.
    virtual bool EndPart() = 0;
    // The body stopped inside the part: drop what it holds.
    virtual void AbortPart() = 0;
};

// A streaming reader of a multipart body (RFC 2046): finds the delimiters of one boundary, hands
// each part's bytes to the sink as they come without keeping them, and keeps only a small window
// of its own. Part headers are bounded; no declared length is trusted.
class CMultipartReader {
public:
    static constexpr size_t kMaxHeaderBytes = 16 * 1024;
    static constexpr size_t kMaxPreambleBytes = 64 * 1024;

    CMultipartReader(const std::string& boundary, IMultipartSink& sink);

    // Feeds the next bytes of the body. False once the body is malformed or the sink refused a
    // part; the reason is in GetError().
    bool Feed(const char* data, size_t length);
    // The body ended: true when the closing delimiter was seen. A part left open is aborted.
    bool Finish();

    const std::string& GetError() const { return error; }
    int GetCompletedParts() const { return completedParts; }
    // Whether the closing delimiter was seen: what follows is the epilogue, of no interest.
    bool IsDone() const { return state == STATE_DONE; }

private:
    enum State { STATE_PREAMBLE, STATE_AFTER_DELIMITER, STATE_HEADERS, STATE_BODY, STATE_DONE, STATE_FAILED };

    bool Process();
    bool Fail(const std::string& reason);

    std::string delimiter; // CRLF "--" boundary
    IMultipartSink& sink;
    std::string pending;
    State state = STATE_PREAMBLE;
    bool inPart = false;
    int completedParts = 0;
    std::string error;
};

// The boundary parameter of a multipart Content-Type ("multipart/related; boundary=..."), or empty
// when the type is not multipart/related or the boundary is missing or not 1 to 70 characters.
// `type`, when given, receives the "type" parameter (lower case, without quotes).
std::string ParseMultipartBoundary(const std::string& contentType, std::string* type = nullptr);
