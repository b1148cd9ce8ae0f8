/*
 * Loads the process-wide live counters one by one into a plain struct.
 */
#include "platform/physx/testing.h"

#include "platform/physx/src/internal.h"

namespace zn::px::testing {

LiveObjects Live()
{
    const LiveCounts& c = zn::px::Live();
    return {c.sdks.load(), c.scenes.load(), c.actors.load()};
}

}  // namespace zn::px::testing
