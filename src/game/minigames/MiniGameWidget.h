// The native host of one mini-game written in Lua: its input, per-frame update, loading, preferred size
// and child actions go to Lua functions whose names the scripts choose, all called in one Lua state.
#pragma once

#include "core/math/HeldNumbers.h"
#include "core/memory/LifeLink.h"
#include "gui/Widget.h"

#include <memory>
#include <string>

namespace ko::lua
{
class CLua;
}

namespace kominigames
{

using ko::StringA88;

class CMiniGameWidget : public ko::gui::CWidget
{
public:
    CMiniGameWidget();
    explicit CMiniGameWidget(const std::u16string& id);
    ~CMiniGameWidget() override;

    ko::misc::FloatVector GetPreferredSize() const override;
    void OnChildAction(const char* action, CWidget* sender) override;
    bool OnChar(char16_t ch, int modifiers, int keyData, bool broadcast) override;
    bool OnKeyDown(int key, int modifiers, int keyData, bool broadcast) override;
    bool OnKeyUp(int key, int modifiers, int keyData, bool broadcast) override;
    bool OnMouseMove(const ko::misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseDown(const ko::misc::IntVector& pos, MouseButtons button, int modifiers,
                     bool broadcast) override;
    bool OnMouseUp(const ko::misc::IntVector& pos, MouseButtons button, int modifiers,
                   bool broadcast) override;
    bool OnDoubleClick(const ko::misc::IntVector& pos, int modifiers, bool broadcast) override;
    bool OnMouseWheel(const ko::misc::IntVector& pos, int steps, int modifiers, bool broadcast) override;
    void Load(const ko::core::CSettingsGroup& element, const ko::core::CSettingsGroup& templates) override;
    void DoUpdate() override;
    // Finite, NaN giving the result a new widget has: the game reads it back and compares it.
    virtual void SetGameResult(float result)
    {
        m_GameResult = ko::core::Held(result, ko::core::kFiniteRange);
    }

    float GetGameResult() const { return m_GameResult; }
    void OnEndGame();
    // The group name without its last character (the separator before the handler names); a group
    // shorter than 2 characters whole.
    std::string GetLuaTableName() const;
    // Keeps the held state when it has that name, else looks the name up; then calls the load handler
    // with the widget.
    void SetOnLoadScriptName(const std::string& name, const std::string& luaStateName);
    const std::string& GetOnLoadScriptName() const { return m_OnLoad; }
    // The state while it lives, else null.
    ko::lua::CLua* GetLua() const;

#define KO_MINIGAME_HANDLER(Name, member)                                                                    \
    void Set##Name##ScriptName(const std::string& name)                                                      \
    {                                                                                                        \
        member = name;                                                                                       \
    }                                                                                                        \
    const std::string& Get##Name##ScriptName() const                                                         \
    {                                                                                                        \
        return member;                                                                                       \
    }
    KO_MINIGAME_HANDLER(OnChar, m_OnChar)
    KO_MINIGAME_HANDLER(OnKeyDown, m_OnKeyDown)
    KO_MINIGAME_HANDLER(OnKeyUp, m_OnKeyUp)
    KO_MINIGAME_HANDLER(OnMouseMove, m_OnMouseMove)
    KO_MINIGAME_HANDLER(OnMouseDown, m_OnMouseDown)
    KO_MINIGAME_HANDLER(OnMouseUp, m_OnMouseUp)
    KO_MINIGAME_HANDLER(OnDoubleClick, m_OnDoubleClick)
    KO_MINIGAME_HANDLER(OnMouseWheel, m_OnMouseWheel)
    KO_MINIGAME_HANDLER(OnUpdate, m_OnUpdate)
    KO_MINIGAME_HANDLER(OnPreferredSize, m_OnPreferredSize)
    KO_MINIGAME_HANDLER(OnChildAction, m_OnChildAction)
#undef KO_MINIGAME_HANDLER
    void SetGroupScriptName(const std::string& name)
    {
        m_Group = name;
    }
    const std::string& GetGroupScriptName() const
    {
        return m_Group;
    }

private:
    // The handler's answer: true when it returned true; false for false, nothing, an error or no handler.
    template <class... A> bool Ask(const std::string& handler, const A&... args);

    std::string m_OnChar, m_OnKeyDown, m_OnKeyUp, m_OnMouseMove, m_OnMouseDown, m_OnMouseUp, m_OnDoubleClick,
        m_OnMouseWheel, m_OnUpdate, m_Group, m_OnPreferredSize, m_OnChildAction;
    float m_GameResult = 0;
    std::string m_OnLoad;
    // Not owned: the scripts may drop the state, which its life token tells.
    ko::misc::CLifeHandle<ko::lua::CLua> m_Lua;
};

// Adds "minigame_widget" to the widget factory; the application calls it at start-up.
void RegisterMiniGameWidget();

} // namespace kominigames
