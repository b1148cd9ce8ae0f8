// Any bytes as the score service's "info.xml": reading must neither crash nor hang, and the
// request settings it leaves are ones a request can use safely: the agent (a header line) has
// no control characters, and host and paths pass their own checks.
#include <cstdint>
#include <string>

#include "scores/score.h"
#include "scores/src/score_state.h"
#include "scores/testing.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = zn::fuzz::WriteScratch("info.xml", data, size);
    zn::scores::testing::ResetSettings();
    ScoreReadSettings(path.c_str());
    const zn::scores::RequestSettings s = zn::scores::CurrentRequestSettings();
    if (s.agent.empty() || zn::scores::StripControlCharacters(s.agent) != s.agent) __builtin_trap();
    if (!s.host.empty() && !zn::scores::IsValidHost(s.host)) __builtin_trap();
    for (const std::string* p : {&s.sendPath, &s.tablePath})
        if (!p->empty() && !zn::scores::IsValidUrlPath(*p)) __builtin_trap();
    return 0;
}
