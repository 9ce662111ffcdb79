#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// A scripted HTTP server on 127.0.0.1 for what a real archive will not do (answers cut short,
// broken bodies, stalls). It serves connections one after another: for each it reads the request
// head and hands the socket to the script, then closes it.
class CFakeHttpServer {
public:
    // Writes the answer on `socket`; `request` is the request head as received.
    using Script = std::function<void(int socket, const std::string& request)>;

    explicit CFakeHttpServer(Script script);
    ~CFakeHttpServer();
    CFakeHttpServer(const CFakeHttpServer&) = delete;
    CFakeHttpServer& operator=(const CFakeHttpServer&) = delete;

    int GetPort() const { return port; }
    std::string GetUrl() const { return "http://127.0.0.1:" + std::to_string(port); }
    // The head of the last request served.
    std::string GetLastRequest() const;

    // Sends all bytes; false when the peer went away.
    static bool SendAll(int socket, const std::string& bytes);

private:
    void Serve();

    Script script;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread worker;
    mutable std::mutex requestMutex;
    std::string lastRequest;
};
