#include "core/replay/Playback.h"

#include "core/log/Log.h"

#include <cstdio>
#include <sys/stat.h>

namespace ko::replay
{

namespace
{
int64_t AppTime()
{
    IReplayHost* host = GetReplayHost();
    return host ? host->GetAppTime() : 0;
}

void ReportDamagedFile()
{
    message::ShowA(
        "Ошибка", "Невозможно загрузить файл с данными!\n Файл испорчен либо сохранен другой версией движка");
}

uint32_t Read32(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

enum class ReadResult
{
    Ok,
    Missing,
    Damaged
};

// Reads a replay file: the header, then the declared number of records. Bytes after them are not read;
// a file too short for its count is damaged (its count is never trusted before the size is known).
ReadResult ReadReplayFile(const std::string& path, std::vector<EventRecord>& events)
{
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (!file) return ReadResult::Missing;
    struct stat info;
    // A folder of that name opens on this system but holds no file: read as a file that cannot be opened.
    if (::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode))
    {
        std::fclose(file);
        return ReadResult::Missing;
    }
    ReadResult result = ReadResult::Damaged;
    uint8_t header[kReplayHeaderSize];
    if (std::fread(header, 1, sizeof header, file) == sizeof header && Read32(header) == kEventRecordSize)
    {
        const uint64_t count = Read32(header + 4);
        const uint64_t expected = kReplayHeaderSize + count * kEventRecordSize;
        if (static_cast<uint64_t>(info.st_size) >= expected)
        {
            std::vector<uint8_t> bytes(static_cast<std::size_t>(count * kEventRecordSize));
            if (std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size())
            {
                events.reserve(static_cast<std::size_t>(count));
                for (std::size_t at = 0; at < bytes.size(); at += kEventRecordSize)
                    events.push_back(DecodeRecord(bytes.data() + at));
                result = ReadResult::Ok;
            }
        }
    }
    std::fclose(file);
    return result;
}
} // namespace

CPlayback& CPlayback::Instance()
{
    static CPlayback instance;
    return instance;
}

bool CPlayback::LoadEvents(const std::u16string& fileName)
{
    std::vector<EventRecord> events;
    const ReadResult result = ReadReplayFile(ReplayFilePath(fileName), events);
    // A file that cannot be opened leaves the events as they were; one that opens replaces them, with
    // nothing when it is damaged.
    if (result == ReadResult::Missing) return false;
    if (result == ReadResult::Damaged) ReportDamagedFile();
    m_Events = std::move(events);
    ++m_Generation;
    return result == ReadResult::Ok;
}

void CPlayback::Start()
{
    if (!m_Playing) m_BoxesWereSupressed = message::IsSupressed();
    // Nobody is at the keyboard to answer a box while the replay drives the game.
    message::Supress(true);
    m_Playing = true;
    m_StartTime = static_cast<double>(AppTime());
    m_Next = 0;
    ++m_Generation;
}

void CPlayback::Stop()
{
    if (!m_Playing) return;
    m_Playing = false;
    message::Supress(m_BoxesWereSupressed);
    ++m_Generation;
}

void CPlayback::Update(IInputSink& sink)
{
    if (!m_Playing) return;
    const int64_t elapsed = static_cast<int64_t>(static_cast<double>(AppTime()) - m_StartTime);
    const unsigned generation = m_Generation;
    while (m_Next < m_Events.size() && m_Events[m_Next].time < elapsed)
    {
        // A copy: the call may reach scripts that stop, restart or reload the player.
        const EventRecord event = m_Events[m_Next++];
        Play(event, sink);
        if (m_Generation != generation) return;
    }
    if (m_Next >= m_Events.size()) Stop();
}

void CPlayback::Play(const EventRecord& event, IInputSink& sink)
{
    const int mods = event.modifiers;
    switch (event.kind)
    {
    case EventMouseDown:
        sink.OnMouseDown(event.X(), event.Y(), event.value, mods);
        break;
    case EventMouseUp:
        sink.OnMouseUp(event.X(), event.Y(), event.value, mods);
        break;
    case EventMouseMove:
        sink.OnMouseMove(event.X(), event.Y(), mods);
        if (IReplayHost* host = GetReplayHost())
        {
            int clientX = 0, clientY = 0;
            VirtualToClient(event.X(), event.Y(), host->GetViewMapping(), clientX, clientY);
            host->SetCursorClientPos(clientX, clientY);
        }
        break;
    case EventDoubleClick:
        sink.OnDoubleClick(event.X(), event.Y(), mods);
        break;
    case EventMouseWheel:
        sink.OnMouseWheel(event.X(), event.Y(), event.SignedValue(), mods);
        break;
    case EventKeyDown:
        sink.OnKeyDown(event.value, mods, event.extra);
        break;
    case EventKeyUp:
        sink.OnKeyUp(event.value, mods, event.extra);
        break;
    case EventChar:
        sink.OnChar(static_cast<char16_t>(event.value), mods, event.extra);
        break;
    default:
        break; // kinds no version of the recorder writes
    }
}

void CPlayback::DrawIndicator(IMarkRenderer& renderer) const
{
    if (!m_Playing) return;
    const MarkPoint triangle[4] = {{0, 0}, {40, 25}, {40, 25}, {0, 50}};
    renderer.FillPoly4(triangle, 0xFF00FF00u);
}

void CPlayback::ResetForTests()
{
    Stop();
    m_Events.clear();
    m_Next = 0;
    m_StartTime = 0;
}

void TogglePlayback(const std::u16string& fileName)
{
    CPlayback& playback = CPlayback::Instance();
    if (playback.IsPlaying())
    {
        playback.Stop();
        return;
    }
    playback.LoadEvents(fileName);
    playback.Start();
}

} // namespace ko::replay
