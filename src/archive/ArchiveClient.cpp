/*
 * Picks the client class from the server description: the DICOMweb client for that protocol, the
 * DIMSE client for every other value.
 */
#include "archive/ArchiveClient.h"

#include "archive/DicomWebClient.h"
#include "archive/DimseClient.h"

std::unique_ptr<IArchiveClient> CreateArchiveClient(const CArchiveServer& server) {
    if (server.protocol == CArchiveServer::PROTOCOL_DICOMWEB)
        return std::make_unique<CDicomWebClient>(server);
    return std::make_unique<CDimseClient>(server);
}
