/*
 * Runs a loopback HTTP server on a worker thread for tests that need answers a real server will
 * not give. The constructor opens a listening socket and starts the thread that runs Serve. Serve
 * accepts one connection at a time, reads the request head into lastRequest under requestMutex,
 * hands the socket to the script and then closes it. The static helpers write answers from inside
 * a script; Trickle and SendEndlessly stop at a deadline so a script cannot hold the worker, and
 * so the destructor, forever.
 */
#include "FakeHttpServer.h"

#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

CFakeHttpServer::CFakeHttpServer(Script serve) : script(std::move(serve)) {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port = ntohs(address.sin_port);
    // The worker starts only after the port is known, so Serve always finds a listening socket.
    worker = std::thread([this] { Serve(); });
}

CFakeHttpServer::~CFakeHttpServer() {
    // Serve sees the flag within one 50 ms poll, but join also waits for a script that is running,
    // which the helpers' time limits bound.
    stopping = true;
    if (worker.joinable())
        worker.join();
    if (listener >= 0)
        close(listener);
}

std::string CFakeHttpServer::GetLastRequest() const {
    std::lock_guard<std::mutex> lock(requestMutex);
    return lastRequest;
}

// MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE in the test process.
// Partial sends are resumed from the offset already sent.
bool CFakeHttpServer::SendAll(int socket, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool CFakeHttpServer::Trickle(int socket, const std::string& bytes, std::chrono::milliseconds gap,
                              std::chrono::seconds limit) {
    // The deadline is checked before each byte. Running out of time or sending every byte returns
    // false; only a failed send returns true.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (char byte : bytes) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (send(socket, &byte, 1, MSG_NOSIGNAL) != 1)
            return true;
        std::this_thread::sleep_for(gap);
    }
    return false;
}

bool CFakeHttpServer::SendEndlessly(int socket, const std::string& chunk, std::chrono::seconds limit) {
    // Returns true as soon as one SendAll fails, and false once the deadline passes first.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
        if (!SendAll(socket, chunk))
            return true;
    return false;
}

void CFakeHttpServer::Serve() {
    while (!stopping) {
        pollfd waiting{listener, POLLIN, 0};
        // The 50 ms timeout lets the loop check stopping about twenty times a second while no
        // client connects.
        if (poll(&waiting, 1, 50) <= 0)
            continue;
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Counted before the head is read, so a client that connects and sends nothing still
        // counts.
        ++connections;
        std::string request;
        char buffer[4096];
        // Reading ends at the blank line that closes the head, at 64 KiB, after 2 s of silence, or
        // when the peer closes. Whatever arrived goes to the script, including any body bytes that
        // came with the head.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd readable{client, POLLIN, 0};
            if (poll(&readable, 1, 2000) <= 0)
                break;
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
        }
        {
            // Stored before the script runs, so a test can read the head while the script is still
            // answering.
            std::lock_guard<std::mutex> lock(requestMutex);
            lastRequest = request;
        }
        script(client, request);
        // The server closes the socket itself once the script returns, so the client sees the end
        // of the answer.
        close(client);
    }
}
