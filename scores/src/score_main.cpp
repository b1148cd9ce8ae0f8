// Start and end of the score library, and the machine's identifier for the score service.
#include "scores/score.h"
#include "scores/score_text_table.h"
#include "scores/src/score_state.h"

#include "engine/core/trace.h"

#include <cstdio>
#include <string>

namespace {

constexpr char kDefaultAgentFolder[] = "Morrowfen score lib";
constexpr int kExitWaitMs = 2000;

// The agent names a folder of its own under the application-data folder: one path component,
// never a way out of it.
std::string AgentFolderName(const char* agent)
{
    const std::string name = agent != nullptr ? agent : "";
    return zn::scores::IsValidPathComponent(name) ? name : kDefaultAgentFolder;
}

void CreateAgentFolder(const std::string& agent)
{
    char base[MAX_PATH + 1] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, base))) {
        const DWORD n = GetCurrentDirectoryA(sizeof base, base);
        if (n == 0 || n >= sizeof base) return;
    }
    std::string path = base;
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    path += AgentFolderName(agent.c_str());
    CreateDirectoryA(path.c_str(), nullptr);  // an existing folder is fine
}

uint32_t Fnv1a(const char* text)
{
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        h = (h ^ *p) * 16777619u;
    return h;
}

}  // namespace

namespace zn::scores {

std::string AgentFolderForTest(const char* agent) { return AgentFolderName(agent); }

std::string FormatVolumeId(const char* label, DWORD serial)
{
    unsigned sum = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(label);
         p != nullptr && *p != 0; ++p)
        sum += *p;
    char text[32];
    std::snprintf(text, sizeof text, "%us%X", sum, unsigned(serial));
    return text;
}

}  // namespace zn::scores

BOOL ScoreLibMain(int reason, znCharSet* charset, void*)
{
    if (reason == 0) {
        zn::scores::AllocateRequestBuffers();
        g_ScoreTextTable.Load("languages_utf8.xml", charset);
        ScoreReadSettings("info.xml");
        CreateAgentFolder(zn::scores::CurrentRequestSettings().agent);
    } else if (reason == 1) {
        if (!zn::scores::WaitForRequests(kExitWaitMs)) Trace("score request still running at exit");
        zn::scores::ReleaseRequestBuffers();
    }
    return TRUE;
}

std::string ScoreGetHardwareId()
{
    char label[MAX_PATH + 1] = {};
    DWORD serial = 0;
    if (GetVolumeInformationA("C:\\", label, sizeof label, &serial, nullptr, nullptr, nullptr, 0))
        return zn::scores::FormatVolumeId(label, serial);
    // The service only needs something stable per machine: a hash of the folder, not the folder
    // itself (which often holds the login name).
    const DWORD error = GetLastError();
    char folder[4096] = {};
    const DWORD n = GetCurrentDirectoryA(sizeof folder, folder);
    if (n == 0 || n >= sizeof folder) folder[0] = '\0';
    char text[32];
    std::snprintf(text, sizeof text, "%08Xe%d", unsigned(Fnv1a(folder)), int(error));
    return text;
}
