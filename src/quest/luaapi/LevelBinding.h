// What StartLevel binds into a level state after the quest engine. The mini-game table lives in the
// game, a layer above: the game installs its binding here, and until it does the null form binds
// nothing.
#pragma once

namespace ko::lua
{
class CLua;
}

namespace qe
{

class ILevelBinding
{
public:
    virtual ~ILevelBinding() = default;
    // Called on every start of a level: binding a state that has the tables already must add nothing.
    virtual void BindLevel(ko::lua::CLua& lua) = 0;
};

class CNullLevelBinding : public ILevelBinding
{
public:
    void BindLevel(ko::lua::CLua&) override {}
};

// Not owned; null restores the null form.
void SetLevelBinding(ILevelBinding* binding);
ILevelBinding& GetLevelBinding();

} // namespace qe
