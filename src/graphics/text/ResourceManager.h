// The generic manager of resources built from the declaration tree: walks the groups (children first)
// and builds one item per declaration, kept by value under the declaration's id in an ordered map whose
// nodes never move, so a pointer to an item stays valid while a reload assigns into it.
#pragma once

#include "core/resources/ResourceDeclarations.h"
#include "core/text/String.h"

#include <map>

namespace ko
{
namespace core
{

template <class T, class D> class CResourceManager
{
public:
    using ItemMap = std::map<StringA88, T>;

    virtual ~CResourceManager() {}

    // Loads the items of a declaration subtree, replacing earlier items of the same ids. count, when
    // given, rises by one per declaration, loaded or not.
    virtual void Load(const CResourceDeclarations* node, int* count)
    {
        if (!node) return;
        for (const CResourceDeclarations& group : node->GetGroups()) Load(&group, count);
        for (const D& declaration : node->GetDeclarations())
        {
            T item;
            if (LoadItem(declaration, item)) Store(declaration, item);
            if (count) ++*count;
        }
    }

    // The same, loading again into the items that exist already.
    virtual void Reload(const CResourceDeclarations* node, bool flag, int* count)
    {
        if (!node) return;
        for (const CResourceDeclarations& group : node->GetGroups()) Reload(&group, flag, count);
        for (const D& declaration : node->GetDeclarations())
        {
            const auto found = m_Items.find(StringA88(declaration.id.c_str()));
            if (found != m_Items.end())
                ReloadItem(declaration, found->second);
            else
            {
                T item;
                if (LoadItem(declaration, item)) Store(declaration, item);
            }
            if (count) ++*count;
        }
    }

    virtual bool LoadItem(const D& declaration, T& item) = 0;
    virtual bool ReloadItem(const D& declaration, T& item) = 0;

    T* GetItem(const char* name)
    {
        if (!name) return nullptr;
        const auto found = m_Items.find(StringA88(name));
        return found == m_Items.end() ? nullptr : &found->second;
    }
    const T* GetItem(const char* name) const { return const_cast<CResourceManager*>(this)->GetItem(name); }
    // The id an item is registered under (by address), or null.
    const char* GetItemId(const T* item) const
    {
        for (const auto& [id, stored] : m_Items)
            if (&stored == item) return id.c_str();
        return nullptr;
    }
    const ItemMap& GetItems() const { return m_Items; }

protected:
    ItemMap m_Items;

private:
    // An item of a known id is assigned in place, so pointers to it stay good.
    void Store(const D& declaration, const T& item)
    {
        const StringA88 id(declaration.id.c_str());
        const auto found = m_Items.find(id);
        if (found != m_Items.end())
            found->second = item;
        else
            m_Items.emplace(id, item);
    }
};

} // namespace core
} // namespace ko
