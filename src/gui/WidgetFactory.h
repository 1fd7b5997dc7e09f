// The widget types by name: the element names of layouts ("label_widget", ...) and their creators.
#pragma once

#include "core/text/String.h"
#include "gui/Factory.h"
#include "gui/Widget.h"

namespace ko::gui
{

class WidgetFactory : public CFactory<StringA88, CWidget>
{
public:
    // Made on first use, so registrars in any translation unit may use it before main.
    static WidgetFactory& Instance();

private:
    WidgetFactory() : CFactory("WidgetFactory") {}
    std::string Describe(const StringA88& name) const override { return name.c_str(); }
};

// Registers one widget type when constructed; static instances register before main.
class WidgetFactoryRegistrar
{
public:
    WidgetFactoryRegistrar(const char* name, WidgetFactory::Creator creator)
    {
        WidgetFactory::Instance().Register(StringA88(name), std::move(creator));
    }
};

// The creator of a widget class by its default construction; the Lua constructors without arguments
// use it too, so the typed result.
template <class T> T* CreateWidget()
{
    return new T();
}

} // namespace ko::gui
