// The game started on the headless shell in a fresh folder: the folder is the current one and the user data
// goes under it, the clock moves by hand and the game's sound goes to the capture output.
#pragma once

#include "platform/win32/ShellPlatform.h"
#include "platform/win32/headless/HeadlessShellPlatform.h"
#include "support/AudioCapture.h"
#include "support/ManualClock.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace ko::test
{

class GameFixture : public ::testing::Test
{
protected:
    GameFixture() : xdg("XDG_DATA_HOME", (folder.Path() + "/data").c_str()), cwd(folder.Path()) {}

    // Clears the singletons the game fills; run before the shell comes and after it goes.
    virtual void Reset() = 0;

    void SetUp() override
    {
        Reset();
        ko::platform::SetShellPlatformFactoryForTests(
            [this]
            {
                std::unique_ptr<ko::platform::CHeadlessShellPlatform> p(
                    new ko::platform::CHeadlessShellPlatform());
                p->SetRuntimeFolder(folder.Path());
                platform = p.get();
                return std::unique_ptr<ko::platform::CShellPlatform>(std::move(p));
            });
    }

    void TearDown() override
    {
        ko::platform::SetShellPlatformFactoryForTests(nullptr);
        Reset();
    }

    TempFolder folder;
    ScopedEnv xdg;
    ScopedCurrentDir cwd;
    ManualClock clock{500.0};
    ScopedCaptureOutput audio; // the game's sound goes to the capture output
    ko::platform::CHeadlessShellPlatform* platform = nullptr;
};

} // namespace ko::test
