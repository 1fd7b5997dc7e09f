// The game's first main window: runs the application's loading phase once and, until the GUI's window
// templates exist, shows the loading picture named by the "loading_image" setting of "game.xml" across
// the virtual screen, with the clip named by "loading_video" playing over it, as wide as the screen.
#pragma once

#include "core/app/MainWindow.h"
#include "graphics/video/VideoPlayer.h"

#include <memory>
#include <string>

namespace game
{

class CLoadWindow : public ko::core::IMainWindow
{
public:
    explicit CLoadWindow(std::string imageId, std::string videoPath = std::string())
        : m_ImageId(std::move(imageId)), m_VideoPath(std::move(videoPath))
    {
    }

    void AddWindowRef() override { ++m_Refs; }
    void ReleaseWindowRef() override
    {
        if (--m_Refs == 0) delete this;
    }
    void OnOpen() override {}
    void OnClose() override {}
    uint32_t GetFlags() const override { return 0; }
    void Update() override;
    void Draw(ko::core::IRenderer& renderer) override;
    ko::core::IMainWindow* GetChildWindow() const override { return nullptr; }

    // The clip playing, if any.
    const ko::graphics::CVideoPlayer* GetVideo() const { return m_Video.get(); }

private:
    std::string m_ImageId;
    std::string m_VideoPath;
    std::unique_ptr<ko::graphics::CVideoPlayer> m_Video;
    uint32_t m_Refs = 0;
    bool m_Loaded = false;
};

} // namespace game
