// Watches files for changes to their last write time, polled at an interval or by the one process-wide
// thread that serves every threaded watcher; used to reload changed scripts. A child made by fork keeps
// the watches it inherits: its first check (IsFilesChanged) or watch starts a thread of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace ko::misc
{

class CFileWatcher
{
public:
    // The most files one watcher watches: far beyond a game's scripts. Past it a file is refused, and the
    // first refusal is logged.
    static constexpr std::size_t MaxWatches = 4096;

    CFileWatcher(bool threaded, int intervalMs);
    ~CFileWatcher();
    CFileWatcher(const CFileWatcher&) = delete;
    CFileWatcher& operator=(const CFileWatcher&) = delete;

    // Every spelling of one file (separators doubled or backslashed, "." and ".." steps, relative or
    // absolute) is one entry, reported under the spelling first given.
    bool WatchFile(const std::u16string& path, bool changed);
    bool IsFilesChanged();
    std::vector<std::u16string> GetChangedFiles() const;
    void ResetChanges();
    // The changed files, each change taken as it is listed: one noticed after that (a file saved again
    // while the last change is handled) is reported again.
    std::vector<std::u16string> TakeChangedFiles();
    void ClearWatches(bool wait);

    // Process-wide switch: while set, WatchFile watches nothing.
    static void SetDisabled(bool disabled);
    static bool IsDisabled();

    std::size_t WatchCount() const { return m_Entries.size(); }

private:
    struct Entry
    {
        std::u16string path;
        std::string key;
        std::size_t hash = 0;
        std::string nativePath;
        std::atomic<bool> stop{false};
        std::atomic<bool> changed{false};
        // The file's time could be read when the watch began; an entry without it is never checked.
        bool hasHandle = false;
        // Threaded: read and written by the watching thread only, once the entry is listed.
        int64_t lastWrite = 0;
        uint32_t watchTick = 0;
    };
    // The watching thread: checks every threaded watcher's files once a second while any has entries.
    static void WatchAll();
    // Starts the watching thread unless it runs; called with the list locked.
    static void StartThread();
    // One check of this watcher's files, on the watching thread with the list locked.
    void CheckFiles();
    void Unlist();

    std::list<Entry> m_Entries;
    bool m_Threaded;
    int m_Interval;
    bool m_Listed = false;
    bool m_Refused = false;
};

} // namespace ko::misc
