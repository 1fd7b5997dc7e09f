// Watches files for changes to their last write time, each on a thread of its own or polled at an
// interval; used to reload changed scripts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ko::misc
{

class CFileWatcher
{
public:
    CFileWatcher(bool threaded, int intervalMs);
    ~CFileWatcher();
    CFileWatcher(const CFileWatcher&) = delete;
    CFileWatcher& operator=(const CFileWatcher&) = delete;

    bool WatchFile(const std::u16string& path, bool changed);
    bool IsFilesChanged();
    std::vector<std::u16string> GetChangedFiles() const;
    void ResetChanges();
    void ClearWatches(bool wait);

    // Process-wide switch: while set, WatchFile watches nothing.
    static void SetDisabled(bool disabled);
    static bool IsDisabled();

    std::size_t WatchCount() const { return m_Entries.size(); }

private:
    struct Entry
    {
        std::u16string path;
        std::string nativePath;
        std::atomic<bool> running{false};
        std::atomic<bool> stop{false};
        std::atomic<bool> changed{false};
        bool hasHandle = false;
        int64_t lastWrite = 0;
        uint32_t watchTick = 0;
        std::thread thread;
        std::mutex wakeLock;
        std::condition_variable wake;
    };
    // The thread of one entry; exists: the file's time could be read when the watch began.
    static void Watch(Entry* entry, bool exists);

    std::list<Entry> m_Entries;
    bool m_Threaded;
    int m_Interval;
};

} // namespace ko::misc
