// The score cipher on libmcrypt: "tripledes" in "ecb" mode. A 16-byte key is padded by the
// library with zeros to its 24-byte key, so the third DES key is zero; the local score file and
// the service's deciphering rely on exactly that.
//
// The main thread (saving and loading the score file) and both request workers may encipher at
// the same time; one lock keeps libmcrypt's module handling to one thread at a time. Nothing
// here traces: the workers stay off the trace sink, and a failure shows in the result.
#include "scores/score.h"
#include "scores/score_key.h"

#include <mcrypt.h>

#include <cstring>
#include <mutex>

namespace {

constexpr int kScoreBlock = 128;

std::mutex g_cipherLock;

// Runs the cipher over length bytes of buffer (whole 8-byte blocks only); false when it cannot
// be set up.
bool RunCipher(const char* key, char* buffer, int length, bool encipher)
{
    if (key == nullptr || std::strlen(key) != kScoreKeyLength || buffer == nullptr || length < 0)
        return false;
    std::lock_guard<std::mutex> hold(g_cipherLock);
    char algorithm[] = "tripledes";
    char mode[] = "ecb";
    MCRYPT td = mcrypt_module_open(algorithm, nullptr, mode, nullptr);
    if (td == MCRYPT_FAILED) return false;
    const int block = mcrypt_enc_get_block_size(td);
    char keyBytes[kScoreKeyLength];
    std::memcpy(keyBytes, key, kScoreKeyLength);
    char iv[32] = {};  // ECB takes no vector, but the library wants one of its size
    bool ok = block > 0 && block <= 32 && mcrypt_enc_get_iv_size(td) <= int(sizeof iv) &&
              mcrypt_generic_init(td, keyBytes, int(kScoreKeyLength), iv) >= 0;
    std::memset(keyBytes, 0, sizeof keyBytes);
    if (ok) {
        const int whole = length - length % block;
        if (whole > 0)
            ok = (encipher ? mcrypt_generic(td, buffer, whole)
                           : mdecrypt_generic(td, buffer, whole)) == 0;
        mcrypt_generic_deinit(td);
    }
    mcrypt_module_close(td);
    return ok;
}

}  // namespace

int ScoreEncrypt(const char* key, char* buffer, int capacity)
{
    if (buffer == nullptr || capacity <= 0) return 0;
    const int length = int(strnlen(buffer, size_t(capacity)));
    const long long padded = (static_cast<long long>(length) / kScoreBlock + 1) * kScoreBlock;
    if (padded > capacity) return 0;
    // Check the key before touching the buffer so a refusal leaves it as it was.
    if (key == nullptr || std::strlen(key) != kScoreKeyLength) return 0;
    std::memset(buffer + length, 0, size_t(padded - length));
    if (!RunCipher(key, buffer, int(padded), true)) return 0;
    return int(padded);
}

int ScoreDecrypt(const char* key, char* buffer, int length)
{
    if (!RunCipher(key, buffer, length, false)) return 0;
    return length;
}
