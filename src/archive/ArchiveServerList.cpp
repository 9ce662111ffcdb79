/*
 * Stores the archive list in a settings store under numbered keys. Passwords and tokens are kept
 * apart, in a process-wide map guarded by a mutex. Load and Save move every field except the
 * secrets. After Load, ApplySessionSecrets puts back what RememberSessionSecrets last recorded for
 * servers whose name, address and user still match.
 */
#include "archive/ArchiveServerList.h"

#include <map>
#include <mutex>
#include <utility>

#include "app/SettingsStore.h"

namespace {

std::wstring Key(size_t index, const wchar_t* field) {
    // Key(3, L"host") gives "pacs_3_host".
    return L"pacs_" + std::to_wstring(index) + L"_" + field;
}

// Must name every field that Save writes, because Save deletes the keys of dropped servers by
// walking this list.
const wchar_t* const kFields[] = {L"name", L"protocol", L"called_aet", L"host",   L"port",   L"url",
                                  L"user", L"our_aet",  L"move_port",  L"method", L"timeout"};

std::wstring SecretKey(const CArchiveServer& server) {
    // A newline separates name, Describe() and user; Describe() holds no password or token, so the
    // key itself carries no secret.
    return server.name + L'\n' + server.Describe() + L'\n' + server.user;
}

struct CSessionSecrets {
    std::mutex mutex;
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> byServer;
};

CSessionSecrets& SessionSecrets() {
    // A function-local static: built once on first use and shared by every caller in the process.
    static CSessionSecrets secrets;
    return secrets;
}

} // namespace

void CArchiveServerList::Load(const ISettingsStore& store) {
    servers.clear();
    const int count = store.ReadInt(L"pacs_count", 0);
    // A stored count above kMaxServers reads only the first 100. Absent keys fall back to
    // CArchiveServer's defaults, and any protocol or method value other than 1 reads as DIMSE or
    // C-GET.
    for (int i = 0; i < count && i < kMaxServers; ++i) {
        const size_t n = static_cast<size_t>(i);
        CArchiveServer server;
        server.name = store.ReadString(Key(n, L"name"), L"");
        server.protocol = store.ReadInt(Key(n, L"protocol"), 0) == 1 ? CArchiveServer::PROTOCOL_DICOMWEB
                                                                     : CArchiveServer::PROTOCOL_DIMSE;
        server.calledAet = store.ReadString(Key(n, L"called_aet"), L"");
        server.host = store.ReadString(Key(n, L"host"), L"");
        server.port = store.ReadInt(Key(n, L"port"), server.port);
        server.baseUrl = store.ReadString(Key(n, L"url"), L"");
        server.user = store.ReadString(Key(n, L"user"), L"");
        server.ourAet = store.ReadString(Key(n, L"our_aet"), server.ourAet);
        server.movePort = store.ReadInt(Key(n, L"move_port"), 0);
        server.retrieveMethod = store.ReadInt(Key(n, L"method"), 0) == 1 ? CArchiveServer::RETRIEVE_MOVE
                                                                         : CArchiveServer::RETRIEVE_GET;
        server.timeoutSeconds = store.ReadInt(Key(n, L"timeout"), server.timeoutSeconds);
        servers.push_back(server);
    }
}

bool CArchiveServerList::Save(ISettingsStore& store) const {
    bool ok = true;
    // Read before anything is written so that the keys of servers removed since the last save can
    // still be found.
    const int previous = store.ReadInt(L"pacs_count", 0);
    for (size_t n = 0; n < servers.size() && n < static_cast<size_t>(kMaxServers); ++n) {
        const CArchiveServer& server = servers[n];
        // With ok &= every field is still written after a failure, and the failure is reported at
        // the end.
        ok &= store.WriteString(Key(n, L"name"), server.name);
        ok &=
            store.WriteInt(Key(n, L"protocol"), server.protocol == CArchiveServer::PROTOCOL_DICOMWEB ? 1 : 0);
        ok &= store.WriteString(Key(n, L"called_aet"), server.calledAet);
        ok &= store.WriteString(Key(n, L"host"), server.host);
        ok &= store.WriteInt(Key(n, L"port"), server.port);
        ok &= store.WriteString(Key(n, L"url"), server.baseUrl);
        ok &= store.WriteString(Key(n, L"user"), server.user);
        ok &= store.WriteString(Key(n, L"our_aet"), server.ourAet);
        ok &= store.WriteInt(Key(n, L"move_port"), server.movePort);
        ok &=
            store.WriteInt(Key(n, L"method"), server.retrieveMethod == CArchiveServer::RETRIEVE_MOVE ? 1 : 0);
        ok &= store.WriteInt(Key(n, L"timeout"), server.timeoutSeconds);
    }
    const int count = static_cast<int>(std::min<size_t>(servers.size(), kMaxServers));
    // With 5 servers saved before and 3 now, the keys of indices 3 and 4 are deleted, field by
    // field through kFields.
    for (int i = count; i < previous && i < kMaxServers; ++i)
        for (const wchar_t* field : kFields)
            store.DeleteKey(Key(static_cast<size_t>(i), field));
    ok &= store.WriteInt(L"pacs_count", count);
    return ok;
}

void RememberSessionSecrets(const std::vector<CArchiveServer>& servers) {
    CSessionSecrets& secrets = SessionSecrets();
    std::lock_guard<std::mutex> lock(secrets.mutex);
    // Cleared first, so the secrets of servers no longer in the list are dropped; servers with
    // neither a password nor a token are not recorded.
    secrets.byServer.clear();
    for (const CArchiveServer& server : servers)
        if (!server.password.empty() || !server.token.empty())
            secrets.byServer[SecretKey(server)] = {server.password, server.token};
}

void ApplySessionSecrets(std::vector<CArchiveServer>& servers) {
    CSessionSecrets& secrets = SessionSecrets();
    std::lock_guard<std::mutex> lock(secrets.mutex);
    for (CArchiveServer& server : servers) {
        // A server with no matching entry keeps whatever password and token it already holds.
        const auto found = secrets.byServer.find(SecretKey(server));
        if (found != secrets.byServer.end()) {
            server.password = found->second.first;
            server.token = found->second.second;
        }
    }
}
