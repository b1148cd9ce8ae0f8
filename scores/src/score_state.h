// State of the score library shared between its own files. Not for callers outside scores/.
#pragma once

#include <string>

namespace zn::scores {

// The key the cipher uses now (ScoreSetKey, else the configured key).
const char* CurrentKey();

// The request settings, copied by each request when it starts so a worker never reads the
// library's globals.
struct RequestSettings {
    std::string agent;
    std::string host;  // a host name or address, maybe with ":port"
    bool secure = false;  // "https://" before the host
    std::string sendPath;
    std::string tablePath;
    std::string key;
    long connectTimeoutMs = 15000;
    long totalTimeoutMs = 30000;
};
RequestSettings CurrentRequestSettings();

// Bounded wait for running requests (at exit); true when none runs any more.
bool WaitForRequests(int milliseconds);
// Frees the library's reference to the request buffers.
void ReleaseRequestBuffers();
void AllocateRequestBuffers();

// Checks on settings texts that reach a request or a path.
bool IsValidHost(const std::string& host);
bool IsValidUrlPath(const std::string& path);
bool IsValidPathComponent(const std::string& name);
std::string StripControlCharacters(const std::string& text);

}  // namespace zn::scores
