// A small real score service for the tests: an HTTP server on 127.0.0.1 that deciphers each
// posted query with the game's key, answers the table request with the score table it holds
// (plain XML, highest score first) and stores the records that are sent to it. It can also be
// told to fail in the ways a real service fails: an error status, garbage, a reply larger than
// the game reads, or no reply at all until it stops.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "scores/score.h"
#include "tests/platform/wininet/http_test_server.h"

namespace zn::test {

class ScoreService {
public:
    enum class Mode { kAnswer, kServerError, kGarbage, kOversized, kSilent };

    // One request as the service read it: the path and the query's fields, decoded.
    struct Query {
        std::string path;
        std::string text;  // the deciphered query as sent
        std::map<std::string, std::string> fields;
    };

    explicit ScoreService(std::string key, std::string tablePath = "/scores/table",
                          std::string sendPath = "/scores/send")
        : m_key(std::move(key)),
          m_tablePath(std::move(tablePath)),
          m_sendPath(std::move(sendPath)),
          m_server([this](const HttpRequest& r) { return Handle(r); })
    {
    }

    std::string host() const { return m_server.host(); }
    int port() const { return m_server.port(); }

    void SetMode(Mode mode)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_mode = mode;
    }
    void AddRecord(const std::string& name, int score)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_records.emplace_back(score, name);
    }
    std::vector<Query> queries() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_queries;
    }
    // The table as the service sends it: one "Rec" per record, highest first, at most 100.
    std::string TableXml() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return TableXmlLocked();
    }

    // "%XX" sequences back to bytes; a broken one stays as written.
    static std::string DecodeValue(const std::string& text)
    {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size() && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
                out += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    }
    static std::map<std::string, std::string> ParseFields(const std::string& query)
    {
        std::map<std::string, std::string> fields;
        size_t start = 0;
        while (start <= query.size()) {
            size_t end = query.find('&', start);
            if (end == std::string::npos) end = query.size();
            const std::string pair = query.substr(start, end - start);
            const size_t eq = pair.find('=');
            if (!pair.empty())
                fields[DecodeValue(pair.substr(0, eq))] =
                    eq == std::string::npos ? std::string() : DecodeValue(pair.substr(eq + 1));
            start = end + 1;
        }
        return fields;
    }

private:
    static bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
    static int HexValue(char c)
    {
        return std::isdigit(static_cast<unsigned char>(c))
                   ? c - '0'
                   : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    }
    static std::string EscapeXml(const std::string& text)
    {
        std::string out;
        for (char c : text) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
            }
        }
        return out;
    }
    std::string TableXmlLocked() const
    {
        std::vector<std::pair<int, std::string>> sorted = m_records;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        if (sorted.size() > 100) sorted.resize(100);
        std::string xml = "<ScoreTable>";
        for (const auto& [score, name] : sorted)
            xml +=
                "<Rec score=\"" + std::to_string(score) + "\" name=\"" + EscapeXml(name) + "\"/>";
        return xml + "</ScoreTable>";
    }

    HttpReply Handle(const HttpRequest& request)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        switch (m_mode) {
        case Mode::kServerError:
            return Reply(503, "<html>down for maintenance</html>");
        case Mode::kGarbage:
            return Reply(200, std::string("\x01\xFFnot a <table", 14) + std::string(64, '\x7F'));
        case Mode::kOversized: {
            // A real table, but longer than the game's 128 KB reply buffer.
            std::string xml = "<ScoreTable>";
            for (int i = 0; xml.size() < 200000; ++i)
                xml += "<Rec score=\"" + std::to_string(900000 - i) + "\" name=\"Flood" +
                       std::to_string(i) + "\"/>";
            return Reply(200, xml + "</ScoreTable>");
        }
        case Mode::kSilent: {
            HttpReply reply = Reply(200, TableXmlLocked());
            reply.holdMs = 600000;  // until the service stops
            return reply;
        }
        case Mode::kAnswer:
            break;
        }
        Query query;
        query.path = request.path;
        std::string body = request.body;
        if (request.method != "POST" || body.empty() || body.size() % 8 != 0)
            return Reply(400, "bad request");
        ScoreDecrypt(m_key.c_str(), body.data(), int(body.size()));
        query.text = body.substr(0, body.find('\0'));
        query.fields = ParseFields(query.text);
        m_queries.push_back(query);
        if (request.path == m_tablePath) {
            if (!query.fields.count("e")) return Reply(400, "bad query");
            return Reply(200, TableXmlLocked(), "Content-Type: text/xml\r\n");
        }
        if (request.path == m_sendPath) {
            if (!query.fields.count("name") || !query.fields.count("score"))
                return Reply(400, "bad record");
            m_records.emplace_back(std::atoi(query.fields["score"].c_str()), query.fields["name"]);
            return Reply(200, "OK");
        }
        return Reply(404, "not here");
    }

    std::string m_key, m_tablePath, m_sendPath;
    mutable std::mutex m_lock;
    Mode m_mode = Mode::kAnswer;
    std::vector<std::pair<int, std::string>> m_records;
    std::vector<Query> m_queries;
    HttpTestServer m_server;  // last: it stops (and joins) before the rest goes
};

}  // namespace zn::test
