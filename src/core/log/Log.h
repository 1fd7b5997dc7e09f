// The one text log of the process and the message boxes, which are always logged before (or instead
// of) being shown.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>

enum LogLevel
{
    LogTrace = 0,
    LogInfo = 1,
    LogWarning = 2,
    LogError = 3
};

class CLog
{
public:
    static CLog& Instance();

    // Opens (truncating) the log file; its first line is "log created". Lines printed before this are
    // dropped. When the file cannot be opened the log goes to standard error; returns whether the file
    // opened.
    bool Open(const std::u16string& path);
    bool Open(const std::string& utf8Path);

    void Print(const char* channel, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void PrintW(const char* channel, int level, const char16_t* format, ...);
    // Writes text as it stands, with no formatting.
    void Write(const char* channel, int level, const std::string& text);
    // A line the player must see too (a start or a run that ends): written, and on standard error, where a
    // player who started the game from a terminal looks.
    void WriteAndTell(const char* channel, int level, const std::string& text);
    void Flush();

    bool IsOpen() const { return m_File != nullptr; }

    // From now until Open, warnings and errors go to standard error instead of being dropped: the
    // problems of a start (its string table, "game.xml", "game.pack") come before the log file exists.
    void ReportEarlyProblems();
    // True the first time the key (a kind of problem and its place) is asked for since the log opened:
    // damage found again and again is reported once per start. At most kMaxReportKeys keys are kept for
    // each kind; past them, false for that kind only, so one kind's flood never silences another's.
    static constexpr std::size_t kMaxReportKeys = 1024;
    bool IsFirstReport(const char* kind, const std::string& place);
    const std::string& Path() const { return m_Path; }

    // Tests only: every line is also handed to the capture as "[channel][level]: text", opened or not.
    void SetCaptureForTests(std::function<void(const std::string&)> capture);
    // Tests only: closes the file.
    void ResetForTests();

private:
    CLog() = default;
    ~CLog();
    void WriteLine(uint32_t elapsedMs, const char* channel, int level, const std::string& text);
    // After a write to the file: false when it failed (a full disk), which is said once on standard error.
    bool CheckWritten();
    void WriteToStandardError(const char* channel, int level, const std::string& text);
    void Close();

    FILE* m_File = nullptr;
    bool m_OwnsFile = false;
    uint32_t m_StartTick = 0;
    std::string m_Path;
    bool m_EarlyToStandardError = false;
    bool m_WriteFailureTold = false;
    struct ReportedKind
    {
        std::set<std::string> places;
        bool full = false;
    };
    std::map<std::string, ReportedKind> m_Reported;
    std::function<void(const std::string&)> m_Capture;
};

namespace message
{
// The platform's way of showing a box; without one, boxes are only logged.
using BoxHandler = std::function<int(const std::string& captionUtf8, const std::string& textUtf8)>;
void SetBoxHandler(BoxHandler handler);

int ShowA(const char* caption, const char* text);
int ShowW(const char16_t* caption, const char16_t* text);
int ShowDefaultA(const char* text);
int ShowDefaultW(const char16_t* text);
void Supress(bool suppress);
bool IsSupressed();
} // namespace message

int ShowMessageFormatA(const char* caption, const char* format, ...) __attribute__((format(printf, 2, 3)));
