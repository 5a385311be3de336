#pragma once

// A session bus of the test's own on a Unix socket, which answers each connection as the test
// scripts it: nothing at all, the first step of the handshake and then nothing, a chosen reply,
// or everything, passed on to a real bus (dbus-daemon). Linux only.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TFakeSessionBus {
  public:
    enum TKind {
        Silent,          // reads what comes and answers nothing
        AuthThenSilent,  // answers the first line with "OK <guid>", then nothing
        Reply,           // answers the first line with Bytes, then nothing
        Relay,           // passes everything on to the real bus at Bytes (a socket path)
    };
    struct TAnswer {
        TKind Kind = Silent;
        QByteArray Bytes;
    };
    // How to answer connection N (0 for the first).
    using TScript = std::function<TAnswer(int connection)>;

    TFakeSessionBus(const QByteArray& path, TScript script) : Script(std::move(script)) {
        Listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        Listening = Listener >= 0 &&
                    ::bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::listen(Listener, 16) == 0;
        Acceptor = std::thread([this] { Accept(); });
    }
    ~TFakeSessionBus() {
        Stopping = true;
        ::shutdown(Listener, SHUT_RDWR);
        ::close(Listener);
        Acceptor.join();
        const std::lock_guard lock(Mutex);
        for (int fd : Clients) ::shutdown(fd, SHUT_RDWR);
        for (std::thread& thread : Threads) thread.join();
        for (int fd : Clients) ::close(fd);
    }
    TFakeSessionBus(const TFakeSessionBus&) = delete;
    TFakeSessionBus& operator=(const TFakeSessionBus&) = delete;

    bool Listening = false;
    std::atomic<int> Accepted = 0;

  private:
    void Accept() {
        int client;
        while ((client = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0) {
            const TAnswer answer = Script(Accepted++);
            const std::lock_guard lock(Mutex);
            if (Stopping) {
                ::close(client);
                break;
            }
            Clients << client;
            Threads.emplace_back([this, client, answer] { Serve(client, answer); });
        }
    }

    void Serve(int client, const TAnswer& answer) {
        if (answer.Kind == Relay) return Pass(client, answer.Bytes);
        QByteArray line;
        bool answered = answer.Kind == Silent;
        char buffer[512];
        ssize_t got;
        while ((got = ::recv(client, buffer, sizeof buffer, 0)) > 0) {
            line.append(buffer, got);
            if (answered || !line.contains("\r\n")) continue;
            answered = true;
            const QByteArray reply = answer.Kind == AuthThenSilent
                                         ? QByteArray("OK 0123456789abcdef0123456789abcdef\r\n")
                                         : answer.Bytes;
            ::send(client, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
        }
    }

    // Both ways between the client and the real bus, until either side ends.
    void Pass(int client, const QByteArray& busPath) {
        const int bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, busPath.constData(), size_t(busPath.size()));
        if (::connect(bus, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(bus);
            return;
        }
        pollfd fds[2] = {{client, POLLIN, 0}, {bus, POLLIN, 0}};
        char buffer[4096];
        while (::poll(fds, 2, -1) > 0) {
            bool ended = false;
            for (int i = 0; i < 2 && !ended; ++i) {
                if (fds[i].revents == 0) continue;
                const ssize_t got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                ended = got <= 0 || ::send(fds[1 - i].fd, buffer, size_t(got), MSG_NOSIGNAL) != got;
            }
            if (ended) break;
        }
        ::close(bus);
    }

    TScript Script;
    int Listener = -1;
    std::atomic<bool> Stopping = false;
    std::thread Acceptor;
    std::mutex Mutex;
    QList<int> Clients;
    std::vector<std::thread> Threads;
};
