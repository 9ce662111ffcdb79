#pragma once

#include <atomic>
#include <chrono>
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
    // How many connections were accepted so far.
    int GetConnectionCount() const { return connections; }

    // Sends all bytes; false when the peer went away.
    static bool SendAll(int socket, const std::string& bytes);
    // Sends `bytes` one byte every `gap`, as a hostile server trickles its answer, until they are all
    // out, the peer goes away or `limit` passes; true when the peer went away.
    static bool Trickle(int socket, const std::string& bytes, std::chrono::milliseconds gap,
                        std::chrono::seconds limit);
    // Sends `chunk` again and again until the peer goes away or `limit` passes; true when the peer
    // went away.
    static bool SendEndlessly(int socket, const std::string& chunk, std::chrono::seconds limit);

private:
    void Serve();

    Script script;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> connections{0};
    std::thread worker;
    mutable std::mutex requestMutex;
    std::string lastRequest;
};
