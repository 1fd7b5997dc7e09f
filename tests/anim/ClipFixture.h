// Clips loaded from XML the test writes into a scratch working folder, on a clock the test moves.
#pragma once

#include "anim/Clip.h"
#include "anim/ClipsLoader.h"
#include "core/files/GamePack.h"
#include "core/time/TimeManager.h"
#include "graphics/ImageWriters.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ko::anim_test
{

using misc::anim::CClip;
using misc::anim::CClipObject;
using misc::anim::CClipsLoader;
using misc::anim::ClipHeader;
using misc::anim::ClipObjectBase;

// A clips document around the given elements.
inline std::string ClipsXml(const std::string& body, const std::string& top = "clips")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + top + ">" + body + "</" + top + ">\n";
}

inline std::vector<uint8_t> ToBytes(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Moves application time on by ms, in frames the time manager does not clamp.
inline void TickClock(ko::test::ManualClock& clock, int ms)
{
    while (ms > 0)
    {
        const int step = ms < 400 ? ms : 400;
        clock.Advance(step);
        core::CTimeManager::Instance().Update();
        ms -= step;
    }
}

// The object records of a block, in order.
inline std::vector<const ClipObjectBase*> Records(const ClipHeader* header)
{
    std::vector<const ClipObjectBase*> out;
    if (!header) return out;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(header) + misc::anim::kClipHeaderSize;
    for (;;)
    {
        const ClipObjectBase* record = reinterpret_cast<const ClipObjectBase*>(at);
        if (record->size == 0) break;
        out.push_back(record);
        at += record->size;
    }
    return out;
}

class ClipsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core::CTimeManager::ResetForTests();
        CClipsLoader::ResetForTests();
        CClip::SetLoadHiddenObjects(true);
        core::CTimeManager::Instance().Update();
    }
    void TearDown() override
    {
        CClipsLoader::ResetForTests();
        core::CTimeManager::ResetForTests();
        CClip::SetLoadHiddenObjects(true);
    }

    void Write(const std::string& name, const std::string& text) { m_Folder.Write(name, ToBytes(text)); }

    // Writes "properties/clips.xml" and fills the registry from it.
    void LoadXml(const std::string& body, const std::string& top = "clips")
    {
        Write("properties/clips.xml", ClipsXml(body, top));
        Reload();
    }
    void Reload()
    {
        core::CGamePack::ResetForTests();
        ASSERT_TRUE(CClipsLoader::Instance().Load());
    }

    const ClipHeader* Find(const char* id) { return CClipsLoader::Instance().FindClip(StringA88(id)); }
    const ClipObjectBase* Record(const char* clip, size_t index)
    {
        const std::vector<const ClipObjectBase*> records = Records(Find(clip));
        return index < records.size() ? records[index] : nullptr;
    }

    void Tick(int ms) { TickClock(m_Clock, ms); }

    ko::test::ManualClock m_Clock{1000};
    ko::test::ScratchFolder m_Folder{"clips"};
    ko::test::LogCapture m_Log;
};

} // namespace ko::anim_test
