/*
 * Counts destructor calls to show exactly when a reference-counted object dies. An object starts
 * at 0, and Release lowers the count and deletes at 0 or below. A znRefPtr adds a reference for
 * the raw pointer it is given and drops it when destroyed, reset or assigned over.
 */
#include "engine/core/ref_ptr.h"

#include <gtest/gtest.h>

namespace {

struct Counted : znRef {
    explicit Counted(int& deaths) : deaths(deaths) {}
    ~Counted() override { ++deaths; }
    // Refers to a variable of the test, so the count can still be read after the object is gone.
    int& deaths;
};

}  // namespace

TEST(Ref, ReleaseDeletesAtZeroOrBelow)
{
    int deaths = 0;
    (new Counted(deaths))->Release();  // never added: count falls to -1
    EXPECT_EQ(deaths, 1);

    auto* twice = new Counted(deaths);
    twice->AddRef();
    twice->AddRef();
    twice->Release();
    EXPECT_EQ(deaths, 1);
    // One reference is left, so the object may still be asked. After the next Release the pointer
    // must not be used.
    EXPECT_EQ(twice->RefCount(), 1);
    twice->Release();
    EXPECT_EQ(deaths, 2);
}

TEST(RefPtr, CopiesAndMovesKeepExactlyOneReferenceEach)
{
    int deaths = 0;
    auto* object = new Counted(deaths);
    {
        znRefPtr<Counted> a(object);
        EXPECT_EQ(object->RefCount(), 1);
        {
            znRefPtr<Counted> b(a);  // a copy adds its own reference
            znRefPtr<Counted> c;
            c = b;
            // One reference each for a, b and c.
            EXPECT_EQ(object->RefCount(), 3);
            znRefPtr<Counted> d(std::move(c));  // a move takes one over
            EXPECT_FALSE(c);
            EXPECT_EQ(object->RefCount(), 3);
            // Self-assignment, as it comes about through a second name, keeps it.
            znRefPtr<Counted>& alsoD = d;
            znRefPtr<Counted>& alsoA = a;
            d = alsoD;
            a = alsoA;
            EXPECT_EQ(object->RefCount(), 3);
        }
        EXPECT_EQ(object->RefCount(), 1);
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(RefPtr, AssignmentReleasesTheOldObjectAndUnwindingReleases)
{
    int deaths = 0;
    znRefPtr<Counted> holder(new Counted(deaths));
    // The new object is held by the temporary before the old one loses its last reference here.
    holder = znRefPtr<Counted>(new Counted(deaths));
    EXPECT_EQ(deaths, 1);
    holder.Reset();
    EXPECT_EQ(deaths, 2);

    try {
        // The throw leaves the block early, and unwinding destroys the pointer, which releases the
        // object.
        znRefPtr<Counted> scoped(new Counted(deaths));
        throw 1;
    } catch (int) {
    }
    EXPECT_EQ(deaths, 3);
}
