// Particle descriptions: how a request names a file, an element and a cache key, how the cache
// shares them, and how each type reads its attributes.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/engine/effects/particle_test_support.h"

namespace {

using zn::test::MakeDesc;
using zn::test::ParticleFolder;

TEST(ParticleFileTest, RequestsPickFileElementAndKey)
{
    ParticleFolder f;
    f.Write("fireworks.xml", R"(<particle name="blue" type="firework" num="3"/>
                                <particle name="Red" type="firework" num="4"/>)");
    f.Write("rubber.xml", R"(<other type="smoke"/><particle name="x" type="laser" num="7"/>)");
    f.Write("a.xml", R"(<particle name="b" type="smoke" num="1"/>
                        <particle name="B/C" type="smoke" num="2"/>)");

    // Neither the file nor the element is written in this case on disk, so both parts are matched
    // without regard to case.
    znParticleDesc* red = f.manager.GetDesc("Fireworks/RED");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->m_Num, 4);
    // Getting the same pointer back shows that the cache key ignores case too, so one element is
    // not read twice under two spellings.
    EXPECT_EQ(f.manager.GetDesc("fireworks/red"), red);

    znParticleDesc* rubber = f.manager.GetDesc("rubber");
    ASSERT_NE(rubber, nullptr);
    EXPECT_EQ(rubber->m_Num, 7);  // the first "particle", whatever its name
    // A bare name is stored as name/name, so this spelling finds the description made by the
    // request above.
    EXPECT_EQ(f.manager.GetDesc("Rubber/Rubber"), rubber);
    // A trailing separator is a key of its own: a second description of the same element.
    znParticleDesc* trailing = f.manager.GetDesc("rubber/");
    ASSERT_NE(trailing, nullptr);
    EXPECT_NE(trailing, rubber);

    // Only the first slash separates file from element: the file is "a" and the name "b/c", which
    // matches "B/C" and not the element "b".
    znParticleDesc* nested = f.manager.GetDesc("a/b/c");
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->m_Num, 2);
    // The four keys are fireworks/red, rubber/rubber, rubber/ and a/b/c; the repeated requests
    // added none.
    EXPECT_EQ(f.manager.GetCachedDescCount(), 4u);
}

TEST(ParticleFileTest, CachedNamesNeedTheFileNoLonger)
{
    ParticleFolder f;
    f.Write("rubber.xml", R"(<particle type="laser"/>)");
    f.Write("fireworks.xml", R"(<particle name="red" type="firework"/>)");
    znParticleDesc* rubber = f.manager.GetDesc("rubber");
    znParticleDesc* red = f.manager.GetDesc("fireworks/red");
    ASSERT_NE(rubber, nullptr);
    ASSERT_NE(red, nullptr);
    // With the folder gone, whatever is still found can only come from the cache.
    std::filesystem::remove_all(f.dir.path());
    // A bare name finds its description under name/name without reading the file again.
    EXPECT_EQ(f.manager.GetDesc("rubber"), rubber);
    EXPECT_EQ(f.manager.GetDesc("RUBBER"), rubber);
    EXPECT_EQ(f.manager.GetDesc("fireworks/red"), red);
    // The file was read before, but only the element asked for was kept, so its neighbours need
    // the file again.
    EXPECT_EQ(f.manager.GetDesc("fireworks/blue"), nullptr);
}

TEST(ParticleFileTest, EveryFailureGivesNullAndCachesNothing)
{
    ParticleFolder f;
    // These two bring their own root element: one with the wrong name, the other never closed.
    f.dir.Write("wrongroot.xml", R"(<effects><particle type="smoke"/></effects>)");
    f.dir.Write("broken.xml", R"(<particles><particle type="smoke")");
    // Both elements named "t" are unusable, one for an unknown type and one for having none. The
    // smoke element has no name, so a request for types/none must not settle for it.
    f.Write("types.xml", R"(<particle name="t" type="sparkle"/><particle name="t"/>
                            <particle type="smoke"/>)");
    // A directory that carries the name of a particle file exists but cannot be read as one.
    std::filesystem::create_directories(f.dir / "folder.xml");
    for (const char* name :
         {"", "missing", "wrongroot", "broken", "folder", "types/t", "types/none"})
        EXPECT_EQ(f.manager.GetDesc(name), nullptr) << name;
    EXPECT_EQ(f.manager.GetDesc(nullptr), nullptr);
    // Failures are not remembered, so a file that is mended or added later can still be found.
    EXPECT_EQ(f.manager.GetCachedDescCount(), 0u);

    // Without a folder nothing is read at all.
    znParticleManagerDX unset(nullptr);
    EXPECT_EQ(unset.GetDesc("types"), nullptr);
}

// Particle files come through the one XML loader, which refuses nesting that would run
// TinyXML's recursion off the stack.
TEST(ParticleFileTest, ADeeplyNestedFileIsRefused)
{
    ParticleFolder f;
    std::string deep = "<particle name=\"p\" type=\"smoke\">";
    // No tag is closed, so each one lies a level deeper than the last, 60000 levels in all.
    for (int i = 0; i < 60000; ++i) deep += "<a>";
    f.Write("deep.xml", deep);
    EXPECT_EQ(f.manager.GetDesc("deep/p"), nullptr);
}

TEST(ParticleFileTest, UnknownTypesAreSkippedForTheNextMatchingElement)
{
    ParticleFolder f;
    f.Write("mixed.xml", R"(<particle name="a" type="sparkle" num="1"/>
                            <particle name="b" type="smoke" num="2"/>
                            <particle name="a" type="SMOKE" num="3"/>)");
    // The first "a" has an unknown type and "b" has the wrong name, so the search goes on to the
    // third element. "SMOKE" shows that types ignore case.
    znParticleDesc* a = f.manager.GetDesc("mixed/a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_Num, 3);
    EXPECT_EQ(a->m_Type, znParticleType::Smoke);
    // A bare file name takes the first element of a known type, which is "b" with 2 and not the
    // sparkle before it.
    EXPECT_EQ(f.manager.GetDesc("mixed")->m_Num, 2);
}

TEST(ParticleDescTest, EachTypeStartsFromItsDefaults)
{
    struct Case {
        const char* type;
        int num;
        float size, speed;
    } cases[] = {{"leaffall", 100, 10, 5},
                 {"smoke", 100, 10, 5},
                 {"tornado", 100, 10, 5},
                 {"oreol", 2, 10, 5},
                 {"waterbubble", 100, 10, 4.5f},
                 {"trail", 100, 10, 5},
                 {"firework", 100, 10, 5},
                 {"laser", 6, 2, 5},
                 {"flash", 2, 10, 5},
                 {"lightning", 10, 2, 5},
                 {"rain", 100, 10, 5},
                 {"leafblow", 100, 10, 5},
                 {"snowfall", 100, 10, 5}};
    for (const Case& c : cases) {
        // The element carries nothing but its type, so each value checked below is that type's
        // default.
        auto desc = MakeDesc(std::string("<particle type=\"") + c.type + "\"/>");
        ASSERT_TRUE(desc) << c.type;
        EXPECT_EQ(desc->m_Num, c.num) << c.type;
        EXPECT_FLOAT_EQ(desc->m_Size, c.size) << c.type;
        EXPECT_FLOAT_EQ(desc->m_Speed, c.speed) << c.type;
        EXPECT_TRUE(desc->m_Texture.empty());
    }
    auto tornado = MakeDesc(R"(<particle type="tornado"/>)");
    EXPECT_FLOAT_EQ(tornado->m_Params[1], 10);
    EXPECT_FLOAT_EQ(tornado->m_Params[2], 20);
    EXPECT_FLOAT_EQ(tornado->m_Params[4], 0.5f);
    auto oreol = MakeDesc(R"(<particle type="oreol"/>)");
    EXPECT_EQ(oreol->m_Flags, 1u);  // inverse rotation on
    EXPECT_FLOAT_EQ(oreol->m_Params[2], 2);
    auto lightning = MakeDesc(R"(<particle type="lightning"/>)");
    // Colours are alpha, red, green, blue from the top byte down, so this is opaque yellow.
    EXPECT_EQ(lightning->m_Colour1, 0xFFFFFF00u);
    EXPECT_FLOAT_EQ(lightning->m_Params[4], 1.05f);
    auto firework = MakeDesc(R"(<particle type="firework"/>)");
    EXPECT_EQ(firework->m_Vectors[0], D3DXVECTOR3(0, -1, 0));
}

TEST(ParticleDescTest, PresentValuesReplaceDefaultsEvenWhenMalformed)
{
    // An attribute that is present counts even when it cannot be read, and then gives 0 instead of
    // the default. The count is the exception: below 1 it is ignored.
    auto smoke = MakeDesc(R"(<particle type="smoke" size="" num="0" speed="x"
                                       direction="0 0 0" texture="Particles/Smoke.png"/>)");
    EXPECT_FLOAT_EQ(smoke->m_Size, 0);  // present but empty: 0, not 10
    EXPECT_EQ(smoke->m_Num, 100);  // below 1 keeps the count
    EXPECT_FLOAT_EQ(smoke->m_Speed, 0);
    EXPECT_EQ(smoke->m_Vectors[0], D3DXVECTOR3(0, 0, 0));  // a zero direction stays zero
    EXPECT_EQ(smoke->m_Texture, "Particles/Smoke.png");  // as written

    // The raw string needs the x delimiter, because the bracket and quote that end the direction
    // value would otherwise close it. The brackets are accepted and (0 2 0) is brought to length
    // 1.
    auto up = MakeDesc(R"x(<particle type="smoke" direction="(0 2 0)" num="-5"/>)x");
    EXPECT_EQ(up->m_Vectors[0], D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(up->m_Num, 100);

    zn::srand(7);
    for (int i = 0; i < 20; ++i) {
        // The range is drawn anew each time a description is read, and both ends can come up, so 3
        // and 7 are allowed.
        auto random = MakeDesc(R"x(<particle type="smoke" num="rnd(3 7)"/>)x");
        EXPECT_GE(random->m_Num, 3);
        EXPECT_LE(random->m_Num, 7);
    }
}

TEST(ParticleDescTest, CountsAreBoundedSoRecordsAndBuffersFit)
{
    auto smoke = MakeDesc(R"(<particle type="smoke" num="100000000"/>)");
    EXPECT_EQ(smoke->m_Num, kMaxParticleRecords);
    auto firework = MakeDesc(R"(<particle type="firework" num="2147483647"/>)");
    // One star takes several records, so the limit has to hold for the product. Capping the stars
    // first also keeps this multiplication from overflowing an int.
    EXPECT_EQ(firework->m_Num * kFireworkRecordsPerStar <= kMaxParticleRecords, true);
    // Guards the other side: the cap must not cut large fireworks down more than the records
    // require.
    EXPECT_GT(firework->m_Num, 9000);
}

TEST(ParticleDescTest, SwitchesAndShadowsSetTheirBits)
{
    // A word that is neither on nor off leaves this bit set, as it is by default.
    EXPECT_EQ(MakeDesc(R"(<particle type="oreol" inverse_rotation="maybe"/>)")->m_Flags, 1u);
    EXPECT_EQ(MakeDesc(R"(<particle type="oreol" inverse_rotation="off"/>)")->m_Flags, 0u);
    auto shadow = MakeDesc(R"(<particle type="oreol" shadow_plane="0 3 0"/>)");
    // Bit 0 is the inverse rotation that is on by default and bit 1 the shadow, which gives 3. The
    // normal is brought to length 1 here.
    EXPECT_EQ(shadow->m_Flags, 3u);
    EXPECT_EQ(shadow->m_Vectors[0], D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(MakeDesc(R"(<particle type="trail" modulate_colour="YES"/>)")->m_Flags, 1u);

    // The water bubble keeps its plane normal as written.
    auto plane = MakeDesc(R"(<particle type="waterbubble" shadow_plane="0 2 0"/>)");
    EXPECT_EQ(plane->m_Flags, 1u);
    EXPECT_EQ(plane->m_Vectors[0], D3DXVECTOR3(0, 2, 0));
    auto point = MakeDesc(R"(<particle type="waterbubble" shadow_position="1 2 3"/>)");
    // Either shadow attribute switches the shadow on. With only the position given, the plane's
    // normal stays at its default, straight up.
    EXPECT_EQ(point->m_Flags, 1u);
    EXPECT_EQ(point->m_Vectors[0], D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(point->m_Vectors[1], D3DXVECTOR3(1, 2, 3));
}

TEST(ParticleDescTest, ColoursAndDerivedVectors)
{
    auto trail = MakeDesc(R"(<particle type="trail" colour1="0x80102030" colour2="255 1 2 3"/>)");
    EXPECT_EQ(trail->m_Colour1, 0x80102030u);
    // Four decimal numbers are read with alpha first: 255 1 2 3 becomes FF 01 02 03. Two numbers
    // are too few and give 0, not a partly filled colour.
    EXPECT_EQ(trail->m_Colour2, 0xFF010203u);
    EXPECT_EQ(MakeDesc(R"(<particle type="laser" colour1="1 2"/>)")->m_Colour1, 0u);

    auto blow = MakeDesc(R"(<particle type="leafblow" radius="3" direction="0 0 5"/>)");
    EXPECT_FLOAT_EQ(blow->m_Params[1], 3);  // the radius stands in for the missing offset
    // The direction (0 0 5) is brought to length 1, and the side and up vectors are built around
    // it.
    EXPECT_EQ(blow->m_Vectors[1], D3DXVECTOR3(0, 0, 1));
    const D3DXVECTOR3 side = blow->m_Vectors[3], up = blow->m_Vectors[2];
    EXPECT_NEAR(side.x * side.x + side.y * side.y + side.z * side.z, 1, 1e-5);
    // The direction is the z axis, so a vector at right angles to it has no z part.
    EXPECT_NEAR(side.z, 0, 1e-6);
    EXPECT_NEAR(up.x * 0 + up.y * 0 + up.z * 1, 0, 1e-6);  // across the direction
}

}  // namespace
