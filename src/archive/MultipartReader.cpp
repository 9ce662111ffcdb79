/*
 * Splits a streamed multipart/related body into parts with a state machine. Feed appends bytes to
 * a pending window, and Process walks through the preamble, the delimiter line, the part headers
 * and the body, handing each part's Content-Type and bytes to the sink as soon as they are known.
 * Body bytes leave the window once they can no longer be the start of a delimiter, so the window
 * stays small. Fail records the first reason, aborts an open part and freezes the reader. Finish
 * must be called at the end of input to tell a complete body from a cut one.
 */
#include "archive/MultipartReader.h"

#include <algorithm>
#include <cctype>

namespace {

// The cast to unsigned char keeps std::tolower defined for bytes above 0x7f.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Strips only spaces and tabs; a string made of nothing else becomes empty.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The Content-Type of a block of part headers, lower case; empty without one.
std::string PartContentType(const std::string& headers) {
    // Walks the block one CRLF-separated line at a time. The first line whose name matches
    // case-insensitively wins, and lines without a colon are skipped.
    size_t start = 0;
    while (start < headers.size()) {
        size_t end = headers.find("\r\n", start);
        if (end == std::string::npos)
            end = headers.size();
        const std::string line = headers.substr(start, end - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos && Lower(Trim(line.substr(0, colon))) == "content-type")
            return Lower(Trim(line.substr(colon + 1)));
        start = end + 2;
    }
    return "";
}

} // namespace

// Example: 'multipart/related; type="application/dicom"; boundary=xyz' returns xyz and sets *type
// to application/dicom. A parameter given twice keeps its later value, and unknown parameters are
// ignored.
std::string ParseMultipartBoundary(const std::string& contentType, std::string* type) {
    const size_t semicolon = contentType.find(';');
    // The media type is compared without its parameters. Without any ';' there can be no boundary,
    // so the result is empty.
    if (Lower(Trim(contentType.substr(0, semicolon))) != "multipart/related" ||
        semicolon == std::string::npos)
        return "";
    std::string boundary;
    size_t position = semicolon + 1;
    while (position < contentType.size()) {
        // name=value or name="value", separated by ';'
        const size_t equals = contentType.find('=', position);
        if (equals == std::string::npos)
            break;
        const std::string name = Lower(Trim(contentType.substr(position, equals - position)));
        size_t valueStart = equals + 1;
        while (valueStart < contentType.size() && contentType[valueStart] == ' ')
            ++valueStart;
        std::string value;
        size_t next;
        // A quoted value is taken exactly as it stands between the quotes, spaces included. Text
        // after the closing quote up to the next ';' is dropped, and an unclosed quote rejects the
        // whole header.
        if (valueStart < contentType.size() && contentType[valueStart] == '"') {
            const size_t close = contentType.find('"', valueStart + 1);
            if (close == std::string::npos)
                return "";
            value = contentType.substr(valueStart + 1, close - valueStart - 1);
            next = contentType.find(';', close);
        } else {
            // An unquoted value runs to the next ';' or to the end, and is trimmed.
            next = contentType.find(';', valueStart);
            value = Trim(contentType.substr(valueStart, next == std::string::npos ? std::string::npos
                                                                                  : next - valueStart));
        }
        if (name == "boundary")
            boundary = value;
        else if (name == "type" && type)
            *type = Lower(value);
        if (next == std::string::npos)
            break;
        position = next + 1;
    }
    // Only 1 to 70 printable ASCII characters (0x20 to 0x7e) are accepted, so no control byte or
    // line break can enter the delimiter.
    if (boundary.empty() || boundary.size() > 70)
        return "";
    for (unsigned char c : boundary)
        if (c < 0x20 || c > 0x7e)
            return "";
    return boundary;
}

// With boundary xyz the delimiter is CR LF - - x y z, seven bytes. Because the search always
// includes the line break, boundary text in the middle of a line never matches.
CMultipartReader::CMultipartReader(const std::string& boundary, IMultipartSink& target)
    : delimiter("\r\n--" + boundary), sink(target) {
    // The first delimiter may stand at the very start of the body, without a line break before it.
    pending = "\r\n";
}

// Only the first reason is kept. The sink gets AbortPart only while a part is open, so a part it
// already ended is never aborted.
bool CMultipartReader::Fail(const std::string& reason) {
    if (inPart) {
        sink.AbortPart();
        inPart = false;
    }
    if (error.empty())
        error = reason;
    state = STATE_FAILED;
    return false;
}

bool CMultipartReader::Feed(const char* data, size_t length) {
    if (state == STATE_FAILED)
        return false;
    if (state == STATE_DONE)
        return true; // the epilogue is ignored
    pending.append(data, length);
    return Process();
}

bool CMultipartReader::Process() {
    for (;;) {
        switch (state) {
        case STATE_PREAMBLE: {
            // The preamble is held until a delimiter shows up. Once it exceeds kMaxPreambleBytes
            // plus the delimiter's length without one, the body is rejected instead of buffered
            // further.
            const size_t found = pending.find(delimiter);
            if (found == std::string::npos) {
                if (pending.size() > kMaxPreambleBytes + delimiter.size())
                    return Fail("no multipart boundary in the first " + std::to_string(kMaxPreambleBytes) +
                                " bytes");
                return true;
            }
            pending.erase(0, found + delimiter.size());
            state = STATE_AFTER_DELIMITER;
            break;
        }
        case STATE_AFTER_DELIMITER: {
            // Two bytes are needed to tell the closing '--' from an ordinary delimiter line; with
            // fewer, wait for the next feed.
            if (pending.size() < 2)
                return true;
            if (pending.compare(0, 2, "--") == 0) {
                state = STATE_DONE;
                pending.clear();
                return true;
            }
            // Transport padding, then the line break that ends the delimiter line.
            const size_t lineEnd = pending.find("\r\n");
            if (lineEnd == std::string::npos) {
                if (pending.size() > 1024)
                    return Fail("a multipart delimiter line does not end");
                return true;
            }
            // Only spaces and tabs may stand between the boundary and its CRLF.
            if (!Trim(pending.substr(0, lineEnd)).empty())
                return Fail("a multipart delimiter is followed by other text");
            pending.erase(0, lineEnd + 2);
            state = STATE_HEADERS;
            break;
        }
        case STATE_HEADERS: {
            size_t headerEnd;
            size_t skip;
            // A part with no headers starts directly with CRLF, so its empty header block ends two
            // bytes in instead of four.
            if (pending.compare(0, 2, "\r\n") == 0 && pending.size() >= 2) {
                headerEnd = 0;
                skip = 2;
            } else {
                headerEnd = pending.find("\r\n\r\n");
                skip = 4;
            }
            if (headerEnd == std::string::npos) {
                if (pending.size() > kMaxHeaderBytes)
                    return Fail("the headers of a part are too long");
                return true;
            }
            // A single large feed can bring a whole header block longer than the limit, so a block
            // that was found is measured as well.
            if (headerEnd > kMaxHeaderBytes)
                return Fail("the headers of a part are too long");
            const std::string contentType = PartContentType(pending.substr(0, headerEnd));
            pending.erase(0, headerEnd + skip);
            // The sink gets the lower-case Content-Type, empty when the part had none, before any
            // of the part's bytes.
            if (!sink.BeginPart(contentType))
                return Fail("a part was refused");
            inPart = true;
            state = STATE_BODY;
            break;
        }
        case STATE_BODY: {
            const size_t found = pending.find(delimiter);
            if (found == std::string::npos) {
                // Keep what could be the start of a delimiter split across two feeds.
                const size_t keep = std::min(pending.size(), delimiter.size() - 1);
                const size_t emit = pending.size() - keep;
                if (emit > 0) {
                    if (!sink.PartData(pending.data(), emit))
                        return Fail("a part could not be stored");
                    pending.erase(0, emit);
                }
                return true;
            }
            // The CRLF before the boundary belongs to the delimiter, so the part's data ends
            // before it.
            if (found > 0 && !sink.PartData(pending.data(), found))
                return Fail("a part could not be stored");
            pending.erase(0, found + delimiter.size());
            // inPart is cleared before EndPart so that, if EndPart fails, Fail does not also call
            // AbortPart.
            inPart = false;
            if (!sink.EndPart())
                return Fail("a part could not be stored");
            ++completedParts;
            state = STATE_AFTER_DELIMITER;
            break;
        }
        case STATE_DONE:
            pending.clear();
            return true;
        case STATE_FAILED:
            return false;
        }
    }
}

bool CMultipartReader::Finish() {
    if (state == STATE_DONE)
        return true;
    if (state == STATE_FAILED)
        return false;
    // The message separates a body with no delimiter at all from one cut off midway; Fail aborts
    // any part still open.
    Fail(completedParts == 0 && state == STATE_PREAMBLE
             ? "the body holds no multipart boundary"
             : "the multipart body ended before its closing boundary");
    return false;
}
