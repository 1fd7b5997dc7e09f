/*
 * Chooses the output backend for a device number: the null output for 0, otherwise an installed
 * test factory's output, otherwise SDL.
 */
#include "platform/audio/AudioOutput.h"

#include "platform/audio/headless/NullAudioOutput.h"
#include "platform/audio/sdl/SdlAudioOutput.h"

namespace ko
{
namespace platform
{
namespace audio
{

namespace
{
AudioOutputFactory& TestFactory()
{
    // Allocated once and never deleted.
    static AudioOutputFactory* factory = new AudioOutputFactory();
    return *factory;
}
} // namespace

std::unique_ptr<CAudioOutput> CreateAudioOutput(int device)
{
    if (device == 0) return CreateNullAudioOutput();
    // An empty std::function tests false, so clearing the factory falls back to SDL.
    if (TestFactory()) return TestFactory()();
    return std::unique_ptr<CAudioOutput>(new CSdlAudioOutput());
}

std::unique_ptr<CAudioOutput> CreateNullAudioOutput()
{
    return std::unique_ptr<CAudioOutput>(new CNullAudioOutput());
}

void SetAudioOutputFactoryForTests(AudioOutputFactory factory)
{
    TestFactory() = std::move(factory);
}

} // namespace audio
} // namespace platform
} // namespace ko
