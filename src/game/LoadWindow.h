// The game's first main window: runs the application's loading phase once and, until the GUI's window
// templates exist, shows the loading picture named by the "loading_image" setting of "game.xml"
// across the virtual screen, and plays the sounds named by "loading_sound" and "loading_music" when it
// opens.
#pragma once

#include "core/app/MainWindow.h"

#include <string>

namespace game
{

class CLoadWindow : public ko::core::IMainWindow
{
public:
    explicit CLoadWindow(std::string imageId) : m_ImageId(std::move(imageId)) {}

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

private:
    std::string m_ImageId;
    uint32_t m_Refs = 0;
    bool m_Loaded = false;
};

} // namespace game
