// The object-script runner of the scene widget: an object's script is wrapped into the Lua function
// "__object_script" in the level state "qe_level" and started as a script thread ("CreateScript") in
// the thread manager's state. Hover scripts wait while a click script's thread runs.
#pragma once

#include <string>

namespace qe
{

class CBaseSceneObject;

// "IsClikThread" in "qe_level"; false without the state or on any failure.
bool IsClickThreadRunning();

// Runs the object's script of that index (or its group's) as a script thread; see the chunk table.
void RunObjectScript(int index, CBaseSceneObject* object, bool click, bool wrongItem);
void RunMouseEnterScript(CBaseSceneObject* object);
void RunMouseLeaveScript(CBaseSceneObject* object);

namespace detail
{
// The chunk text that defines name around the script, a new string for every run.
std::string BuildObjectChunk(const char* name, const std::string& script, bool click, bool wrongItem);
} // namespace detail

} // namespace qe
