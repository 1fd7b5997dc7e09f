#include "platform/flash/FlashProvider.h"

namespace ko::platform
{

namespace
{

// No Flash player exists here, and "flash.ocx" beside the game would be native code taken from the
// game's data: no library is ever loaded.
class CNoFlashProvider : public IFlashProvider
{
public:
    bool Open() override { return false; }
    void Close() override {}
    std::unique_ptr<IFlashControl> CreateControl() override { return nullptr; }
    std::unique_ptr<IFlashControl> CreateRegisteredControl() override { return nullptr; }
    float GetFlashVersion() override { return 0.0f; }
    const char* GetMissingControlWarning() override
    {
        return "no Flash player on this platform: Flash movies are not shown";
    }
};

CNoFlashProvider g_NoFlash;
IFlashProvider* g_Provider = &g_NoFlash;

} // namespace

IFlashProvider& GetFlashProvider()
{
    return *g_Provider;
}

void SetFlashProviderForTests(IFlashProvider* provider)
{
    g_Provider = provider ? provider : &g_NoFlash;
}

} // namespace ko::platform
