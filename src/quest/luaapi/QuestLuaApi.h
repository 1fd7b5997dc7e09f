// The Lua table "qe": the quest tree (quest, levels, scenes, scene objects, groups, areas) and the
// object fades, with their pointer, iterator and pair classes, declared into one state in one step.
#pragma once

namespace ko::lua
{
class CLua;
}

namespace qe
{

void BindQuestEngine(ko::lua::CLua& lua);

} // namespace qe
