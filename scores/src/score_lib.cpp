// The score library's settings, counters and texts.
#include "scores/score.h"
#include "scores/score_key.h"
#include "scores/score_table.h"
#include "scores/score_text_table.h"
#include "scores/src/score_state.h"
#include "scores/testing.h"

#include "engine/core/trace.h"
#include "engine/core/xml_util.h"

#include <tinyxml.h>

#include <atomic>
#include <chrono>
#include <cstring>

// Both score singletons live here: neither depends on another manager, so their order against
// the game's managers does not matter.
CScoreTable g_ScoreTable;
CScoreTextTable g_ScoreTextTable;

namespace {

// The longest text, in bytes, that Cut lets through from the settings file or ScoreSetVersion.
constexpr size_t kMaxSetting = 511;
constexpr char kDefaultBuild[] = "Tulmex";
constexpr char kDefaultAgent[] = "Morrowfen score lib";
constexpr char kDefaultHomeSite[] = "localhost";
constexpr char kDefaultVersion[] = "version 1.01";

// The initialisers and the constructor together form the complete default state, so assigning a
// fresh Settings is all a reset needs. A setting that is absent or refused in the file keeps what
// it held before.
struct Settings {
    std::string build = kDefaultBuild;
    std::string agent = kDefaultAgent;
    std::string host = kDefaultHomeSite;
    bool secure = false;
    std::string sendPath;
    std::string tablePath;
    int useOnline = 1;
    int useCheats = 1;
    std::string version = kDefaultVersion;
    // Two keys are held on purpose: configuredKey is what ScoreGetConfiguredKey hands out, while
    // key is the one in use for requests and CurrentKey. ScoreSetKey changes only the second.
    char configuredKey[kScoreKeyLength + 1] = {};
    char key[kScoreKeyLength + 1] = {};
    // No attribute in the settings file sets the timeouts; SetRequestTimeouts is what changes
    // them.
    long connectTimeoutMs = 15000;
    long totalTimeoutMs = 30000;

    Settings()
    {
        // Both arrays have room for the terminator, and sizeof copies it along with the 16
        // characters.
        std::memcpy(configuredKey, kScoreDefaultKey, sizeof configuredKey);
        std::memcpy(key, kScoreDefaultKey, sizeof key);
    }
};

Settings g_settings;

std::string Cut(const char* text)
{
    std::string s = text != nullptr ? text : "";
    if (s.size() > kMaxSetting) s.resize(kMaxSetting);
    return s;
}

// The counters sit in memory XORed with a mask that changes on every write, so a memory search
// for the shown score finds nothing to edit.
uint32_t NextMask()
{
    // Being local, the state is seeded on first use, so it is ready when the global counters below
    // draw their masks during static initialisation.
    static uint64_t state = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                            0x9E3779B97F4A7C15ull;
    for (;;) {
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        const uint32_t mask = uint32_t(z ^ (z >> 31));
        // A zero mask would leave the value readable in memory, so the loop draws again.
        if (mask != 0) return mask;
    }
}

// The value exists only as the pair of stored word and mask. For example, 3 under mask 0x10 is
// stored as 0x13, and 0x13 ^ 0x10 gives 3 back.
class MaskedCounter {
public:
    explicit MaskedCounter(int value) { Set(value); }
    int Get() const { return int32_t(m_stored ^ m_mask); }
    void Set(int value)
    {
        // The mask must be replaced before the value is stored: both fields have to come from the
        // same draw, or Get returns a wrong number.
        m_mask = NextMask();
        m_stored = uint32_t(value) ^ m_mask;
    }
    // Wraps like the game's 32-bit counters instead of overflowing.
    void Add(int delta) { Set(int32_t(uint32_t(Get()) + uint32_t(delta))); }
    uint32_t Stored() const { return m_stored; }

private:
    uint32_t m_stored = 0;
    uint32_t m_mask = 0;
};

MaskedCounter g_lives(3);
MaskedCounter g_score(0);

// A leading scheme only selects secure or plain transport and is then removed. The match is
// case-sensitive, and without a scheme the transport is plain. A trailing slash is refused, since
// IsValidHost allows no slash.
void ReadHost(const char* value)
{
    std::string host = Cut(value);
    bool secure = false;
    if (host.rfind("https://", 0) == 0) {
        secure = true;
        host.erase(0, 8);
    } else if (host.rfind("http://", 0) == 0) {
        host.erase(0, 7);
    }
    if (!zn::scores::IsValidHost(host)) {
        Trace("ScoreSettings: HomeSite refused");
        return;
    }
    // Host and transport change together and only after the check, so a refused value leaves the
    // earlier pair intact.
    g_settings.host = host;
    g_settings.secure = secure;
}

void ReadPath(const char* attribute, const char* value, std::string& out)
{
    std::string path = Cut(value);
    // An empty value is accepted and clears the path; only non-empty text has to pass the check.
    if (!path.empty() && !zn::scores::IsValidUrlPath(path)) {
        Trace("ScoreSettings: %s refused", attribute);
        return;
    }
    out = path;
}

// Reads into a local first, so a missing or non-numeric attribute leaves the setting as it was.
void ReadInt(TiXmlElement* element, const char* attribute, int& out)
{
    int value = 0;
    if (element->QueryIntAttribute(attribute, &value) == TIXML_SUCCESS) out = value;
}

}  // namespace

namespace zn::scores {

const char* CurrentKey() { return g_settings.key; }

RequestSettings CurrentRequestSettings()
{
    RequestSettings r;
    r.agent = g_settings.agent;
    r.host = g_settings.host;
    r.secure = g_settings.secure;
    r.sendPath = g_settings.sendPath;
    r.tablePath = g_settings.tablePath;
    // Requests take the active key, so a ScoreSetKey call affects requests whose settings are
    // gathered after it.
    r.key = g_settings.key;
    r.connectTimeoutMs = g_settings.connectTimeoutMs;
    r.totalTimeoutMs = g_settings.totalTimeoutMs;
    return r;
}

// Accepts a name with an optional port and nothing else: letters, digits, '-' and '.', then at
// most one colon followed by digits.
bool IsValidHost(const std::string& host)
{
    const size_t colon = host.find(':');
    // Without a colon, find returns npos and substr takes the whole text as the name.
    const std::string name = host.substr(0, colon);
    if (name.empty() || name.size() > 253 || name.front() == '-' || name.front() == '.')
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.'))
            return false;
    if (colon == std::string::npos) return true;
    const std::string port = host.substr(colon + 1);
    // At most five characters, all digits, means std::stol below can neither throw nor overflow;
    // 65536 gets that far and is then refused by the range.
    if (port.empty() || port.size() > 5) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    const long n = std::stol(port);
    return n >= 1 && n <= 65535;
}

// Only printable ASCII without spaces passes, so the path cannot break up the HTTP request line it
// ends up in.
bool IsValidUrlPath(const std::string& path)
{
    if (path.empty() || path.front() != '/') return false;
    // The unsigned type matters: as a signed char, bytes from 0x80 up would be negative and fail
    // the wrong comparison.
    for (unsigned char c : path)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

// Refuses both kinds of slash, the drive colon and the two dot names, so the text can only name an
// entry directly inside its parent folder. Bytes from 0x80 up are allowed.
bool IsValidPathComponent(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

// Tabs, CR and LF are dropped rather than replaced, and bytes from 0x80 up survive, so UTF-8 text
// stays whole. The result may be empty.
std::string StripControlCharacters(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
        if (c >= 0x20 && c != 0x7F) out += char(c);
    return out;
}

}  // namespace zn::scores

namespace zn::scores::testing {

uint32_t StoredLives() { return g_lives.Stored(); }
uint32_t StoredScore() { return g_score.Stored(); }

void ResetSettings()
{
    // The timeouts are carried across the reset; everything else, including both keys, returns to
    // its default.
    const long connect = g_settings.connectTimeoutMs, total = g_settings.totalTimeoutMs;
    g_settings = Settings();
    g_settings.connectTimeoutMs = connect;
    g_settings.totalTimeoutMs = total;
    // These repeat the starting values given to g_lives and g_score above and must be kept in step
    // with them.
    g_lives.Set(3);
    g_score.Set(0);
}

void SetRequestTimeouts(long connectMs, long totalMs)
{
    g_settings.connectTimeoutMs = connectMs;
    g_settings.totalTimeoutMs = totalMs;
}

// The full qualification is needed: an unqualified call would find this function itself and
// recurse.
bool WaitForRequests(int milliseconds) { return zn::scores::WaitForRequests(milliseconds); }

}  // namespace zn::scores::testing

// Every failure return comes before the first assignment, which is what keeps the settings whole
// on E_FAIL. After that each attribute stands alone: a refused one is skipped and the result is
// still S_OK.
HRESULT ScoreReadSettings(const char* path)
{
    if (path == nullptr) return E_FAIL;
    TiXmlDocument doc;
    if (!LoadXmlFile(doc, path)) return E_FAIL;
    TiXmlElement* root = doc.FirstChildElement("root");
    TiXmlElement* settings = root != nullptr ? root->FirstChildElement("ScoreSettings") : nullptr;
    if (settings == nullptr) return E_FAIL;

    if (const char* v = settings->Attribute("Build")) g_settings.build = Cut(v);
    if (const char* v = settings->Attribute("Agent")) {
        // The agent becomes an HTTP header line: a CR or LF in it would add headers of its own.
        const std::string agent = zn::scores::StripControlCharacters(Cut(v));
        // An agent made only of control characters is empty by now, and the previous name is kept.
        if (!agent.empty()) g_settings.agent = agent;
    }
    if (const char* v = settings->Attribute("HomeSite")) ReadHost(v);
    if (const char* v = settings->Attribute("SendScoreUrl"))
        ReadPath("SendScoreUrl", v, g_settings.sendPath);
    if (const char* v = settings->Attribute("GetScoreUrl"))
        ReadPath("GetScoreUrl", v, g_settings.tablePath);
    ReadInt(settings, "UseOnlineScore", g_settings.useOnline);
    ReadInt(settings, "UseCheats", g_settings.useCheats);
    if (const char* v = settings->Attribute("ScoreKey")) {
        // Never echo the value: a wrong key in a log is still most of the key.
        if (std::strlen(v) == kScoreKeyLength) {
            // The length was just checked, so the extra byte copied is the terminator. Both keys
            // are set, which also replaces a key given earlier through ScoreSetKey.
            std::memcpy(g_settings.configuredKey, v, kScoreKeyLength + 1);
            std::memcpy(g_settings.key, v, kScoreKeyLength + 1);
        } else {
            Trace("ScoreSettings: ScoreKey must have %zu characters; the default key stays",
                  kScoreKeyLength);
        }
    }
    return S_OK;
}

const char* ScoreGetConfiguredKey() { return g_settings.configuredKey; }

void ScoreResetCounters(int lives, int score)
{
    g_lives.Set(lives);
    g_score.Set(score);
}

int ScoreGetLives() { return g_lives.Get(); }
int ScoreGetScore() { return g_score.Get(); }
void ScoreAddLives(int delta) { g_lives.Add(delta); }
void ScoreAddScore(int delta) { g_score.Add(delta); }

int ScoreUseOnline() { return g_settings.useOnline; }
int ScoreUseCheats() { return g_settings.useCheats; }

HRESULT ScoreSetVersion(const char* text)
{
    if (text == nullptr) return E_FAIL;
    // Text beyond 511 bytes is cut silently and still reported as S_OK.
    g_settings.version = Cut(text);
    return S_OK;
}

// The pointer refers to the live setting, so callers should not hold it across a later
// ScoreSetVersion.
const char* ScoreGetVersion() { return g_settings.version.c_str(); }
const char* ScoreGetBuild() { return g_settings.build.c_str(); }

HRESULT ScoreSetKey(const char* key)
{
    // The null test must come first, as strlen needs a real string. The exact length also
    // guarantees that the copy below fits and ends in a terminator.
    if (key == nullptr || std::strlen(key) != kScoreKeyLength) return E_FAIL;
    std::memcpy(g_settings.key, key, kScoreKeyLength + 1);
    return S_OK;
}

const char* ScoreGetText(const char* name) { return g_ScoreTextTable.GetText(name); }
const WCHAR* ScoreGetTextW(const char* name) { return g_ScoreTextTable.GetTextW(name); }
