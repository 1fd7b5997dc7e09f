// The game's first main window: runs the application's loading phase once and, until the GUI's window
// templates exist, shows the loading picture named by the "loading_image" setting of "game.xml" across
// the virtual screen, with the clip named by "loading_video" playing over it as wide as the screen, and
// the caption of "loading_caption" (string-table references allowed) in the font "loading_caption_font"
// near its bottom; plays the sounds named by "loading_sound" and "loading_music" when it opens.
#pragma once

#include "core/app/MainWindow.h"
#include "core/math/Vector.h"
#include "graphics/video/VideoPlayer.h"

#include <memory>
#include <string>

namespace ko::core
{
class CSettings;
}

namespace game
{

class CLoadWindow : public ko::core::IMainWindow
{
public:
    explicit CLoadWindow(std::string imageId, std::string videoPath = std::string(),
                         std::u16string caption = std::u16string(), std::string captionFont = std::string())
        : m_ImageId(std::move(imageId)), m_VideoPath(std::move(videoPath)), m_Caption(std::move(caption)),
          m_CaptionFont(std::move(captionFont))
    {
    }
    // The window the "settings" group of "game.xml" describes.
    static CLoadWindow* FromSettings(const ko::core::CSettings& settings);

    void AddWindowRef() override { ++m_Refs; }
    void ReleaseWindowRef() override
    {
        if (--m_Refs == 0) delete this;
    }
    void OnOpen() override;
    void OnClose() override {}
    uint32_t GetFlags() const override { return 0; }
    void Update() override;
    void Draw(ko::core::IRenderer& renderer) override;
    ko::core::IMainWindow* GetChildWindow() const override { return nullptr; }

    // Where the caption is anchored: centred on this point of the virtual screen.
    static ko::misc::FloatVector CaptionAnchor(const ko::misc::IntVector& screen);
    // The clip playing, if any.
    const ko::graphics::CVideoPlayer* GetVideo() const { return m_Video.get(); }

private:
    std::string m_ImageId;
    std::string m_VideoPath;
    std::u16string m_Caption;
    std::string m_CaptionFont;
    std::unique_ptr<ko::graphics::CVideoPlayer> m_Video;
    uint32_t m_Refs = 0;
    bool m_Loaded = false;
};

} // namespace game
