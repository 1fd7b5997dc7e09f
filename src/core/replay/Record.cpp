/*
 * Records GUI input into one shared event list and saves it as a replay file. Each
 * CRecordingInputSink call hands its arguments to CRecord::AddEvent and then forwards the call
 * unchanged. AddEvent packs a mouse point into the extra field, and Append keeps an event only
 * between Start and Stop, timing it from the last Start. SaveEvents encodes the whole list and
 * writes it to the mapped replay path.
 */
#include "core/replay/Record.h"

#include "core/files/Files.h"
#include "core/text/String.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ko::replay
{

namespace
{
int64_t AppTime()
{
    IReplayHost* host = GetReplayHost();
    return host ? host->GetAppTime() : 0;
}

int16_t ClampToInt16(int v)
{
    // Out-of-range coordinates saturate: 40000 becomes 32767 and -40000 becomes -32768.
    return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v);
}

} // namespace

CRecord& CRecord::Instance()
{
    static CRecord instance;
    return instance;
}

void CRecord::Start()
{
    m_Recording = true;
    m_StartTime = AppTime();
}

void CRecord::Stop()
{
    m_Recording = false;
}

void CRecord::AddEvent(int kind, int modifiers, int value, int x, int y)
{
    // The uint16_t cast keeps the bit pattern so X() and Y() read the sign back: x -5, y 3 gives
    // extra 0x0003FFFB.
    const uint16_t ux = static_cast<uint16_t>(ClampToInt16(x));
    const uint16_t uy = static_cast<uint16_t>(ClampToInt16(y));
    Append(kind, modifiers, value, uint32_t(ux) | uint32_t(uy) << 16);
}

void CRecord::AddEvent(int kind, int modifiers, int value, uint32_t extra)
{
    Append(kind, modifiers, value, extra);
}

void CRecord::Append(int kind, int modifiers, int value, uint32_t extra)
{
    // Calls made before Start or after Stop are dropped, as is any kind outside 0 to 7.
    if (!m_Recording || kind < EventMouseDown || kind > EventChar) return;
    int64_t time = AppTime() - m_StartTime;
    // The record stores 32-bit milliseconds, so a longer span saturates rather than wrapping.
    if (time > INT32_MAX) time = INT32_MAX;
    if (time < INT32_MIN) time = INT32_MIN;
    EventRecord event;
    event.time = static_cast<int32_t>(time);
    event.kind = static_cast<uint8_t>(kind);
    // Only four modifier bits fit, because the encoded byte shares its other nibble with the kind.
    event.modifiers = static_cast<uint8_t>(modifiers & 0x0F);
    // Negative wheel steps keep their sign as 16-bit two's complement.
    event.value = static_cast<uint16_t>(value);
    event.extra = extra;
    m_Events.push_back(event);
}

bool CRecord::SaveEvents(const std::u16string& fileName) const
{
    const std::vector<uint8_t> bytes = EncodeReplay(m_Events);
    const std::string path = ReplayFilePath(fileName);
    // An empty path returns false without any write being tried.
    return !path.empty() && core::WriteFileAtomic(Utf8ToWide(path), bytes.data(), bytes.size());
}

void CRecord::DrawIndicator(IMarkRenderer& renderer) const
{
    if (!m_Recording) return;
    // Draws a 50 by 50 square at the virtual screen's top-left corner in opaque red.
    const MarkPoint square[4] = {{0, 0}, {50, 0}, {50, 50}, {0, 50}};
    renderer.FillPoly4(square, 0xFFFF0000u);
}

void CRecord::ResetForTests()
{
    m_Recording = false;
    m_StartTime = 0;
    m_Events.clear();
}

void CRecordingInputSink::OnMouseDown(int x, int y, int button, int modifiers)
{
    CRecord::Instance().AddEvent(EventMouseDown, modifiers, button, x, y);
    m_Target.OnMouseDown(x, y, button, modifiers);
}

void CRecordingInputSink::OnMouseUp(int x, int y, int button, int modifiers)
{
    CRecord::Instance().AddEvent(EventMouseUp, modifiers, button, x, y);
    m_Target.OnMouseUp(x, y, button, modifiers);
}

void CRecordingInputSink::OnMouseMove(int x, int y, int modifiers)
{
    CRecord::Instance().AddEvent(EventMouseMove, modifiers, 0, x, y);
    m_Target.OnMouseMove(x, y, modifiers);
}

void CRecordingInputSink::OnDoubleClick(int x, int y, int modifiers)
{
    CRecord::Instance().AddEvent(EventDoubleClick, modifiers, 0, x, y);
    m_Target.OnDoubleClick(x, y, modifiers);
}

void CRecordingInputSink::OnMouseWheel(int x, int y, int steps, int modifiers)
{
    CRecord::Instance().AddEvent(EventMouseWheel, modifiers, steps, x, y);
    m_Target.OnMouseWheel(x, y, steps, modifiers);
}

void CRecordingInputSink::OnKeyDown(int key, int modifiers, uint32_t lParam)
{
    // Key events keep the full lParam as extra, with nothing clamped.
    CRecord::Instance().AddEvent(EventKeyDown, modifiers, key, lParam);
    m_Target.OnKeyDown(key, modifiers, lParam);
}

void CRecordingInputSink::OnKeyUp(int key, int modifiers, uint32_t lParam)
{
    CRecord::Instance().AddEvent(EventKeyUp, modifiers, key, lParam);
    m_Target.OnKeyUp(key, modifiers, lParam);
}

void CRecordingInputSink::OnChar(char16_t character, int modifiers, uint32_t lParam)
{
    // A UTF-16 unit fits the 16-bit value field exactly.
    CRecord::Instance().AddEvent(EventChar, modifiers, character, lParam);
    m_Target.OnChar(character, modifiers, lParam);
}

} // namespace ko::replay
