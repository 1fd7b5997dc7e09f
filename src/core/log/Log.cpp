#include "core/log/Log.h"

#include "core/files/Files.h"
#include "core/time/Clock.h"
#include "core/text/String.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

CLog& CLog::Instance()
{
    // Never destroyed: objects destroyed at exit still log.
    static CLog* log = new CLog;
    return *log;
}

CLog::~CLog()
{
    Close();
}

void CLog::Close()
{
    if (m_File)
    {
        if (m_OwnsFile)
            std::fclose(m_File);
        else
            std::fflush(m_File);
    }
    m_File = nullptr;
    m_OwnsFile = false;
}

bool CLog::Open(const std::u16string& path)
{
    return Open(ko::WideToUtf8(path));
}

bool CLog::Open(const std::string& utf8Path)
{
    Close();
    m_StartTick = ko::core::GetTickCountMs();
    m_Path = utf8Path;
    m_EarlyToStandardError = false;
    m_WriteFailureTold = false;
    m_Reported.clear();
    // The file is emptied only once this process holds its lock: a second copy of the game started
    // while the first runs must not wipe the first one's log, so it logs to standard error instead.
    int fd = ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool busy = false;
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        busy = true;
        ::close(fd);
        fd = -1;
    }
    if (fd >= 0 && ::ftruncate(fd, 0) != 0)
    {
        ::close(fd);
        fd = -1;
    }
    FILE* f = fd >= 0 ? ko::core::OpenWriteStream(fd, "w") : nullptr;
    if (!f && fd >= 0) ::close(fd);
    const bool opened = f != nullptr;
    if (opened)
    {
        m_File = f;
        m_OwnsFile = true;
    }
    else
    {
        m_File = stderr;
        m_OwnsFile = false;
    }
    Write("log", LogInfo, "log created");
    if (busy)
        Print("log", LogWarning,
              "the log file \"%s\" is in use by another process; logging to standard error",
              utf8Path.c_str());
    else if (!opened)
        Print("log", LogError, "cannot open the log file \"%s\"; logging to standard error",
              utf8Path.c_str());
    return opened;
}

void CLog::WriteLine(uint32_t t, const char* channel, int level, const std::string& text)
{
    std::string line = ko::FormatA("[%02i:%02i:%02i:%03i][%s][%i]: ", static_cast<int>(t / 3600000),
                                   static_cast<int>(t / 60000 % 60), static_cast<int>(t / 1000 % 60),
                                   static_cast<int>(t % 1000), channel ? channel : "", level);
    line += text;
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), m_File);
    if (level >= LogError || !m_OwnsFile) std::fflush(m_File);
    // An error the file could not take is not lost: a failed save, say, must still be seen somewhere.
    if (!CheckWritten() && level >= LogError) WriteToStandardError(channel, level, text);
}

bool CLog::CheckWritten()
{
    if (!m_OwnsFile || !std::ferror(m_File)) return true;
    const int error = errno;
    // Writing goes on: the log picks up again once there is room.
    std::clearerr(m_File);
    if (m_WriteFailureTold) return false;
    m_WriteFailureTold = true;
    // The log cannot say it itself, so it is said as the problems before the log opens are.
    const std::string line = "[log][3]: cannot write the log file \"" + m_Path +
                             "\": " + std::strerror(error) +
                             "; its lines are lost until there is room, but its errors are written here\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return false;
}

void CLog::WriteToStandardError(const char* channel, int level, const std::string& text)
{
    const std::string line =
        std::string("[") + (channel ? channel : "") + "][" + std::to_string(level) + "]: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void CLog::Write(const char* channel, int level, const std::string& text)
{
    if (m_Capture)
        m_Capture(std::string("[") + (channel ? channel : "") + "][" + std::to_string(level) + "]: " + text);
    if (m_File)
        WriteLine(ko::core::GetTickCountMs() - m_StartTick, channel, level, text);
    else if (m_EarlyToStandardError && level >= LogWarning)
        WriteToStandardError(channel, level, text);
}

void CLog::WriteAndTell(const char* channel, int level, const std::string& text)
{
    Write(channel, level, text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

void CLog::ReportEarlyProblems()
{
    if (!m_File) m_EarlyToStandardError = true;
}

bool CLog::IsFirstReport(const char* kind, const std::string& place)
{
    ReportedKind& reported = m_Reported[kind ? kind : ""];
    if (reported.places.count(place)) return false;
    // The keys stay few however many places a session damages (scripts loading groups of their own with
    // new ids): past the bound a new problem of that kind is no longer told apart, and that is said once.
    // The kinds are the engine's own few, so every other kind is still said.
    if (reported.places.size() >= kMaxReportKeys)
    {
        if (!reported.full)
            Print("log", LogWarning,
                  "%zu different problems of the kind \"%s\" were said; later ones are not", kMaxReportKeys,
                  kind ? kind : "");
        reported.full = true;
        return false;
    }
    reported.places.insert(place);
    return true;
}

void CLog::Print(const char* channel, int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = ko::VFormatNarrow(format, args);
    va_end(args);
    Write(channel, level, text);
}

void CLog::PrintW(const char* channel, int level, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::u16string text = ko::VFormatWide(format, args);
    va_end(args);
    Write(channel, level, ko::WideToUtf8(text));
}

void CLog::Flush()
{
    if (!m_File) return;
    std::fflush(m_File);
    CheckWritten();
}

void CLog::SetCaptureForTests(std::function<void(const std::string&)> capture)
{
    m_Capture = std::move(capture);
}

void CLog::ResetForTests()
{
    Close();
    m_Path.clear();
    m_EarlyToStandardError = false;
    m_WriteFailureTold = false;
    m_Reported.clear();
}

namespace message
{
namespace
{
bool g_Supressed = true;
BoxHandler& Handler()
{
    static BoxHandler handler;
    return handler;
}

int Show(const std::string& caption, const std::string& text)
{
    CLog::Instance().Write("message", LogInfo, "caption: " + caption + "\nmessage: " + text);
    CLog::Instance().Flush();
    if (g_Supressed || !Handler()) return 0;
    return Handler()(caption, text);
}
} // namespace

void SetBoxHandler(BoxHandler handler)
{
    Handler() = std::move(handler);
}

int ShowA(const char* caption, const char* text)
{
    return Show(caption ? caption : "", text ? text : "");
}

int ShowW(const char16_t* caption, const char16_t* text)
{
    return Show(ko::WideToUtf8(caption ? caption : u""), ko::WideToUtf8(text ? text : u""));
}

int ShowDefaultA(const char* text)
{
    return ShowA("Message", text);
}
int ShowDefaultW(const char16_t* text)
{
    return ShowW(u"Message", text);
}
void Supress(bool suppress)
{
    g_Supressed = suppress;
}
bool IsSupressed()
{
    return g_Supressed;
}
} // namespace message

int ShowMessageFormatA(const char* caption, const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return message::ShowA(caption, buffer);
}
