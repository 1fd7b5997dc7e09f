#include "game/sound/TrackManager.h"

#include <memory>

namespace game
{

namespace
{
std::unique_ptr<CTrackManager>& Holder()
{
    static std::unique_ptr<CTrackManager> manager;
    return manager;
}
} // namespace

CTrackManager& CTrackManager::Instance()
{
    std::unique_ptr<CTrackManager>& manager = Holder();
    if (!manager) manager.reset(new CTrackManager());
    return *manager;
}

void CTrackManager::ResetForTests()
{
    Holder().reset();
}

void CTrackManager::SetVolume(float volume)
{
    m_MusicVolume = volume;
}

} // namespace game
