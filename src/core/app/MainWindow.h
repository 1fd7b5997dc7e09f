// A window as the widget manager's main-window switching sees it. The GUI's base window implements
// this; the manager holds windows through intrusive pointers built on the window's own count.
#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

namespace ko
{
namespace core
{

class IRenderer;

class IMainWindow
{
public:
    // Widget flags the manager reads.
    static constexpr uint32_t FlagDisabled = 2;
    static constexpr uint32_t FlagDead = 8;

    virtual ~IMainWindow() {}
    virtual void AddWindowRef() = 0;
    virtual void ReleaseWindowRef() = 0;

    virtual void OnOpen() = 0;
    // A window may refuse to close as a child window; the manager's switch of main windows does not ask.
    virtual bool OnClose() = 0;
    virtual uint32_t GetFlags() const = 0;
    virtual void Update() = 0;
    virtual void Draw(IRenderer& renderer) = 0;
    // The child (modal) window, null when there is none.
    virtual IMainWindow* GetChildMainWindow() const = 0;
};

inline void intrusive_ptr_add_ref(IMainWindow* window)
{
    window->AddWindowRef();
}
inline void intrusive_ptr_release(IMainWindow* window)
{
    window->ReleaseWindowRef();
}

typedef boost::intrusive_ptr<IMainWindow> MainWindowPtr;

} // namespace core
} // namespace ko
