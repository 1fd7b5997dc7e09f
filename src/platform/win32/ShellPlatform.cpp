/*
 * Holds the parts of the shell platform that do not depend on the backend: registered message ids,
 * the message queue, the held modifier keys, and instance mutexes built on CInstanceLock. A mutex
 * handle is a map key counting up from 1, so it is never null. A broadcast of a registered message
 * goes out by name through each lock this process does not hold. DeliverInstanceNotices turns
 * names received by held locks back into queued messages. The file also keeps the current-platform
 * pointer and picks the backend, through a test factory when one is installed.
 */
#include "platform/win32/ShellPlatform.h"

#include "platform/win32/InstanceLock.h"
#include "platform/win32/Utf16.h"
#include "platform/win32/sdl/SdlShellPlatform.h"

#include <algorithm>
#include <cstdint>

namespace ko
{
namespace platform
{

namespace
{
CShellPlatform* g_CurrentPlatform = nullptr;

ShellPlatformFactory& TestFactory()
{
    static ShellPlatformFactory factory;
    return factory;
}
} // namespace

POINT OffsetPoint(const POINT& point, int64_t dx, int64_t dy)
{
    // The offset is first held to twice the 32-bit range, so no sum can overflow.
    auto held = [](int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // Example: point.x 2147483000 with dx 1000 gives 2147484000, which held() brings back to
    // 2147483647.
    const int64_t x = std::clamp<int64_t>(dx, INT32_MIN * 2LL, INT32_MAX * 2LL);
    const int64_t y = std::clamp<int64_t>(dy, INT32_MIN * 2LL, INT32_MAX * 2LL);
    POINT moved;
    moved.x = held(int64_t(point.x) + x);
    moved.y = held(int64_t(point.y) + y);
    return moved;
}

CShellPlatform::CShellPlatform() = default;

CShellPlatform::~CShellPlatform()
{
    // The pointer is cleared only when it still names this object, so a platform set as current
    // later is kept.
    if (g_CurrentPlatform == this) g_CurrentPlatform = nullptr;
}

UINT CShellPlatform::RegisterWindowMessage(const std::u16string& name)
{
    if (name.empty()) return 0;
    // A linear search: name i always maps to WM_REGISTERED_FIRST + i, so the third distinct name
    // gets WM_REGISTERED_FIRST + 2.
    for (size_t i = 0; i < m_RegisteredMessages.size(); ++i)
    {
        if (m_RegisteredMessages[i] == name) return static_cast<UINT>(WM_REGISTERED_FIRST + i);
    }
    // The table is full when the next id would pass WM_REGISTERED_LAST.
    if (WM_REGISTERED_FIRST + m_RegisteredMessages.size() > WM_REGISTERED_LAST) return 0;
    m_RegisteredMessages.push_back(name);
    return static_cast<UINT>(WM_REGISTERED_FIRST + m_RegisteredMessages.size() - 1);
}

bool CShellPlatform::QueueMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG msg;
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    m_Queue.push_back(msg);
    return true;
}

SHORT CShellPlatform::GetKeyState(int virtualKey)
{
    // The held keys do not say which side: the sided keys are asked live.
    const int bit = virtualKey == VK_SHIFT     ? HeldShift
                    : virtualKey == VK_CONTROL ? HeldControl
                    : virtualKey == VK_MENU    ? HeldAlt
                                               : 0;
    // m_HeldKeys stays -1 until TakeHeldKeys has seen an input message.
    if (bit == 0 || m_HeldKeys < 0) return GetAsyncKeyState(virtualKey);
    return (m_HeldKeys & bit) ? static_cast<SHORT>(0x8000) : 0;
}

bool CShellPlatform::PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window != HWND_BROADCAST) return QueueMessage(window, message, wParam, lParam);

    for (HWND w : GetTopLevelWindows()) QueueMessage(w, message, wParam, lParam);
    // Other processes only understand registered messages, which travel by name.
    if (message >= WM_REGISTERED_FIRST && message - WM_REGISTERED_FIRST < m_RegisteredMessages.size())
    {
        const std::string name = Utf16ToUtf8(m_RegisteredMessages[message - WM_REGISTERED_FIRST]);
        for (auto& entry : m_Mutexes)
        {
            // Only a lock held elsewhere has a listener. A failed SendNotice is ignored, and the
            // broadcast still returns true.
            if (!entry.second->IsHeld()) entry.second->SendNotice(name);
        }
    }
    return true;
}

void CShellPlatform::DeliverInstanceNotices()
{
    std::vector<std::string> notices;
    // Locks this process does not hold have no listening socket, so PollNotices returns at once
    // for them.
    for (auto& entry : m_Mutexes) entry.second->PollNotices(notices);
    for (const std::string& notice : notices)
    {
        const std::u16string name = Utf8ToUtf16(notice);
        for (size_t i = 0; i < m_RegisteredMessages.size(); ++i)
        {
            // A name not registered here is dropped. A match is queued to every top-level window,
            // with wParam and lParam set to 0.
            if (m_RegisteredMessages[i] != name) continue;
            for (HWND w : GetTopLevelWindows())
                QueueMessage(w, static_cast<UINT>(WM_REGISTERED_FIRST + i), 0, 0);
        }
    }
}

HANDLE CShellPlatform::CreateMutex(const std::u16string& name, bool initialOwner)
{
    std::unique_ptr<CInstanceLock> lock(new CInstanceLock(m_RuntimeFolder, Utf16ToUtf8(name)));
    const CInstanceLock::Result result = lock->Acquire();
    // This covers no folder, an unusable name and an I/O error; the caller gets no handle at all.
    if (result == CInstanceLock::Result::Unavailable)
    {
        m_LastError = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    // A lock held elsewhere still gets a handle; it is kept so that PostMessage can notify the
    // holder through it.
    m_LastError = result == CInstanceLock::Result::AlreadyHeld ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    const std::intptr_t id = m_NextMutex++;
    m_Mutexes[id] = std::move(lock);
    return reinterpret_cast<HANDLE>(id);
}

bool CShellPlatform::CloseHandle(HANDLE handle)
{
    auto it = m_Mutexes.find(reinterpret_cast<std::intptr_t>(handle));
    if (it == m_Mutexes.end()) return false;
    // Destroying the lock releases it and removes its socket file.
    m_Mutexes.erase(it);
    return true;
}

CShellPlatform* GetCurrentShellPlatform()
{
    return g_CurrentPlatform;
}

void SetCurrentShellPlatform(CShellPlatform* platform)
{
    g_CurrentPlatform = platform;
}

std::unique_ptr<CShellPlatform> CreateShellPlatform()
{
    // A factory installed by tests replaces the SDL backend; an empty std::function tests false.
    if (TestFactory()) return TestFactory()();
    return std::unique_ptr<CShellPlatform>(new CSdlShellPlatform());
}

void ReleaseThreadState()
{
    SDL_TLSCleanup();
}

void SetShellPlatformFactoryForTests(ShellPlatformFactory factory)
{
    TestFactory() = std::move(factory);
}

} // namespace platform
} // namespace ko
