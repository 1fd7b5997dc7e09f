#include "core/memory/MemoryBudget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace memory = ko::core::memory;

// What operator new gives is counted until it is freed, whichever form made it; the peak keeps the most.
TEST(MemoryBudgetTest, CountsWhatIsAllocatedUntilItIsFreed)
{
    constexpr std::size_t kBlock = 4u << 20;
    memory::ResetPeakForTests();
    const std::size_t before = memory::InUse();
    {
        std::vector<char> bytes(kBlock);
        std::unique_ptr<char[]> array(new char[kBlock]);
        std::unique_ptr<char[]> quiet(new (std::nothrow) char[kBlock]);
        EXPECT_GE(memory::InUse(), before + 3 * kBlock);
        EXPECT_GE(memory::Peak(), memory::InUse());
    }
    // Other threads of the test runner may allocate meanwhile; a block's worth of slack covers them.
    EXPECT_LT(memory::InUse(), before + kBlock);
    EXPECT_GE(memory::Peak(), before + 3 * kBlock);
}

// Each thread counts on its own and publishes in steps; what a thread still holds back when it ends
// is published then, so small blocks kept from a thread that came and went are still counted, and
// freeing them elsewhere brings the count back.
TEST(MemoryBudgetTest, SmallBlocksFromAThreadThatEndedAreCounted)
{
    constexpr int kBlocks = 100;
    constexpr std::size_t kEach = 400; // 40 KB together: below one thread's publishing step
    std::vector<std::unique_ptr<char[]>> kept(kBlocks);
    const std::size_t before = memory::InUse();
    std::thread(
        [&kept]
        {
            for (auto& block : kept) block.reset(new char[kEach]);
        })
        .join();
    EXPECT_GE(memory::InUse(), before + kBlocks * kEach);
    for (auto& block : kept) block.reset();
    EXPECT_LT(memory::InUse(), before + kEach);
}

// Inside a scope, an allocation that would pass the budget is refused before anything is taken, and
// the refusal names the work, what it asked and the budget; outside every scope nothing is refused.
TEST(MemoryBudgetTest, AScopeRefusesWhatWouldPassTheBudget)
{
    struct Case
    {
        std::size_t asked;
        bool refused;
    };
    const std::size_t room = memory::kBudgetBytes - memory::InUse();
    const Case cases[] = {
        {1024, false},
        {room + 1, true},
        {memory::kBudgetBytes, true},
        {std::size_t(-1), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.asked);
        const std::size_t before = memory::InUse();
        std::string text;
        try
        {
            memory::BudgetScope scope("grow the hoard");
            std::unique_ptr<char[]> block(new char[c.asked]);
        }
        catch (const memory::BudgetExceeded& e)
        {
            text = e.what();
        }
        EXPECT_EQ(!text.empty(), c.refused);
        if (!c.refused) continue;
        EXPECT_NE(text.find("grow the hoard asked for " + std::to_string(c.asked) + " bytes"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("native memory budget of 512 MiB"), std::string::npos) << text;
        EXPECT_LT(memory::InUse(), before + (1u << 20));
    }
}

// Scopes nest, the innermost naming the work.
TEST(MemoryBudgetTest, ScopesNestAndClose)
{
    auto refusal = [](std::size_t n)
    {
        try
        {
            std::unique_ptr<char[]> block(new char[n]);
        }
        catch (const memory::BudgetExceeded& e)
        {
            return std::string(e.what());
        }
        return std::string();
    };
    const std::size_t tooMuch = memory::kBudgetBytes + 1;
    {
        memory::BudgetScope outer("outer");
        {
            memory::BudgetScope inner("inner");
            EXPECT_EQ(refusal(tooMuch).rfind("inner asked", 0), 0u);
        }
        EXPECT_EQ(refusal(tooMuch).rfind("outer asked", 0), 0u);
    }
}
