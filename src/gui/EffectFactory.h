// The effect types by name (wide names, as window templates give them) and their creators.
#pragma once

#include "gui/Effect.h"
#include "gui/Factory.h"

#include <string>

namespace ko::gui
{

class EffectFactory : public CFactory<std::u16string, CEffect>
{
public:
    static EffectFactory& Instance();

private:
    EffectFactory() : CFactory("EffectFactory") {}
    std::string Describe(const std::u16string& name) const override;
};

class EffectFactoryRegistrar
{
public:
    EffectFactoryRegistrar(const char16_t* name, EffectFactory::Creator creator)
    {
        EffectFactory::Instance().Register(name, std::move(creator));
    }
};

template <class T> CEffect* CreateEffect()
{
    return new T();
}

} // namespace ko::gui
