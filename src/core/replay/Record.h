// The input recorder: collects the GUI input events with their application times and saves them as a
// replay file that the player reads.
#pragma once

#include "core/replay/ReplayEvent.h"
#include "core/replay/ReplayHost.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ko::replay
{

class CRecord
{
public:
    static CRecord& Instance();

    // Events keep accumulating across starts; each start sets the origin of the times that follow.
    void Start();
    void Stop();
    bool IsRecording() const { return m_Recording; }

    // Mouse kinds (value: button or wheel steps) and key kinds (value: key code or character).
    void AddEvent(int kind, int modifiers, int value, int x, int y);
    void AddEvent(int kind, int modifiers, int value, uint32_t extra);

    // Writes the whole list; false when the file cannot be written (an old file is then left whole).
    bool SaveEvents(const std::u16string& fileName) const;

    void DrawIndicator(IMarkRenderer& renderer) const;

    const std::vector<EventRecord>& GetEvents() const { return m_Events; }

    // Tests only.
    void ResetForTests();

private:
    CRecord() = default;
    void Append(int kind, int modifiers, int value, uint32_t extra);

    bool m_Recording = false;
    int64_t m_StartTime = 0;
    std::vector<EventRecord> m_Events;
};

// Passes GUI input on to its target and, while the recorder runs, records it on the way, so what the
// widget manager received is what a replay feeds it again.
class CRecordingInputSink : public IInputSink
{
public:
    explicit CRecordingInputSink(IInputSink& target) : m_Target(target) {}

    void OnMouseDown(int x, int y, int button, int modifiers) override;
    void OnMouseUp(int x, int y, int button, int modifiers) override;
    void OnMouseMove(int x, int y, int modifiers) override;
    void OnDoubleClick(int x, int y, int modifiers) override;
    void OnMouseWheel(int x, int y, int steps, int modifiers) override;
    void OnKeyDown(int key, int modifiers, uint32_t lParam) override;
    void OnKeyUp(int key, int modifiers, uint32_t lParam) override;
    void OnChar(char16_t character, int modifiers, uint32_t lParam) override;

private:
    IInputSink& m_Target;
};

} // namespace ko::replay
