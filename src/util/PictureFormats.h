#pragma once

#include <string>

// The picture formats offered for export, identified 1 to 6 in the order of the export dialog.
struct CPictureFormat {
    int identifier;
    const wchar_t* description;
    const wchar_t* extension; // with its dot, lower case
    const wchar_t* mimeType;
};

int GetFormatCount();
// The row at position 0 .. GetFormatCount() - 1; nullptr outside.
const CPictureFormat* GetFormatAt(int position);

// Whether pictures of the format with this identifier can be written here (the metafile format
// has no writer on this platform).
bool IsFormatWritable(int identifier);

// The extension of the format with this identifier, or empty.
std::wstring GetFormatExtension(int identifier);
// The identifier of the format whose extension equals the text exactly (case-sensitive), or 0.
int GetFormatIdentifier(const std::wstring& extension);
// The MIME type of the format with this extension (exactly), or empty.
std::wstring GetFormatMimeType(const std::wstring& extension);

// Finds the picture writer for a MIME type: returns its position among the writers and stores its
// format (a PictureFileFormat) in `format`; -1 when there is none. "image/x-name" and "image/name"
// are taken as the same type.
int GetEncoderClsid(const std::wstring& mimeType, int& format);
