#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A small tolerant XML reader and writer for the program's own documents (the window-level presets,
// the update description). The whole document is kept as one wide string with an index of element
// positions; a cursor walks the index, reads go straight to the text and edits change the text in place,
// so everything not touched is written back exactly as it was read.
//
// Cursor: `parent` is the element whose children are walked, `main` the current element among them,
// `child` the current element inside `main` (0 for none; 0 as `parent` is the document itself).
// Nothing throws; failures are returned and described by GetResult(). Entities other than the five
// predefined ones and numeric character references are never expanded.
class CXmlDocument {
public:
    CXmlDocument() { ResetIndex(); }

    // Replaces the document with xml (null clears it) and parses it; true when it is well formed.
    bool SetDocument(const wchar_t* xml);
    // Reads and parses a UTF-8 file (path as UTF-8-decoded text); check IsWellFormed() afterwards.
    void LoadFile(const wchar_t* path);
    // Writes the document as UTF-8 without byte-order mark.
    bool SaveFile(const wchar_t* path);
    // A root element without sibling elements and no parse error.
    bool IsWellFormed() const;
    // The last load, save or parse message; empty when there is none.
    const std::wstring& GetResult() const { return result; }
    // The document text, as it would be saved.
    const std::wstring& GetDocument() const { return text; }

    // Puts the cursor back at the top, before the root element.
    void ResetPos();
    // Moves `main` to the next sibling named name after it (null or empty matches any element).
    bool FindElement(const wchar_t* name = nullptr);
    // Steps into `main`, before its first child.
    bool EnterElement();
    // Steps out to the parent element, which becomes `main` again.
    bool LeaveElement();
    // Tag name of `main`; empty when there is none.
    std::wstring GetTagName() const;
    // Decoded value of an attribute of `main`; empty when absent.
    std::wstring GetAttribute(const wchar_t* name) const;
    // Decoded character content of `main`; empty when it has child elements.
    std::wstring GetText() const;

    // Inserts <name/> or <name>value</name> after `main` (last child when `main` is 0), making it `main`.
    bool AddElement(const wchar_t* name, const wchar_t* value = nullptr);
    // Replaces or appends an attribute of `main`, always written in double quotes.
    bool SetAttribute(const wchar_t* name, const wchar_t* value);
    // Inserts markup unchanged after `main` (e.g. the XML declaration) and makes it the current node.
    bool AddRawNode(const wchar_t* markup);

private:
    enum : unsigned { ELEM_UNENDED = 1, ELEM_EMPTY = 2 };

    // One element of the index; record 0 stands for the document.
    struct ElemPos {
        size_t start = 0;       // offset of '<'
        size_t length = 0;      // start tag to end of end tag (or the empty-element tag)
        size_t startTagLen = 0; // including '<' and '>'
        size_t endTagLen = 0;   // 0 for the empty form and elements closed without end tag
        int parent = 0;
        int child = 0; // first child
        int next = 0;
        int prev = 0; // the first child's prev is the last child
        unsigned flags = 0;
    };

    void ResetIndex();
    void Parse();
    std::wstring ElementName(int pos) const;
    void LinkLastChild(int parentPos, int pos);
    void LinkAfter(int after, int pos);
    size_t PrepareInsertion();
    void ReplaceText(size_t offset, size_t oldLength, const std::wstring& insert, int grow);
    bool FindAttribute(int pos, const std::wstring& name, size_t& valueStart, size_t& valueEnd,
                       size_t& nameEnd, bool& hasValue, size_t& insertAt) const;

    std::wstring text;
    std::wstring result;
    std::vector<ElemPos> elements;
    bool scanClean = true; // no error recorded while scanning the markup

    int parent = 0;
    int main = 0;
    int child = 0;
    // Set after AddRawNode: the raw node is the current position, not `main`.
    bool nodeCurrent = false;
    size_t nodeOffset = 0;
    size_t nodeLength = 0;
};
