/*
 * Tests the generic iterator over standard containers, then the tree event handler, which calls a
 * Lua function found by its dotted name. The handler passes the tree, the event number, a node and
 * an optional second node, and answers with the function's boolean result. Its handler tests share
 * the fixture's state and script.
 */
#include "LuaTestSupport.h"
#include "ScriptFixture.h"

#include "lua/host/LuaTreeEventHandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>

using ko::lua::CLua;
using ko::lua::test::Eval;
using ko::lua::test::ReportCapture;
using Handler = ko::lua::LuaTreeEventHandler<scriptfix::Tree, scriptfix::Node>;

namespace
{

TEST(GenericIteratorTest, WalksListsAndVectorsAndStaysAtTheEnd)
{
    std::list<int> list = {1, 2};
    ko::misc::CGenericIterator<std::list<int>> it(list);
    EXPECT_TRUE(it.IsValid());
    EXPECT_EQ(it.Get(), 1);
    it.Get() = 5;
    it.Next();
    EXPECT_EQ(it.Get(), 2);
    it.Next();
    EXPECT_TRUE(it.IsEnd());
    it.Next(); // never past the end
    EXPECT_TRUE(it.IsEnd());
    EXPECT_EQ(list.front(), 5);

    // A default-built iterator, const or not, walks nothing and is at its end at once.
    EXPECT_TRUE(ko::misc::CGenericIterator<std::list<int>>().IsEnd());
    EXPECT_TRUE(ko::misc::CConstGenericIterator<std::list<int>>().IsEnd());

    std::vector<int> empty;
    EXPECT_TRUE(ko::misc::MakeGenericIterator(empty).IsEnd());
    const std::vector<int> numbers = {7};
    auto c = ko::misc::MakeGenericIterator(numbers);
    // Made from a const container, the iterator is the const kind.
    static_assert(decltype(c)::IsConstIterator);
    EXPECT_EQ(c.Get(), 7);
    c.Next();
    EXPECT_FALSE(c.IsValid());
}

class TreeHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lua = std::make_unique<CLua>("", false);
        scriptfix::Bind(*lua);
        // The script records tree, event, node and other ids in "seen", with "nil" when no other
        // node is passed, and answers true only for event 3.
        ASSERT_TRUE(lua->Run(std::string(R"(
            tree = {}
            function tree.OnEvent(t, event, node, other)
                seen = t.id .. ',' .. event .. ',' .. node.id .. ',' .. tostring(other and other.id)
                return event == 3
            end
        )")));
    }

    ReportCapture reports;
    std::unique_ptr<CLua> lua;
    scriptfix::Tree tree;
    scriptfix::Node node{5};
    scriptfix::Node other{6};
};

TEST_F(TreeHandlerTest, CallsTheNamedFunctionWithTheTreeEventAndNodes)
{
    // The name is the handler's own copy: the caller's text may change or go.
    char name[] = "tree.OnEvent";
    Handler handler(name, *lua);
    // Every character but the terminator is overwritten, so a handler that kept only the caller's
    // pointer would look up a wrong name.
    std::memset(name, 'x', sizeof(name) - 1);

    EXPECT_TRUE(handler(tree, 3, node, &other));
    EXPECT_EQ(Eval(*lua, "seen"), "1,3,5,6");
    EXPECT_FALSE(handler(tree, 4, node, nullptr));
    EXPECT_EQ(Eval(*lua, "seen"), "1,4,5,nil");
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(TreeHandlerTest, MissingFunctionIsReportedAndAnswersFalse)
{
    Handler handler("tree.Nothing", *lua);
    EXPECT_FALSE(handler(tree, 3, node, nullptr));
    EXPECT_EQ(reports.Last(), "CallLuaFunction: error - can't find function tree.Nothing.");
}

TEST_F(TreeHandlerTest, DoesNothingOnceItsStateIsGone)
{
    Handler handler("tree.OnEvent", *lua);
    // The state is destroyed before the call; the handler must neither call into it nor report.
    lua.reset();
    EXPECT_FALSE(handler(tree, 3, node, &other));
    EXPECT_TRUE(reports.Reports().empty());
}

} // namespace
