// The score cipher key. Every copy of the game enciphers its local score file and its requests
// to the score service with this key, so the default must never change: files written by older
// builds and the service's deciphering depend on it. A deployment may set its own key with the
// "ScoreKey" attribute of "ScoreSettings" in "info.xml" (exactly 16 characters).
//
// The key is a secret of the service: never trace it, show it or write it anywhere but into the
// cipher.
#pragma once

#include <cstddef>

// Length of every score cipher key; the cipher pads it with 8 zero bytes to its 24-byte key.
inline constexpr std::size_t kScoreKeyLength = 16;

// The key used when "info.xml" sets none (or sets one of the wrong length).
inline constexpr char kScoreDefaultKey[kScoreKeyLength + 1] = "Vq7Kd2Rm9Xw4Tb6N";

// The key the game hands to ScoreSetKey at start-up: the "ScoreKey" setting read by
// ScoreReadSettings, or kScoreDefaultKey. Always exactly kScoreKeyLength characters.
const char* ScoreGetConfiguredKey();
