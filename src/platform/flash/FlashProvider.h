// Where Flash controls come from. The control library stands in for "flash.ocx" (opened by the first
// movie, closed after the last) and the registered class for the installed control. No Flash player
// exists on this platform: the real provider makes no control and says why once, for the host to log.
#pragma once

#include "platform/flash/FlashControl.h"

#include <memory>

namespace ko::platform
{

class IFlashProvider
{
public:
    virtual ~IFlashProvider() {}
    // Loads and frees the control library; false when there is none.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // A control from the open library, or from the registered class; null when none can be had.
    virtual std::unique_ptr<IFlashControl> CreateControl() = 0;
    virtual std::unique_ptr<IFlashControl> CreateRegisteredControl() = 0;
    // The registered control's version (major version in the integer part); 0 without one.
    virtual float GetFlashVersion() = 0;
    // Why no control could be had, for a warning; null when controls exist.
    virtual const char* GetMissingControlWarning() = 0;
};

IFlashProvider& GetFlashProvider();
// Tests only: controls come from the given provider (null restores the real one).
void SetFlashProviderForTests(IFlashProvider* provider);

} // namespace ko::platform
