// The game's first main window: runs the application's loading phase once and, until the GUI's window
// templates exist, shows the loading picture named by the "loading_image" setting of "game.xml" across
// the virtual screen, with the caption of "loading_caption" (string-table references allowed) in the
// font "loading_caption_font" near its bottom.
#pragma once

#include "core/app/MainWindow.h"
#include "core/math/Vector.h"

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
    explicit CLoadWindow(std::string imageId, std::u16string caption = std::u16string(),
                         std::string captionFont = std::string())
        : m_ImageId(std::move(imageId)), m_Caption(std::move(caption)), m_CaptionFont(std::move(captionFont))
    {
    }
    // The window the "settings" group of "game.xml" describes.
    static CLoadWindow* FromSettings(const ko::core::CSettings& settings);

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

    // Where the caption is anchored: centred on this point of the virtual screen.
    static ko::misc::FloatVector CaptionAnchor(const ko::misc::IntVector& screen);

private:
    std::string m_ImageId;
    std::u16string m_Caption;
    std::string m_CaptionFont;
    uint32_t m_Refs = 0;
    bool m_Loaded = false;
};

} // namespace game
