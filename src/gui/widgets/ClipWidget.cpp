#include "gui/widgets/ClipWidget.h"

#include "anim/ClipsLoader.h"
#include "core/log/Log.h"
#include "core/settings/SettingsGroup.h"
#include "graphics/render/Renderer.h"
#include "gui/SelfHold.h"

namespace ko::gui
{

using misc::FloatVector;

CClipWidget::CClipWidget(const StringA88& id, uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask)
{
}

CClipWidget::~CClipWidget() = default;

void CClipWidget::SetParent(CBaseWidget* parent)
{
    m_Clip.Stop();
    m_Clip.Play();
    CWidget::SetParent(parent);
}

void CClipWidget::SetSize(float width, float height)
{
    CBaseWidget::SetSize(width, height);
    m_Clip.SetSize(m_Size);
}

FloatVector CClipWidget::GetPreferredSize() const
{
    return m_Clip.GetViewSize();
}

void CClipWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    StringA88 id;
    element.ReadFixedString(StringA88("clip"), id);
    // An id that names no clip leaves it empty; the widget then shows nothing, and the log says why.
    if (!id.empty() && !misc::anim::CClipsLoader::Instance().FindClip(id) &&
        CLog::Instance().IsFirstReport("clip widget clip", id.str()))
        CLog::Instance().Print("gui", LogWarning, "clip widget %s: there is no clip \"%s\"", GetId().c_str(),
                               id.c_str());
    if (!id.empty()) m_Clip.Load(id, true);
    const FloatVector preferred = GetPreferredSize();
    SetSize(preferred.x, preferred.y);
    CWidget::Load(element, templates);
}

void CClipWidget::DoUpdate()
{
    m_Clip.Update();
}

void CClipWidget::DoDraw(graphics::CRenderer* renderer)
{
    // The clip draws its rectangle centred on the origin; moved by half its size it starts at the
    // widget's corner.
    const FloatVector& size = m_Clip.GetSize();
    renderer->ApplyMatrix(misc::MatrixTranslation(size.x / 2, size.y / 2));
    m_Clip.Draw(*renderer);
}

} // namespace ko::gui
