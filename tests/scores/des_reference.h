// The score cipher computed independently of libmcrypt: OpenSSL's three-key triple DES in ECB
// mode, with the 16-character key followed by 8 zero bytes, no padding of its own.
#pragma once

#include <openssl/evp.h>

#include <string>

namespace zn::test {

// Zero-pads text to (length / 128 + 1) * 128 bytes, as the game stores and sends it.
inline std::string PadScoreText(const std::string& text)
{
    std::string padded = text;
    padded.resize((text.size() / 128 + 1) * 128, '\0');
    return padded;
}

// bytes.size() must be a multiple of 8.
inline std::string Des3(const std::string& key16, const std::string& bytes, bool encipher)
{
    unsigned char key[24] = {};
    key16.copy(reinterpret_cast<char*>(key), 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_des_ede3_ecb(), nullptr, key, nullptr, encipher ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::string out(bytes.size() + 8, '\0');
    int n = 0, tail = 0;
    EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                     reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(size_t(n + tail));
    return out;
}

inline std::string EncipherScoreText(const std::string& key16, const std::string& text)
{
    return Des3(key16, PadScoreText(text), true);
}

}  // namespace zn::test
