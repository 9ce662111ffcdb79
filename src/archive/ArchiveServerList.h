#pragma once

#include <string>
#include <vector>

#include "archive/ArchiveServer.h"

class ISettingsStore;

// The archives of the settings: "pacs_count" and, for each, keys "pacs_N_..." (name, protocol,
// called AE title, host, port, base address, user, our AE title, move port, retrieve method,
// time-out). Passwords and tokens are never written to the store: they live only in memory for
// the session, so the settings file holds no secret.
class CArchiveServerList {
public:
    static constexpr int kMaxServers = 100;

    void Load(const ISettingsStore& store);
    // Writes every server and removes the keys of servers beyond the list's end.
    bool Save(ISettingsStore& store) const;

    std::vector<CArchiveServer>& Servers() { return servers; }
    const std::vector<CArchiveServer>& Servers() const { return servers; }

private:
    std::vector<CArchiveServer> servers;
};

// The passwords and tokens typed in this session, held in this process's memory only. A server is
// known again by its name, address and user; a changed address or user forgets its secret.
void RememberSessionSecrets(const std::vector<CArchiveServer>& servers);
// Fills in the secrets remembered for `servers` (which come from the store, without any).
void ApplySessionSecrets(std::vector<CArchiveServer>& servers);
