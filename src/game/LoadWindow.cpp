/*
 * Runs the game's first main window. It waits for the splash to finish, then starts the
 * application's load step once and restarts every clip in the window. From then on it sets the
 * progress clip's time each frame from the loading progress. When the application is running,
 * FinishLoading hands the game to CApp::StartGame, at most once. That happens when the story
 * clip's length has passed on the timer, when a replay runs, or on a click once the progress clip
 * has faded.
 */
#include "game/LoadWindow.h"

#include "anim/Clip.h"
#include "anim/ClipObject.h"
#include "core/app/Application.h"
#include "core/time/TimeManager.h"
#include "game/App.h"
#include "game/Branch.h"
#include "game/profiles/ProfileManager.h"
#include "gui/SelfHold.h"

#include <algorithm>

namespace game
{

using ko::graphics::Color;

namespace
{
// Whether a profile exists to play with.
bool AnyProfileExists()
{
    return CProfileManager::Instance().EnumProfiles() > 0;
}
} // namespace

CLoadWindow::CLoadWindow(bool replayActive)
    : m_ReplayActive(replayActive), m_Timer(ko::core::CTimeManager::Instance().AttachTimer())
{
    // The splash sits above the window's own widgets, which Load keeps transparent.
    m_Splash = new CBranch();
    m_Splash->SetLayer(ko::gui::CWidget::LayerAlwaysOnTop);
    AddWidget(m_Splash);
}

CLoadWindow::~CLoadWindow() = default;

void CLoadWindow::Load(const ko::core::CSettingsGroup& element, const ko::core::CSettingsGroup& templates)
{
    const ko::gui::CLoadHold hold(this, element, templates);
    CWindow::Load(element, templates);
    // The window's own widgets stay unseen while the splash runs.
    SetColor(Color(0, 0, 0, 0));
}

int32_t CLoadWindow::ClipLength(const ko::misc::anim::CClip& clip)
{
    // The result is the largest period among the visible objects. For example, periods of 2000 and
    // 3500 give 3500; a clip with no visible object gives -1.
    int32_t length = -1;
    for (const auto& object : clip.GetObjects())
        if (object && object->IsVisible()) length = std::max(length, object->GetPeriodTime());
    return length;
}

void CLoadWindow::FinishLoading()
{
    if (m_Finished) return;
    // The flag is set before StartGame runs, so a call made again during the hand-over returns at
    // once.
    m_Finished = true;
    // "Run" replaces the main window, which may drop this one meanwhile.
    ko::gui::CSelfHold hold(this);
    if (auto* app = dynamic_cast<CApp*>(ko::core::CApplication::Instance())) app->StartGame();
}

void CLoadWindow::DoUpdate()
{
    // The update and the load step may drop this window as the main window; the hold keeps it
    // alive until the method ends.
    ko::gui::CSelfHold hold(this);
    CWindow::DoUpdate();
    ko::core::CApplication* app = ko::core::CApplication::Instance();

    if ((!m_Splash || m_Splash->IsFinished()) && !m_LoadStarted)
    {
        m_LoadStarted = true;
        if (app) app->Load();
        SetColor(Color(255, 255, 255, 255));
        // The loop walks a copy of the widget list, so changes to the window's widgets meanwhile
        // do not disturb it.
        const WidgetList children = GetWidgets();
        for (const ko::gui::CWidgetPtr& child : children)
        {
            auto* clipWidget = dynamic_cast<ko::gui::CClipWidget*>(child.get());
            if (!clipWidget) continue;
            ko::misc::anim::CClip& clip = clipWidget->GetClip();
            clip.SetTime(0);
            clip.Stop();
            clip.Play();
            const std::string id = clipWidget->GetId().c_str();
            if (id == "loading_progress")
            {
                m_ProgressClip = clipWidget;
                m_ProgressClipLength = ClipLength(clip);
                // The progress clip stays stopped: the lines below set its time from the loading
                // progress instead.
                clip.Stop();
            }
            else if (id == "loading_story")
                m_StoryClipLength = float(ClipLength(clip));
        }
        // The timer restarts here, so the story clip's length is measured from the start of the
        // load.
        if (m_Timer) m_Timer->SetTime(0);
    }

    // A clip that left the window (or died) is not driven any more.
    if (m_ProgressClip &&
        (m_ProgressClip->GetParentWidget() != this || (m_ProgressClip->GetFlags() & FlagDead)))
        m_ProgressClip.reset();
    // A progress of 0.5 on a clip of length 3000 sets its time to 1500.
    if (m_ProgressClip && app)
        m_ProgressClip->GetClip().SetTime(
            ko::misc::detail::TruncToInt(float(m_ProgressClipLength) * app->GetLoadingProgress()));

    // Nothing is handed over or faded until the application is in its running state.
    if (m_Finished || !app || app->GetState() != ko::core::CApplication::StateRunning) return;
    // Without a timer, now equals the story length, so loading finishes on the first running
    // frame.
    const float now = m_Timer ? float(m_Timer->GetTime()) : m_StoryClipLength;
    if (m_StoryClipLength <= now || m_ReplayActive)
    {
        FinishLoading();
        return;
    }
    // The bar fades once it is full: while the load step's work goes on over frames it stays in view.
    if (m_ProgressClip && (m_FadeStart >= 0 || !app->IsLoadPending()))
    {
        if (m_FadeStart < 0) m_FadeStart = now;
        // The fade lasts 1000: 500 after it starts, the alpha is 127; at 1000 it reaches 0 and the
        // window counts as faded out.
        int alpha = ko::misc::detail::TruncToInt(255 - (now - m_FadeStart) * 255 / 1000);
        if (alpha <= 0)
        {
            alpha = 0;
            m_FadedOut = true;
        }
        Color c = m_ProgressClip->GetColor();
        c.alpha = int16_t(alpha);
        m_ProgressClip->SetColor(c);
    }
}

bool CLoadWindow::OnMouseDown(const ko::misc::IntVector& pos, MouseButtons button, int modifiers,
                              bool broadcast)
{
    ko::gui::CSelfHold hold(this);
    // A click also goes to the window's widgets, whether or not it ends the loading.
    if (m_FadedOut && AnyProfileExists() && !m_ReplayActive) FinishLoading();
    return CWindow::OnMouseDown(pos, button, modifiers, broadcast);
}

} // namespace game
