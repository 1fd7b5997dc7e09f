#include "platform/flash/FlashProvider.h"

#include <gtest/gtest.h>

using namespace ko::platform;

// No Flash player exists here: no library is loaded, no control is made, and the provider says why.
TEST(FlashProvider, TheRealProviderMakesNoControl)
{
    IFlashProvider& provider = GetFlashProvider();
    EXPECT_FALSE(provider.Open());
    EXPECT_EQ(provider.CreateControl(), nullptr);
    EXPECT_EQ(provider.CreateRegisteredControl(), nullptr);
    EXPECT_EQ(provider.GetFlashVersion(), 0.0f);
    ASSERT_NE(provider.GetMissingControlWarning(), nullptr);
    EXPECT_NE(std::string(provider.GetMissingControlWarning()).find("Flash"), std::string::npos);
    provider.Close();
}
