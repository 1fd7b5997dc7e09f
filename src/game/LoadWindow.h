// The game's first main window: a template window (the window "loading" of the GUI definitions, with
// its background, caption and button) that runs the application's loading phase once, plays the clip
// named by "loading_video" of "game.xml" over its background as wide as the screen, and plays the sound
// named by "loading_sound" and the music named by "loading_music" when it opens, besides its template's
// own opening sound. Until the game application runs the game's scripts itself, it loads
// "scripts/main.lua" into the state "main", where its handlers live.
#pragma once

#include "graphics/video/VideoPlayer.h"
#include "gui/Window.h"

#include <memory>
#include <string>

namespace ko::core
{
class CSettings;
}

namespace game
{

class CLoadWindow : public ko::gui::CWindow
{
public:
    explicit CLoadWindow(std::string videoPath = std::string());
    ~CLoadWindow() override;

    // The first element "window" whose "id" is "loading", searched through the whole settings tree,
    // loaded with the group "GUITemplates" as its templates; the clip of "loading_video".
    static boost::intrusive_ptr<CLoadWindow> FromSettings(const ko::core::CSettings& settings);

    void OnOpen() override;
    void DoUpdate() override;

    // The clip playing, if any.
    const ko::graphics::CVideoPlayer* GetVideo() const;

private:
    class CVideoWidget;

    std::string m_VideoPath;
    boost::intrusive_ptr<CVideoWidget> m_VideoWidget;
    bool m_Loaded = false;
};

} // namespace game
