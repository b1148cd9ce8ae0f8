// Hooks for tests into the score library. Game code never includes this.
#pragma once

#include <cstdint>
#include <string>

namespace zn::scores::testing {

// The counters as they sit in memory (masked).
uint32_t StoredLives();
uint32_t StoredScore();

// Every setting, the key and the counters back to their defaults.
void ResetSettings();

// Time-outs of the following requests (defaults 15 s to connect, 30 s in all).
void SetRequestTimeouts(long connectMs, long totalMs);

// Waits at most milliseconds for both request kinds to finish; true when none runs.
bool WaitForRequests(int milliseconds);

}  // namespace zn::scores::testing

namespace zn::scores {
// The folder name that ScoreLibMain makes for an agent text.
std::string AgentFolderForTest(const char* agent);
// The identifier made from a volume's label and serial number.
std::string FormatVolumeId(const char* label, uint32_t serial);
}  // namespace zn::scores
