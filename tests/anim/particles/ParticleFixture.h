// A scratch game folder with particle declarations, a hand-moved clock and a fixed random sequence, shared
// by the particle tests.
#pragma once

#include "anim/particles/ParticleStatistics.h"
#include "anim/particles/ParticleSystem.h"
#include "anim/particles/ParticlesLoader.h"
#include "core/files/GamePack.h"
#include "core/math/Random.h"
#include "core/time/TimeManager.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ko::graphics::testing
{

class ParticleWorld
{
public:
    ParticleWorld() : cwd(folder.Path()) { Reset(); }
    ~ParticleWorld() { Reset(); }
    ParticleWorld(const ParticleWorld&) = delete;
    ParticleWorld& operator=(const ParticleWorld&) = delete;

    static void Reset()
    {
        CParticlesLoader::ResetForTests();
        CParticleStatistics::ResetForTests();
        core::CGamePack::ResetForTests();
        core::CTimeManager::ResetForTests();
        misc::ResetRandomForTests();
    }

    // Declares the templates (each a "<particle .../>" element) and loads them.
    void Declare(const std::string& particles)
    {
        folder.Write("properties/particle.xml",
                     "<?xml version=\"1.0\"?>\n<particles>" + particles + "</particles>");
        core::CGamePack::ResetForTests();
        ASSERT_TRUE(CParticlesLoader::Instance().Load());
    }

    // A system on a new timer of the root group, loaded from the template of that id.
    std::unique_ptr<CParticleSystem> Make(const char* id)
    {
        auto system = std::make_unique<CParticleSystem>(core::CTimeManager::Instance().AttachTimer());
        EXPECT_TRUE(system->LoadById(StringA88(id))) << id;
        system->Reset();
        return system;
    }

    ko::test::TempFolder folder;
    ko::test::ScopedCurrentDir cwd;
    ko::test::ManualClock clock{1000.0};
    ko::test::LogCapture log;
};

} // namespace ko::graphics::testing
