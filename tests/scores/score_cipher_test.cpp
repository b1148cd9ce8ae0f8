/*
 * Compares the score cipher with triple DES computed separately through OpenSSL, and checks which
 * calls it refuses. Encrypt places a text in a zero-filled buffer that ScoreEncrypt changes in
 * place, so the tests can look at both the returned length and the bytes around the result.
 */
#include "scores/score.h"
#include "scores/score_key.h"

#include "tests/scores/des_reference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zn::test::EncipherScoreText;

// The text must not be longer than capacity, as it is copied in unchecked. The zeros behind it
// mark where it ends.
std::string Encrypt(const char* key, const std::string& text, int capacity, int* n)
{
    std::vector<char> buf(size_t(capacity), '\0');
    text.copy(buf.data(), text.size());
    *n = ScoreEncrypt(key, buf.data(), capacity);
    return std::string(buf.data(), buf.size());
}

TEST(ScoreCipher, MatchesTripleDesWithTheKeyZeroPadded)
{
    // The size is (length / 128 + 1) * 128: 127 characters give 128, 128 give 256 and 300 give
    // 384.
    struct Case {
        const char* key;
        std::string text;
        int size;
    };
    const Case cases[] = {
        {kScoreDefaultKey, "", 128},
        {kScoreDefaultKey, std::string(40, 'q'), 128},
        {kScoreDefaultKey, std::string(127, 'a'), 128},
        {kScoreDefaultKey, std::string(128, 'b'), 256},  // a whole block of zeros follows
        {kScoreDefaultKey, "<ScoreTable><Rec score=\"5000\" name=\"Ann\" /></ScoreTable>", 128},
        {"0123456789abcdef", std::string(300, 'x'), 384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        int n = 0;
        std::string out = Encrypt(c.key, c.text, 512, &n);
        ASSERT_EQ(n, c.size);
        EXPECT_EQ(out.substr(0, size_t(n)), EncipherScoreText(c.key, c.text));
        // Nothing may be written past the returned length.
        EXPECT_EQ(out.substr(size_t(n)), std::string(512 - size_t(n), '\0'));

        std::vector<char> back(out.begin(), out.begin() + n);
        // Returns the padded length, not that of the text.
        EXPECT_EQ(ScoreDecrypt(c.key, back.data(), n), n);
        EXPECT_EQ(std::string(back.begin(), back.end()), zn::test::PadScoreText(c.text));
    }
}

TEST(ScoreCipher, RefusalsLeaveTheBufferAlone)
{
    const std::string text(40, 'q');
    struct Case {
        const char* key;
        int capacity;
    };
    const Case cases[] = {
        {"0123456789abcde", 512},  // 15 characters
        {"0123456789abcdefg", 512},  // 17
        {nullptr, 512},
        {kScoreDefaultKey, 127},  // the padded text would not fit
    };
    for (const Case& c : cases) {
        // Starts at -1 so that the 0 has to come from the call.
        int n = -1;
        std::string out = Encrypt(c.key, text, c.capacity, &n);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(out.substr(0, 40), text);
    }
}

TEST(ScoreCipher, DecipherLeavesAShortTailAsItIs)
{
    std::string bytes = zn::test::Des3(kScoreDefaultKey, std::string(16, 'k'), true) + "tail";
    std::vector<char> buf(bytes.begin(), bytes.end());
    // The two whole 8-byte blocks are deciphered; the 4 bytes left over are kept but counted,
    // giving 20.
    EXPECT_EQ(ScoreDecrypt(kScoreDefaultKey, buf.data(), int(buf.size())), 20);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), std::string(16, 'k') + "tail");
    EXPECT_EQ(ScoreDecrypt("short", buf.data(), int(buf.size())), 0);
}

}  // namespace
