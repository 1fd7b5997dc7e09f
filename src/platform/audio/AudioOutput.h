// Where the mix goes: an output pulls frames from the mixer (a device on its own thread) or mixes the
// frames of the application time it is told about (the headless outputs). The backend is chosen in
// CreateAudioOutput and nowhere else.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ko
{
namespace platform
{
namespace audio
{

// The mixer as an output sees it: fills frames x 2 interleaved floats (left, right), taking the lock.
class IMixSource
{
public:
    virtual ~IMixSource() {}
    virtual void Mix(float* out, uint32_t frames) = 0;
};

class CAudioOutput
{
public:
    virtual ~CAudioOutput() {}
    virtual const char* GetName() const = 0;
    // Starts taking frames from source at rate; false (with GetError) when the output cannot open.
    virtual bool Open(uint32_t rate, IMixSource* source) = 0;
    // Stops taking frames; the source is not called after Close returns.
    virtual void Close() = 0;
    virtual void SetPaused(bool paused) = 0;
    // The application time that passed (ms); only the headless outputs mix on it.
    virtual void AdvanceApplicationTime(uint32_t ms) {}
    const std::string& GetError() const { return m_Error; }

protected:
    std::string m_Error;
};

// The output for a device number of Init: the null output for device 0, else the test factory's
// output when one is installed, else the SDL2 device.
std::unique_ptr<CAudioOutput> CreateAudioOutput(int device);
// The null output, used in place of one that cannot open.
std::unique_ptr<CAudioOutput> CreateNullAudioOutput();

// Tests only: the outputs Init makes from now on (an empty function restores the device).
typedef std::function<std::unique_ptr<CAudioOutput>()> AudioOutputFactory;
void SetAudioOutputFactoryForTests(AudioOutputFactory factory);
// Tests only: the output in use, to drive and read the headless ones; null before Init.
CAudioOutput* GetAudioOutputForTests();

} // namespace audio
} // namespace platform
} // namespace ko
