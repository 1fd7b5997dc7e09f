// The video-playback kit's manager: makes and destroys clips and advances them. Made once by the first
// player and kept for the whole run; it has no thread of its own, as the clips decode in their updates.
#pragma once

#include "platform/video/TheoraAudioInterface.h"
#include "platform/video/TheoraDataSource.h"
#include "platform/video/TheoraVideoClip.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ko::platform
{

class TheoraVideoManager
{
public:
    // The manager, or null before it was created.
    static TheoraVideoManager* GetInstance();
    static TheoraVideoManager& Create();
    // Tests only: destroys the manager with its clips.
    static void DestroyForTests();

    // The manager keeps the factory; clips with sound ask it for their audio interface.
    void SetAudioInterfaceFactory(std::unique_ptr<TheoraAudioInterfaceFactory> factory);
    TheoraAudioInterfaceFactory* GetAudioInterfaceFactory() const { return m_Factory.get(); }

    // Frames larger than this are refused before any decoder memory is taken.
    void SetMaxFrameSize(uint32_t width, uint32_t height);

    // Where the kit's own lines go; the standard output until one is set, nowhere when set empty.
    void SetLogFunction(std::function<void(const std::string&)> log) { m_Log = std::move(log); }

    // A clip over the source (which it keeps), writing a line naming the source to the log; null when
    // the source holds no playable Theora stream.
    TheoraVideoClip* CreateVideoClip(std::unique_ptr<TheoraDataSource> source);
    // The clip leaves the manager and is destroyed with its audio interface.
    void DestroyVideoClip(TheoraVideoClip* clip);
    // Every clip whose clock runs advances by the increment and decodes what is due.
    void Update(float timeIncrease);
    std::size_t GetClipCount() const { return m_Clips.size(); }

private:
    TheoraVideoManager() = default;

    std::unique_ptr<TheoraAudioInterfaceFactory> m_Factory;
    std::function<void(const std::string&)> m_Log;
    std::vector<std::unique_ptr<TheoraVideoClip>> m_Clips;
    uint32_t m_MaxWidth = 16384;
    uint32_t m_MaxHeight = 16384;
};

} // namespace ko::platform
