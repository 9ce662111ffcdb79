#pragma once

#include <string>

// One image archive the user can query and retrieve from: a DIMSE peer (called AE title, host,
// port) or a DICOMweb service (base address, optional user and password or bearer token).
struct CArchiveServer {
    enum Protocol { PROTOCOL_DIMSE, PROTOCOL_DICOMWEB };
    // How a DIMSE peer sends the images: C-GET on the query association, or C-MOVE to our own
    // storage service on `movePort`.
    enum RetrieveMethod { RETRIEVE_GET, RETRIEVE_MOVE };

    std::wstring name;
    Protocol protocol = PROTOCOL_DIMSE;
    std::wstring calledAet;
    std::wstring host;
    int port = 104;
    std::wstring baseUrl;
    std::wstring user;
    // Secrets: never logged, never shown back in clear, never written to the settings file.
    std::wstring password;
    std::wstring token;
    std::wstring ourAet = L"VELMORA";
    int movePort = 0;
    RetrieveMethod retrieveMethod = RETRIEVE_GET;
    // Seconds any one step (connection, answer, pause in a transfer) may take.
    int timeoutSeconds = 30;

    // An empty text when the description is usable, else what is wrong with it.
    std::wstring Validate() const;
    // "dicom://CALLED@host:port" or the base address, without user, password or token.
    std::wstring Describe() const;
};

// Reads "dicom://CALLED_AET@host:port" or an "http://" or "https://" base address into `server`
// (protocol and peer fields only). False with the reason in `error` for anything else.
bool ParseArchiveAddress(const std::wstring& text, CArchiveServer& server, std::wstring& error);

// An AE title: 1 to 16 characters, printable ASCII without backslash, not only spaces.
bool IsValidAeTitle(const std::wstring& aet);
// A DICOM UID: 1 to 64 characters, digits and dots, no empty component.
bool IsValidUid(const std::string& uid);
