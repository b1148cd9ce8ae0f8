// A radio station on the loopback interface for tests: answers each connection with ICY
// headers and an MP3 body with metadata blocks every metaint bytes, then closes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zn::test::audio {

class IcyServer {
public:
    // metas: the metadata texts sent in turn, one per block (the last one repeats).
    IcyServer(std::string mp3, std::vector<std::string> metas, std::string headers,
              int metaint = 4000)
        : m_mp3(std::move(mp3)),
          m_metas(std::move(metas)),
          m_headers(std::move(headers)),
          m_metaint(metaint)
    {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        listen(m_listen, 4);
        m_thread = std::thread([this] { Serve(); });
    }
    ~IcyServer()
    {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/live"; }
    std::string LastRequest() const
    {
        std::lock_guard lock(m_mutex);
        return m_request;
    }

    // The body as a station sends it: audio, then a length byte and padded text, and so on.
    std::string Body() const
    {
        if (m_metaint <= 0) return m_mp3;
        std::string body;
        size_t block = 0;
        for (size_t at = 0; at < m_mp3.size(); at += size_t(m_metaint)) {
            body += m_mp3.substr(at, size_t(m_metaint));
            std::string meta =
                m_metas.empty() ? "" : m_metas[std::min(block++, m_metas.size() - 1)];
            meta.resize((meta.size() + 15) / 16 * 16, '\0');
            body.push_back(char(meta.size() / 16));
            body += meta;
        }
        return body;
    }

    // Holds every later connection after its first metadata block until Release.
    void Hold() { m_hold = true; }
    void Release() { m_released = true; }

private:
    size_t FirstBlockEnd() const
    {
        const std::string meta = m_metas.empty() ? "" : m_metas[0];
        return size_t(m_metaint) + 1 + (meta.size() + 15) / 16 * 16;
    }
    bool Send(int client, const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size() && !m_stop) {
            const ssize_t n = send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }
    void Serve()
    {
        while (!m_stop) {
            const int client = accept(m_listen, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buf[1024];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(client, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, size_t(n));
            }
            {
                std::lock_guard lock(m_mutex);
                m_request = request;
            }
            const std::string head = m_headers.empty() ? "" : m_headers + "\r\n";
            const std::string body = Body();
            // With a hold, the station stops after its first metadata block until released.
            const size_t first = m_hold ? std::min(body.size(), FirstBlockEnd()) : body.size();
            bool ok = Send(client, head + body.substr(0, first));
            while (ok && m_hold && !m_released && !m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (ok) Send(client, body.substr(first));
            close(client);
        }
    }

    std::string m_mp3;
    std::vector<std::string> m_metas;
    std::string m_headers;
    int m_metaint;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_hold{false};
    std::atomic<bool> m_released{false};
    mutable std::mutex m_mutex;
    std::string m_request;
    std::thread m_thread;
};

// Headers of a station with a name, genre and bit rate, metadata every metaint bytes.
inline std::string IcyHeaders(int metaint)
{
    return "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\nicy-name:Loopback FM\r\nicy-genre:Test "
           "Tones\r\n"
           "icy-br:128\r\nicy-metaint:" +
           std::to_string(metaint) + "\r\n";
}

}  // namespace zn::test::audio
