// Native types the Lua test scripts work on: reference-counted items, a shelf holding lists, vectors
// and pairs of them, engine-owned stations, and a tree with nodes for the event handler.
#pragma once

#include "core/memory/LifeLink.h"
#include "core/memory/RefCountedObj.h"
#include "lua/binding/std/GenericIterator.h"
#include "lua/host/Lua.h"

#include <boost/intrusive_ptr.hpp>

#include <list>
#include <string>
#include <utility>
#include <vector>

namespace scriptfix
{

class Item : public ko::misc::CRefCountedObj
{
public:
    explicit Item(const char* name) : m_Name(name ? name : "") { ++alive; }
    ~Item() override
    {
        --alive;
        ++deleted;
    }
    const char* GetName() const { return m_Name.c_str(); }
    void SetName(const char* name) { m_Name = name ? name : ""; }

    static int alive;
    static int deleted;

private:
    std::string m_Name;
};

// An item whose Lua holders are counted: each holds a reference; Lua never deletes one natives hold.
struct Tag
{
    int n = 5;
};
class CountedItem : public Item
{
public:
    using Item::Item;
    Tag tag;
};
class CountedChild : public CountedItem
{
public:
    using CountedItem::CountedItem;
};

using ItemPtr = boost::intrusive_ptr<Item>;
using ItemList = std::list<ItemPtr>;
using ItemPair = std::pair<ItemPtr, ItemPtr>;
using PairList = std::list<ItemPair>;

class Shelf
{
public:
    void Add(const ItemPtr& item) { items.push_back(item); }
    void AddPair(const ItemPtr& a, const ItemPtr& b) { pairs.emplace_back(a, b); }
    ko::misc::CGenericIterator<ItemList> GetItems() { return ko::misc::CGenericIterator<ItemList>(items); }
    ko::misc::CConstGenericIterator<ItemList> GetConstItems() const
    {
        return ko::misc::CConstGenericIterator<ItemList>(items);
    }
    ko::misc::CGenericIterator<ItemList> GetDetached() { return ko::misc::CGenericIterator<ItemList>(); }
    ko::misc::CGenericIterator<PairList> GetPairs() { return ko::misc::CGenericIterator<PairList>(pairs); }
    std::vector<Item*>& Selected() { return selected; }
    const std::vector<Item*>& ConstSelected() const { return selected; }
    std::vector<int>& Numbers() { return numbers; }
    unsigned Count() const { return static_cast<unsigned>(items.size()); }

    ItemList items;
    PairList pairs;
    std::vector<Item*> selected;
    std::vector<int> numbers;
};

// An engine-owned object: the engine destroys it on its own, and a holder of a destroyed one reads it as
// gone.
class Station : public ko::misc::CLifeTracked
{
public:
    explicit Station(int n) : number(n) {}
    // Its number and those of the others given.
    int Sum(const Station* a, const Station* b) const
    {
        return number + (a ? a->number : 0) + (b ? b->number : 0);
    }
    int number;
};

struct Tree
{
    int id = 1;
};
struct Node
{
    int id = 0;
};

// Declares the types above in the table "fx" of the state.
void Bind(ko::lua::CLua& lua);

} // namespace scriptfix
