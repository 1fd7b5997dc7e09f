// The file watcher: a thread per watched file, or a poll at an interval, comparing last write times.
#include "lua/host/FileWatcher.h"

#include "core/time/Clock.h"

#include <chrono>
#include <sys/stat.h>

#include "core/text/String.h"

namespace ko::misc
{

namespace
{
std::atomic<bool> g_Disabled{false};

std::string NativePath(const std::u16string& path)
{
    std::string p = ko::WideToUtf8(path);
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// The last write time by path, so a file replaced by a rename (as editors save) is still seen.
bool LastWrite(const std::string& path, int64_t& out)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    out = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}
} // namespace

CFileWatcher::CFileWatcher(bool threaded, int intervalMs) : m_Threaded(threaded), m_Interval(intervalMs) {}

CFileWatcher::~CFileWatcher()
{
    ClearWatches(true);
}

void CFileWatcher::SetDisabled(bool disabled)
{
    g_Disabled = disabled;
}
bool CFileWatcher::IsDisabled()
{
    return g_Disabled;
}

bool CFileWatcher::WatchFile(const std::u16string& path, bool changed)
{
    if (g_Disabled) return false;
    for (const Entry& e : m_Entries)
        if (e.path == path) return true;
    Entry& entry = m_Entries.emplace_back();
    entry.path = path;
    entry.nativePath = NativePath(path);
    entry.changed = changed;
    if (m_Threaded)
    {
        // The time is read before the thread starts, so a change made right after this call is seen.
        const bool exists = LastWrite(entry.nativePath, entry.lastWrite);
        // Running is set before the thread starts, so ClearWatches never removes an entry under it.
        entry.running = true;
        entry.thread = std::thread(&CFileWatcher::Watch, &entry, exists);
        return true;
    }
    if (!LastWrite(entry.nativePath, entry.lastWrite)) return false;
    entry.hasHandle = true;
    entry.watchTick = ko::core::GetTickCountMs();
    return true;
}

void CFileWatcher::Watch(Entry* entry, bool exists)
{
    int64_t seen = entry->lastWrite;
    if (exists)
    {
        std::unique_lock<std::mutex> lock(entry->wakeLock);
        while (!entry->stop)
        {
            entry->wake.wait_for(lock, std::chrono::milliseconds(1000),
                                 [entry] { return entry->stop.load(); });
            if (entry->stop) break;
            int64_t now = 0;
            if (LastWrite(entry->nativePath, now) && now != seen)
            {
                seen = now;
                entry->changed = true;
            }
        }
    }
    entry->running = false;
}

bool CFileWatcher::IsFilesChanged()
{
    if (!m_Threaded)
    {
        const uint32_t now = ko::core::GetTickCountMs();
        for (Entry& e : m_Entries)
        {
            if (!e.hasHandle || e.changed) continue;
            if (now - e.watchTick <= static_cast<uint32_t>(m_Interval)) continue;
            int64_t t = 0;
            if (LastWrite(e.nativePath, t) && t != e.lastWrite)
            {
                e.lastWrite = t;
                e.changed = true;
            }
        }
    }
    for (const Entry& e : m_Entries)
        if (e.changed) return true;
    return false;
}

std::vector<std::u16string> CFileWatcher::GetChangedFiles() const
{
    std::vector<std::u16string> files;
    files.reserve(10);
    for (const Entry& e : m_Entries)
        if (e.changed) files.push_back(e.path);
    return files;
}

void CFileWatcher::ResetChanges()
{
    for (Entry& e : m_Entries) e.changed = false;
}

void CFileWatcher::ClearWatches(bool wait)
{
    for (Entry& e : m_Entries)
    {
        {
            std::lock_guard<std::mutex> lock(e.wakeLock);
            e.stop = true;
        }
        e.wake.notify_all();
    }
    if (m_Threaded && !wait) return;
    for (auto it = m_Entries.begin(); it != m_Entries.end();)
    {
        it->hasHandle = false;
        if (it->thread.joinable()) it->thread.join();
        it = m_Entries.erase(it);
    }
}

} // namespace ko::misc
