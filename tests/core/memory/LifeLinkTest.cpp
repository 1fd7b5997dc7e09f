// Checked handles of engine-owned objects: a handle reads as empty from the moment its object ends its
// life, whether the object is destroyed or ends it early, and a copy of an object is a life of its own.
#include "core/memory/LifeLink.h"

#include <gtest/gtest.h>

#include <memory>

namespace ko::test
{
namespace
{

class Tracked : public misc::CLifeTracked
{
public:
    void End() { EndLife(); }
};

TEST(LifeLink, HandlesReadEmptyOnceTheirObjectEnds)
{
    auto object = std::make_unique<Tracked>();
    misc::CLifeHandle<Tracked> first(object.get());
    misc::CLifeHandle<Tracked> copy = first;
    misc::CLifeHandle<Tracked> moved = std::move(copy);
    EXPECT_EQ(first.Get(), object.get());
    EXPECT_EQ(moved.Get(), object.get());
    EXPECT_EQ(copy.Get(), nullptr);
    EXPECT_FALSE(copy.Expired()); // never given anything
    object.reset();
    for (const auto* handle : {&first, &moved})
    {
        EXPECT_EQ(handle->Get(), nullptr);
        EXPECT_TRUE(handle->Expired());
    }
    // Handles given the dead link keep it alive to the last, and reset to a new object cleanly.
    misc::CLifeHandle<Tracked> late = first;
    EXPECT_TRUE(late.Expired());
    Tracked other;
    late.Reset(&other);
    EXPECT_EQ(late.Get(), &other);
}

TEST(LifeLink, AnObjectMayEndItsLifeBeforeItGoes)
{
    Tracked object;
    misc::CLifeHandle<Tracked> before(&object);
    object.End();
    EXPECT_EQ(before.Get(), nullptr);
    // A link asked for after the end reads as ended too.
    misc::CLifeHandle<Tracked> after(&object);
    EXPECT_EQ(after.Get(), nullptr);
    EXPECT_TRUE(after.Expired());
}

TEST(LifeLink, ACopyOfAnObjectHasALifeOfItsOwn)
{
    auto original = std::make_unique<Tracked>();
    misc::CLifeHandle<Tracked> handle(original.get());
    Tracked copy(*original);
    misc::CLifeHandle<Tracked> copyHandle(&copy);
    original.reset();
    EXPECT_EQ(handle.Get(), nullptr);
    EXPECT_EQ(copyHandle.Get(), &copy);
    Tracked assigned;
    misc::CLifeHandle<Tracked> assignedHandle(&assigned);
    assigned = copy; // keeps its own life
    EXPECT_EQ(assignedHandle.Get(), &assigned);
}

// A member part tells a life apart from the object's own: a Lua state is dropped before it goes, and a
// tree node ends its part as its destruction starts.
TEST(LifeLink, APartCarriesALifeOfItsOwn)
{
    struct TwoLives : public Tracked
    {
        misc::CLifePart part;
    };
    auto object = std::make_unique<TwoLives>();
    misc::CLifeHandle<TwoLives> whole(object.get()), byPart(object.get(), object->part);
    object->End();
    EXPECT_EQ(whole.Get(), nullptr);
    EXPECT_EQ(byPart.Get(), object.get());
    object.reset();
    EXPECT_EQ(byPart.Get(), nullptr);
    EXPECT_TRUE(byPart.Expired());

    TwoLives early;
    misc::CLifeHandle<TwoLives> first(&early), second(&early, early.part);
    early.part.EndLife();
    EXPECT_EQ(first.Get(), &early);
    EXPECT_EQ(second.Get(), nullptr);
}

} // namespace
} // namespace ko::test
