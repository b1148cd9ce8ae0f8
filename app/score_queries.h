// The two query texts the high-score screens send to the score service: the table request of
// the online page and the new record. Narrow text; the score library enciphers and posts them.
#pragma once

#include <cstdint>
#include <string>

// What both queries report of this player and machine.
struct ScoreQueryStats {
    uint32_t totalGT = 0;  // ms of play
    uint32_t totalFC = 0;  // steps of play
    int levelPT = 0;
    int maxLN = 0;
    int width = 0, height = 0;  // the back buffer
    uint32_t flags = 0;  // the whole game flag word
    std::string build, version, hardwareId;
};

// The values of the running game (settings globals, device, score library).
ScoreQueryStats CurrentQueryStats();

// A text value as the service must read it back: '%', '&', '=', '+', '#' and every byte below
// 0x20 or above 0x7E become "%XX", so no value can end its field or add one. Everything the
// name edit admits (letters, digits, "\/:-_." and the space) passes unchanged.
std::string EncodeQueryValue(const std::string& value);

// Steps per second of play, truncated; 0 without play time, and never past the int range.
int QueryFps(uint32_t totalGT, uint32_t totalFC);
// Milliseconds per reached level (unsigned division); 0 before any level was reached.
int QueryMlt(int levelPT, int maxLN);
// The bat skin's place among the four skins the service knows (any case), or -1.
int BatTextureIndex(const std::string& texture);

std::string BuildTableQuery(int timeAgo, const ScoreQueryStats& stats);
std::string BuildRecordQuery(const std::string& name, int score, int level, int bat,
                             const ScoreQueryStats& stats);
