/*
 * Checks CRefCountedObj's intrusive count through boost::intrusive_ptr. Holders through derived
 * and base pointers share one count, and the last release destroys the object. The count stays
 * right with hundreds of holders. Copying an object does not copy its count.
 */
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <gtest/gtest.h>

#include "core/memory/RefCountedObj.h"

using ko::misc::CRefCountedObj;

namespace
{
// Counts its own destruction through the caller's int, so each test can see exactly when the
// object dies.
struct Tracked : CRefCountedObj
{
    explicit Tracked(int* deaths) : m_Deaths(deaths) {}
    ~Tracked() override { ++*m_Deaths; }
    int* m_Deaths;
};
} // namespace

TEST(RefCountedObjTest, LastHolderDeletes)
{
    int deaths = 0;
    boost::intrusive_ptr<Tracked> p(new Tracked(&deaths));
    EXPECT_EQ(p->GetRefCount(), 1u);
    boost::intrusive_ptr<CRefCountedObj> base = p;
    EXPECT_EQ(p->GetRefCount(), 2u);
    p.reset();
    EXPECT_EQ(deaths, 0);
    base.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(RefCountedObjTest, SurvivesManyMoreHoldersThanAByte)
{
    int deaths = 0;
    boost::intrusive_ptr<Tracked> first(new Tracked(&deaths));
    {
        std::vector<boost::intrusive_ptr<Tracked>> holders(300, first);
        EXPECT_EQ(first->GetRefCount(), 301u);
        // Drop all but the first 44: with an 8-bit count this crosses zero and deletes a live object.
        holders.resize(44);
        EXPECT_EQ(deaths, 0);
        EXPECT_EQ(first->GetRefCount(), 45u);
    }
    EXPECT_EQ(deaths, 0);
    first.reset();
    EXPECT_EQ(deaths, 1);
}

TEST(RefCountedObjTest, CopyStartsWithoutHolders)
{
    int deaths = 0;
    boost::intrusive_ptr<Tracked> p(new Tracked(&deaths));
    // Copy construction and copy assignment both leave the copy at zero and leave the source's
    // count alone, so the single reset still destroys the source exactly once.
    Tracked copy(*p);
    EXPECT_EQ(copy.GetRefCount(), 0u);
    copy = *p;
    EXPECT_EQ(copy.GetRefCount(), 0u);
    p.reset();
    EXPECT_EQ(deaths, 1);
}
