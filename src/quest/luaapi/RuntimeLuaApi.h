// The quest runtime's classes in the table "qe": the shader pass (first in the table's order), the
// script-thread manager and the quest data with their "Instance" tables (last).
#pragma once

namespace mluabind
{
class NamespaceDeclaration;
}

namespace qe
{

void AddShaderDrawLuaApi(mluabind::NamespaceDeclaration& qe);
void AddQuestRuntimeLuaApi(mluabind::NamespaceDeclaration& qe);

} // namespace qe
