// The input player: loads a replay file and, while playing, feeds each event into the GUI's input entry
// points when its time has come; real input is ignored meanwhile and message boxes stay hidden.
#pragma once

#include "core/replay/ReplayEvent.h"
#include "core/replay/ReplayHost.h"

#include <cstddef>
#include <string>
#include <vector>

namespace ko::replay
{

class CPlayback
{
public:
    static CPlayback& Instance();

    // False for a missing or damaged file. A missing file keeps the events held before; a damaged one
    // (reported in a message box) leaves none.
    bool LoadEvents(const std::u16string& fileName);
    void Start();
    void Stop();
    bool IsPlaying() const { return m_Playing; }

    // Once per frame: plays every event whose time lies strictly before the elapsed time.
    void Update(IInputSink& sink);
    void DrawIndicator(IMarkRenderer& renderer) const;

    std::size_t GetEventCount() const { return m_Events.size(); }

    // Tests only.
    void ResetForTests();

private:
    CPlayback() = default;
    void Play(const EventRecord& event, IInputSink& sink);

    bool m_Playing = false;
    std::vector<EventRecord> m_Events;
    std::size_t m_Next = 0;
    double m_StartTime = 0;
    bool m_BoxesWereSupressed = false;
    unsigned m_Generation = 0; // changes whenever start, stop or a load changes what is played
};

// The Ctrl+Alt+P toggle: stops a running playback, otherwise loads the file and starts it (also when
// the load failed: a missing file plays what was loaded before, a damaged one ends at the next update).
void TogglePlayback(const std::u16string& fileName);

// The keys (with Ctrl and Alt held) that toggle playback.
inline bool IsPlaybackToggleKey(uint32_t virtualKey)
{
    return virtualKey == 0x50 || virtualKey == 0x70;
}

} // namespace ko::replay
