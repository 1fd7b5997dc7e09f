// The audio library started on the capture output, so a test renders the mix itself, frame by frame.
#pragma once

#include "platform/audio/Audio.h"

#include "support/AudioCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

namespace ko::test
{

class CaptureMixTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::audio::Init(1, 44100, 0, nullptr, nullptr));
        capture = ScopedCaptureOutput::Output();
        ASSERT_NE(capture, nullptr);
    }
    void TearDown() override { platform::audio::Free(); }

    // The next frames of the mix, interleaved.
    std::vector<float> Render(uint32_t frames)
    {
        capture->Clear();
        capture->RenderFrames(frames);
        return capture->GetSamples();
    }

    platform::audio::HSTREAM Stream(std::vector<uint8_t> file)
    {
        files.push_back(std::move(file));
        return platform::audio::StreamCreateFile(true, files.back().data(), 0, files.back().size(), 0);
    }

    ScopedCaptureOutput scope;
    platform::audio::CCaptureAudioOutput* capture = nullptr;
    std::deque<std::vector<uint8_t>> files; // the bytes file streams read while they play
};

} // namespace ko::test
