/*
 * Keeps one process-wide manager that owns every clip, makes clips over data sources and advances
 * them all from one Update call. Create builds the manager once and sends its log to the standard
 * output. A clip is added only once it has opened, and it is handed whichever audio factory is set
 * at that moment.
 */
#include "platform/video/TheoraVideoManager.h"

#include <algorithm>
#include <cstdio>

namespace ko::platform
{

namespace
{

std::unique_ptr<TheoraVideoManager>& Holder()
{
    // Function-local, so it is built on first use and lives until DestroyForTests or the end of
    // the run.
    static std::unique_ptr<TheoraVideoManager> manager;
    return manager;
}

void PrintLine(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

TheoraVideoManager* TheoraVideoManager::GetInstance()
{
    return Holder().get();
}

// A second call returns the existing manager and leaves its log as it is.
TheoraVideoManager& TheoraVideoManager::Create()
{
    if (!Holder())
    {
        Holder().reset(new TheoraVideoManager());
        Holder()->m_Log = PrintLine;
    }
    return *Holder();
}

void TheoraVideoManager::DestroyForTests()
{
    Holder().reset();
}

void TheoraVideoManager::SetAudioInterfaceFactory(std::unique_ptr<TheoraAudioInterfaceFactory> factory)
{
    m_Factory = std::move(factory);
}

void TheoraVideoManager::SetMaxFrameSize(uint32_t width, uint32_t height)
{
    m_MaxWidth = width;
    m_MaxHeight = height;
}

TheoraVideoClip* TheoraVideoManager::CreateVideoClip(std::unique_ptr<TheoraDataSource> source)
{
    if (!source) return nullptr;
    if (m_Log) m_Log("Creating video from data source: " + source->GetName());
    std::unique_ptr<TheoraVideoClip> clip(new TheoraVideoClip(std::move(source)));
    // A clip that fails to open is destroyed here, and its source with it.
    if (!clip->Open(m_MaxWidth, m_MaxHeight)) return nullptr;
    clip->AttachAudio(m_Factory.get());
    m_Clips.push_back(std::move(clip));
    return m_Clips.back().get();
}

void TheoraVideoManager::DestroyVideoClip(TheoraVideoClip* clip)
{
    auto it = std::find_if(m_Clips.begin(), m_Clips.end(), [clip](const auto& c) { return c.get() == clip; });
    // A pointer the manager does not hold is ignored.
    if (it != m_Clips.end()) m_Clips.erase(it);
}

void TheoraVideoManager::Update(float timeIncrease)
{
    for (const auto& clip : m_Clips) clip->Update(timeIncrease);
}

} // namespace ko::platform
