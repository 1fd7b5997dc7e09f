// The game's first main window, a template window: it shows the logo splash above its own widgets
// (kept transparent meanwhile), then runs the application's load step, drives its progress clip
// "loading_progress" by the loading progress and plays its story clip "loading_story", fades the
// progress clip out, and hands the game to the scripts when the story has played, a replay runs, or the
// player clicks once the fade is over (with a profile to play).
#pragma once

#include "core/time/TimerWrapper.h"
#include "gui/Window.h"
#include "gui/widgets/ClipWidget.h"

namespace game
{

class CBranch;

class CLoadWindow : public ko::gui::CWindow
{
public:
    explicit CLoadWindow(bool replayActive = false);
    ~CLoadWindow() override;

    bool OnMouseDown(const ko::misc::IntVector& pos, MouseButtons button, int modifiers,
                     bool broadcast) override;
    void Load(const ko::core::CSettingsGroup& element, const ko::core::CSettingsGroup& templates) override;
    void DoUpdate() override;

    // Once only: the scripts' "Run" takes over.
    void FinishLoading();

    CBranch* GetSplash() const { return m_Splash.get(); }
    bool IsFinished() const { return m_Finished; }
    bool IsLoadStarted() const { return m_LoadStarted; }
    bool IsFadedOut() const { return m_FadedOut; }
    int32_t GetProgressClipLength() const { return m_ProgressClipLength; }
    float GetStoryClipLength() const { return m_StoryClipLength; }

    // The largest period of the clip's visible objects; -1 for none.
    static int32_t ClipLength(const ko::misc::anim::CClip& clip);

private:
    boost::intrusive_ptr<CBranch> m_Splash;
    bool m_Finished = false;
    bool m_LoadStarted = false;
    bool m_ReplayActive;
    // Held: the scripts may remove the clip from the window, which then no longer drives it.
    boost::intrusive_ptr<ko::gui::CClipWidget> m_ProgressClip;
    int32_t m_ProgressClipLength = 0;
    float m_StoryClipLength = 0;
    float m_FadeStart = -1;
    bool m_FadedOut = false;
    ko::core::CTimerWrapper m_Timer;
};

} // namespace game
