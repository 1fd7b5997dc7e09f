// A Flash control the test scripts: it keeps its movie, frames, variables and settings, paints a solid
// square of a colour that follows the frame, and counts the provider's library loads and frees.
#pragma once

#include "platform/flash/FlashProvider.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ko::test
{

struct ScriptedFlashState
{
    std::u16string movie;
    std::vector<std::u16string> refused; // paths PutMovie refuses
    std::u16string wmode, quality;
    // Stays -1 until PutScaleMode is called.
    int scaleMode = -1;
    bool playing = false;
    // Only tests set this; PutMovie clears it, and while it is set IsPlaying answers false even
    // after Play.
    bool finished = false; // the movie ran to its end
    int frame = 0;
    int totalFrames = 12;
    int rectWidth = 0, rectHeight = 0;
    std::map<std::u16string, std::u16string> variables;
    // Records Play, StopPlay and GotoFrame in call order; the setters are not recorded.
    std::vector<std::string> calls;
    int draws = 0;
};

class ScriptedFlashControl : public platform::IFlashControl
{
public:
    // Holds a reference, so the state must outlive the control; the provider's states vector keeps
    // each one.
    explicit ScriptedFlashControl(ScriptedFlashState& state) : s(state) {}
    void PutWMode(const std::u16string& mode) override { s.wmode = mode; }
    void PutScaleMode(int mode) override { s.scaleMode = mode; }
    bool PutMovie(const std::u16string& path) override
    {
        // A refused path leaves the previous movie and finished as they were.
        if (std::find(s.refused.begin(), s.refused.end(), path) != s.refused.end()) return false;
        s.movie = path;
        s.finished = false;
        return true;
    }
    void Play() override
    {
        s.playing = true;
        s.calls.push_back("Play");
    }
    void StopPlay() override
    {
        s.playing = false;
        s.calls.push_back("StopPlay");
    }
    void GotoFrame(int frame) override
    {
        s.frame = frame;
        s.calls.push_back("GotoFrame " + std::to_string(frame));
    }
    bool IsPlaying() override { return s.playing && !s.finished; }
    int CurrentFrame() override { return s.frame; }
    int GetTotalFrames() override { return s.totalFrames; }
    void PutQuality2(const std::u16string& quality) override { s.quality = quality; }
    void SetVariable(const std::u16string& name, const std::u16string& value) override
    {
        s.variables[name] = value;
    }
    bool GetVariable(const std::u16string& name, std::u16string& value) override
    {
        auto it = s.variables.find(name);
        if (it == s.variables.end()) return false;
        value = it->second;
        return true;
    }
    void SetObjectRects(int width, int height) override
    {
        s.rectWidth = width;
        s.rectHeight = height;
    }
    // A square of PaintColour over the top-left quarter of the object rectangle; the rest is untouched.
    void Draw(uint32_t* pixels, int width, int height, int pitch) override
    {
        ++s.draws;
        // Paints half of the smaller of buffer and rectangle in each direction, with pitch in
        // bytes: a 100 x 80 rectangle on a 200 x 200 buffer fills 50 x 40 pixels; with no
        // rectangle set nothing is painted, but the draw is still counted.
        for (int y = 0; y < std::min(height, s.rectHeight) / 2; ++y)
            for (int x = 0; x < std::min(width, s.rectWidth) / 2; ++x)
                reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + y * pitch)[x] =
                    PaintColour(s.frame);
    }
    // Green is frame * 20 + 10: frame 0 gives 0xFF000A00 and frame 2 gives 0xFF003200; from frame
    // 13 on the value is over 255 and carries into red.
    static uint32_t PaintColour(int frame) { return 0xFF000000u | uint32_t(frame * 20 + 10) << 8; }

private:
    ScriptedFlashState& s;
};

class ScriptedFlashProvider : public platform::IFlashProvider
{
public:
    bool Open() override
    {
        ++opens;
        // Every call is counted, including those that fail because hasLibrary is false.
        return hasLibrary;
    }
    void Close() override { ++closes; }
    std::unique_ptr<platform::IFlashControl> CreateControl() override { return Make(libraryControls); }
    std::unique_ptr<platform::IFlashControl> CreateRegisteredControl() override
    {
        ++registeredRequests;
        return Make(registeredControls);
    }
    // Reports a version only while registered controls may be made.
    float GetFlashVersion() override { return registeredControls ? 10.5f : 0.0f; }
    const char* GetMissingControlWarning() override { return nullptr; }

    bool hasLibrary = true;
    bool libraryControls = true;
    bool registeredControls = true;
    int opens = 0, closes = 0, registeredRequests = 0;
    std::vector<std::unique_ptr<ScriptedFlashState>> states; // one per control made

private:
    // When not allowed it returns null and adds no state, so states.back() always belongs to the
    // newest control.
    std::unique_ptr<platform::IFlashControl> Make(bool allowed)
    {
        if (!allowed) return nullptr;
        states.push_back(std::make_unique<ScriptedFlashState>());
        return std::make_unique<ScriptedFlashControl>(*states.back());
    }
};

} // namespace ko::test
