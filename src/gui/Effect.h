// An object attached to a widget that changes it over time or around its drawing. It is told when it
// is attached, every frame while the widget updates, and just before and after the widget draws; it
// ends by marking itself dead, and the widget drops it at its next update.
#pragma once

#include "core/memory/RefCountedObj.h"

#include <boost/intrusive_ptr.hpp>

namespace ko::graphics
{
class CRenderer;
}

namespace ko::gui
{

class CBaseWidget;

class CEffect : public misc::CRefCountedObj
{
public:
    CEffect() = default;
    ~CEffect() override = default;

    virtual void InitWidget(CBaseWidget& widget) {}
    virtual void UpdateWidget(CBaseWidget& widget) {}
    virtual void PreDraw(CBaseWidget& widget, graphics::CRenderer* renderer) {}
    virtual void PostDraw(CBaseWidget& widget, graphics::CRenderer* renderer) {}

    bool IsDead() const { return m_Dead; }
    void SetDead(bool dead) { m_Dead = dead; }

private:
    bool m_Dead = false;
};

typedef boost::intrusive_ptr<CEffect> CEffectPtr;

} // namespace ko::gui
