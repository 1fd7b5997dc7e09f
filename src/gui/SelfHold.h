// Keeps a widget alive while its own operations run: a Lua handler, a modal loop or a script reached
// from them may drop the last pointer to it meanwhile. A widget nobody holds yet is left alone: a hold
// of its own would delete it on the way out. A load also holds the groups it reads.
#pragma once

#include "core/settings/SettingsGroup.h"
#include "gui/BaseWidget.h"

namespace ko::gui
{

class CSelfHold
{
public:
    explicit CSelfHold(CBaseWidget* self) : m_Self(self->GetRefCount() ? self : nullptr) {}

private:
    boost::intrusive_ptr<CBaseWidget> m_Self;
};

// What every widget's Load holds while it runs, as its first statement: the widget, its element and its
// templates (the scripts a load reaches may take any of them from their owners).
class CLoadHold
{
public:
    CLoadHold(CBaseWidget* self, const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
        : m_Self(self), m_Element(core::HeldGroup(element)), m_Templates(core::HeldGroup(templates))
    {
    }

private:
    CSelfHold m_Self;
    core::HeldGroupPtrT m_Element;
    core::HeldGroupPtrT m_Templates;
};

} // namespace ko::gui
