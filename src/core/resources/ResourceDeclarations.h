// A group of the resource declaration tree read from a declaration file ("properties/fonts.xml"): named
// child groups and font declarations, both in document order. The application owns the root group.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "core/resources/FontDeclaration.h"
#include "core/text/String.h"

namespace ko
{
namespace core
{

class CResourceDeclarations
{
public:
    // Reads the file through the game pack into the root (no name) or into the root's child group of
    // that name, made when missing. A missing file is skipped silently. Loading again appends.
    void Load(const char* path, const char* groupName);
    // The same over a document in memory; file, when given, is named in what is said of it.
    void LoadText(const char* text, size_t length, const char* groupName, const char* file = nullptr);

    CResourceDeclarations* GetRoot() { return this; }
    // The child group with that id; with recursive set, then each child's subtree in order (all direct
    // children before any subtree). Null when absent.
    CResourceDeclarations* FindGroup(const char* name, bool recursive);

    const CInternedString& GetId() const { return m_Id; }
    void SetId(const CInternedString& id) { m_Id = id; }
    std::list<CResourceDeclarations>& GetGroups() { return m_Groups; }
    const std::list<CResourceDeclarations>& GetGroups() const { return m_Groups; }
    std::vector<FontDeclaration>& GetDeclarations() { return m_Declarations; }
    const std::vector<FontDeclaration>& GetDeclarations() const { return m_Declarations; }

private:
    CInternedString m_Id;
    std::list<CResourceDeclarations> m_Groups; // a list, so groups keep their place while children are added
    std::vector<FontDeclaration> m_Declarations;
};

} // namespace core
} // namespace ko
