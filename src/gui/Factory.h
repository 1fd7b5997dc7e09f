// A process-wide map from a type name to a creator, the shape shared by the widget and effect
// factories. Creating an unknown name is refused with a log line and gives null: callers test
// IsRegistered first, and a slip must not unwind through a loader.
#pragma once

#include "core/log/Log.h"

#include <boost/intrusive_ptr.hpp>
#include <loki/AssocVector.h>

#include <functional>
#include <string>
#include <vector>

namespace ko::gui
{

template <class Key, class Product> class CFactory
{
public:
    typedef std::function<Product*()> Creator;
    typedef boost::intrusive_ptr<Product> ProductPtr;

    // False, keeping the earlier creator, when the name is taken.
    bool Register(const Key& name, Creator creator)
    {
        if (!creator) return false;
        return m_Creators.insert(typename Map::value_type(name, std::move(creator))).second;
    }
    bool IsRegistered(const Key& name) const { return m_Creators.find(name) != m_Creators.end(); }
    // Every registered name, in the map's order.
    std::vector<Key> Names() const
    {
        std::vector<Key> names;
        for (const auto& entry : m_Creators) names.push_back(entry.first);
        return names;
    }
    ProductPtr Create(const Key& name) const
    {
        auto it = m_Creators.find(name);
        if (it == m_Creators.end())
        {
            CLog::Instance().Print("gui", LogError, "%s: no type \"%s\" is registered", m_What,
                                   Describe(name).c_str());
            return ProductPtr();
        }
        return ProductPtr(it->second());
    }

    // Tests only: forgets every registration.
    void ResetForTests() { m_Creators.clear(); }

protected:
    explicit CFactory(const char* what) : m_What(what) {}
    virtual std::string Describe(const Key& name) const = 0;

private:
    typedef Loki::AssocVector<Key, Creator> Map;
    Map m_Creators;
    const char* m_What;
};

} // namespace ko::gui
