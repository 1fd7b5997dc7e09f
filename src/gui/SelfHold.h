// Keeps a widget alive while its own operations run: a Lua handler, a modal loop or a script reached
// from them may drop the last pointer to it meanwhile. A widget nobody holds yet is left alone: a hold
// of its own would delete it on the way out.
#pragma once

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

} // namespace ko::gui
