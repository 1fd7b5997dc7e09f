// The game's music: up to five track groups declared in "tracks_options" of "Constants", all playing
// at once. One group is heard at full volume; switching cross-fades the old one out and the new one in.
#pragma once

#include <memory>

namespace game
{

class CTrackManager
{
public:
    static CTrackManager& Instance();
    // Tests only: the next Instance starts afresh.
    static void ResetForTests();

    void SetVolume(float volume);
    float GetVolume() const { return m_MusicVolume; }

private:
    CTrackManager() = default;
    ~CTrackManager() = default;
    friend struct std::default_delete<CTrackManager>;

    float m_MusicVolume = 100;
};

} // namespace game
