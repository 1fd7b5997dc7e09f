// The file watcher: one process-wide thread for every threaded watcher, or a poll at an interval,
// comparing last write times.
#include "lua/host/FileWatcher.h"

#include "core/log/Log.h"
#include "core/time/Clock.h"
#include "lua/host/LuaReport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string_view>
#include <sys/stat.h>
#include <thread>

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

// What tells the spellings of one file apart from another file: the absolute path without empty, "."
// and ".." steps.
std::string KeyOf(const std::string& nativePath)
{
    std::string path = nativePath;
    if (path.empty() || path[0] != '/')
    {
        std::error_code ec;
        path = std::filesystem::current_path(ec).generic_string() + "/" + path;
    }
    std::string key;
    for (std::size_t start = 0; start < path.size();)
    {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view step(path.data() + start, end - start);
        if (step == "..")
            key.resize(std::min(key.size(), key.rfind('/')));
        else if (!step.empty() && step != ".")
            key.append("/").append(step);
        start = end + 1;
    }
    return key;
}

// The last write time by path, so a file replaced by a rename (as editors save) is still seen.
bool LastWrite(const std::string& path, int64_t& out)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    out = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

// The threaded watchers with entries and their one thread. The lock guards the list, each listed
// watcher's entry list and the thread's own fields; the thread ends when the list is empty. running is
// also read without the lock, by a check asking whether a forked child must start a thread of its own.
struct Watching
{
    std::mutex lock;
    std::condition_variable wake;
    std::vector<CFileWatcher*> watchers;
    std::thread thread;
    std::atomic<bool> running{false};
};
// Never destroyed: a watcher may still be listed while static objects are destroyed at exit.
Watching& TheWatching()
{
    static Watching* const watching = []
    {
        auto* made = new Watching;
        // A child made by fork gets the lists whole but not the thread: its handle and the wait's state
        // are the parent's, and joining or waking them would hang. The child's first check or watch
        // starts a thread of its own (StartThread).
        pthread_atfork([] { TheWatching().lock.lock(); }, [] { TheWatching().lock.unlock(); },
                       []
                       {
                           Watching& w = TheWatching();
                           new (&w.thread) std::thread();
                           new (&w.wake) std::condition_variable();
                           w.running = false;
                           w.lock.unlock();
                       });
        return made;
    }();
    return *watching;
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
    const std::string nativePath = NativePath(path);
    const std::string key = KeyOf(nativePath);
    const std::size_t hash = std::hash<std::string>()(key);
    for (const Entry& e : m_Entries)
        if (e.hash == hash && e.key == key) return true;
    if (m_Entries.size() >= MaxWatches)
    {
        if (!m_Refused)
        {
            char text[160];
            std::snprintf(text, sizeof text,
                          "file watcher: %zu files are watched already, no more are watched",
                          m_Entries.size());
            ko::lua::LogLuaLine(LogWarning, text);
        }
        m_Refused = true;
        return false;
    }
    // Made whole before it is listed, so the watching thread never sees half an entry.
    std::list<Entry> made(1);
    Entry& entry = made.front();
    entry.path = path;
    entry.key = key;
    entry.hash = hash;
    entry.nativePath = nativePath;
    entry.changed = changed;
    if (m_Threaded)
    {
        // The time is read now, so a change made right after this call is seen.
        entry.hasHandle = LastWrite(entry.nativePath, entry.lastWrite);
        Watching& watching = TheWatching();
        std::lock_guard<std::mutex> lock(watching.lock);
        m_Entries.splice(m_Entries.end(), made);
        if (!m_Listed) watching.watchers.push_back(this);
        m_Listed = true;
        StartThread();
        return true;
    }
    m_Entries.splice(m_Entries.end(), made);
    if (!LastWrite(entry.nativePath, entry.lastWrite)) return false;
    entry.hasHandle = true;
    entry.watchTick = ko::core::GetTickCountMs();
    return true;
}

void CFileWatcher::StartThread()
{
    Watching& watching = TheWatching();
    if (watching.running) return;
    // A thread that found the list empty has already let go of the lock for good.
    if (watching.thread.joinable()) watching.thread.join();
    watching.running = true;
    watching.thread = std::thread(&CFileWatcher::WatchAll);
}

void CFileWatcher::WatchAll()
{
    Watching& watching = TheWatching();
    std::unique_lock<std::mutex> lock(watching.lock);
    while (!watching.watchers.empty())
    {
        watching.wake.wait_for(lock, std::chrono::milliseconds(1000),
                               [&watching] { return watching.watchers.empty(); });
        for (CFileWatcher* watcher : watching.watchers) watcher->CheckFiles();
    }
    watching.running = false;
}

void CFileWatcher::CheckFiles()
{
    for (Entry& e : m_Entries)
    {
        if (!e.hasHandle || e.stop) continue;
        int64_t now = 0;
        if (LastWrite(e.nativePath, now) && now != e.lastWrite)
        {
            e.lastWrite = now;
            e.changed = true;
        }
    }
}

bool CFileWatcher::IsFilesChanged()
{
    // Only in a forked child is a watcher listed while no thread runs: the parent's did not come along.
    if (m_Threaded && m_Listed && !TheWatching().running)
    {
        Watching& watching = TheWatching();
        std::lock_guard<std::mutex> lock(watching.lock);
        if (m_Listed) StartThread();
    }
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

std::vector<std::u16string> CFileWatcher::TakeChangedFiles()
{
    std::vector<std::u16string> files;
    for (Entry& e : m_Entries)
        if (e.changed.exchange(false)) files.push_back(e.path);
    return files;
}

void CFileWatcher::Unlist()
{
    Watching& watching = TheWatching();
    {
        std::lock_guard<std::mutex> lock(watching.lock);
        m_Entries.clear();
        if (!m_Listed) return;
        m_Listed = false;
        const auto listed = std::find(watching.watchers.begin(), watching.watchers.end(), this);
        if (listed != watching.watchers.end()) watching.watchers.erase(listed);
    }
    watching.wake.notify_all();
}

void CFileWatcher::ClearWatches(bool wait)
{
    if (!m_Threaded)
    {
        m_Entries.clear();
        return;
    }
    // Under the lock, so no check under way records a change after this returns; the entries stay until
    // a call that waits.
    {
        std::lock_guard<std::mutex> lock(TheWatching().lock);
        for (Entry& e : m_Entries) e.stop = true;
    }
    if (wait) Unlist();
}

} // namespace ko::misc
