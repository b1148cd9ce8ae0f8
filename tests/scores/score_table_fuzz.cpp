// Score replies and score files are outside input: parse anything, and whatever parses must
// write out and read back to the same table.
#include "scores/score.h"
#include "scores/score_key.h"
#include "scores/score_table.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CScoreTable table;
    if (table.LoadFromText(text.c_str()) == S_OK) {
        const std::string once = table.ToText();
        CScoreTable again;
        if (again.LoadFromText(once.c_str()) != S_OK || again.ToText() != once) std::abort();
        table.First();
        for (int i = 0; i < table.Count(); ++i, table.Next()) (void)table.GetValue("name");
    }

    // The same bytes as a file's contents: deciphered, then parsed.
    std::vector<char> bytes(text.begin(), text.end());
    bytes.push_back('\0');
    ScoreDecrypt(kScoreDefaultKey, bytes.data(), int(size));
    CScoreTable file;
    file.LoadFromText(bytes.data());
    return 0;
}
