/*
 * Registers test types and functions in the Lua table "fx" so scripts can probe how the binding
 * handles lifetimes, overloads, nil and containers. Plain items count their constructions and
 * destructions in two statics, and counted items can be kept by a native intrusive pointer.
 * Stations are owned by a native vector and destroyed from native code, and a shelf hands out
 * iterators, pairs and vectors over its own members. The helpers share file-level state (g_Held,
 * g_Fresh, g_Stations) that scripts reach only through the registered functions, so a script can
 * give an object to native code, let its own holder go, and read the counters afterwards.
 */
#include "ScriptFixture.h"

#include "lua/binding/GenericDeclarers.h"

#include <memory>

using namespace mluabind;

namespace scriptfix
{

// Each Item constructor raises alive, and each destructor lowers it and raises deleted. Scripts
// read both through ItemsAlive and ItemsDeleted, so a rise of deleted shows that an object was
// really destroyed.
int Item::alive = 0;
int Item::deleted = 0;

namespace
{
int Alive()
{
    return Item::alive;
}
int Deleted()
{
    return Item::deleted;
}
const char* NameOf(const Item& item)
{
    return item.GetName();
}
// Both overloads are registered under the single Lua name "Overload"; the fixed word each returns
// tells a script which one the dispatcher chose for a given argument.
const char* Overload(const Item&)
{
    return "item";
}
const char* Overload(const ItemPtr&)
{
    return "pointer";
}
// nil arrives as null only where the item is taken by pointer.
const char* NameOrNone(const Item* item)
{
    return item ? item->GetName() : "none";
}
// Describe is also registered twice, taking an item pointer or a text pointer. Each checks for
// null, so a script can see whether nil reached it as null.
const char* Describe(Item* item)
{
    return item ? "item" : "no item";
}
const char* Describe(const char* text)
{
    return text ? "text" : "no text";
}
void Rename(Item& item, const char* name)
{
    item.SetName(name);
}
// The shelf is taken by value, so the call works on a copy; its count equals the caller's because
// the copy holds the same item pointers.
unsigned CountOf(Shelf shelf)
{
    return shelf.Count();
}
// A native holder of one counted item (as the focus holds a widget), and a native object whose count
// is 0, as one being built or destroyed is.
boost::intrusive_ptr<CountedItem> g_Held;
// Owned by a unique pointer rather than an intrusive one, the fresh item keeps a reference count
// of 0 while alive. Fresh builds the new item before assigning it, so that assignment destroys the
// previous one.
std::unique_ptr<CountedItem> g_Fresh;
// Assigning the raw pointer to the intrusive pointer adds a reference, and any previously held
// item loses one; Drop releases the native reference.
void Hold(CountedItem* item)
{
    g_Held = item;
}
CountedItem* Held()
{
    return g_Held.get();
}
const CountedItem* HeldConst()
{
    return g_Held.get();
}
void Drop()
{
    g_Held.reset();
}
unsigned RefCount(const CountedItem* item)
{
    return item ? item->GetRefCount() : 0;
}
CountedItem* Fresh()
{
    g_Fresh = std::make_unique<CountedItem>("fresh");
    return g_Fresh.get();
}
void DropFresh()
{
    g_Fresh.reset();
}
// The stations the engine keeps and destroys when it likes.
std::vector<std::unique_ptr<Station>> g_Stations;
// The vector stores unique pointers, so growing it moves only the pointers. The station address
// returned stays valid until EndStation or EndStations destroys it.
Station* MakeStation(int n)
{
    g_Stations.push_back(std::make_unique<Station>(n));
    return g_Stations.back().get();
}
// Destroys the first station matching the pointer and stops at once, since erase invalidates the
// iterator. A pointer not in the list, nil included, changes nothing.
void EndStation(Station* station)
{
    for (auto it = g_Stations.begin(); it != g_Stations.end(); ++it)
        if (it->get() == station)
        {
            g_Stations.erase(it);
            return;
        }
}
void EndStations()
{
    g_Stations.clear();
}
// Tag, Tree and Node expose their fields only through these free getters, which makes "n" and "id"
// read-only properties in Lua.
int GetTagN(const Tag& t)
{
    return t.n;
}
int GetTreeId(const Tree& t)
{
    return t.id;
}
int GetNodeId(const Node& n)
{
    return n.id;
}
} // namespace

void Bind(ko::lua::CLua& lua)
{
    lua.BeginRegistration();
    lua.RegisterNamespace(
        DeclareNamespace("fx")
            .AddClass(Class<Item>("Item")
                          .Constructor<const char*>()
                          .Method("GetName", &Item::GetName)
                          .Method("SetName", &Item::SetName)
                          .Property("name", &Item::GetName, &Item::SetName))
            .AddClass(DeclarePtrClass<Item>("ItemPtrT"))
            .AddClass(Class<Tag>("Tag").Property("n", &GetTagN))
            .AddClass(Class<CountedItem>("CountedItem")
                          .Counted()
                          .Base<Item>()
                          .Constructor<const char*>()
                          .Property("tag", &CountedItem::tag))
            .AddClass(DeclarePtrClass<CountedItem>("CountedItemPtrT"))
            .AddClass(Class<CountedChild>("CountedChild").Base<CountedItem>().Constructor<const char*>())
            .AddFunction(Function("Hold", &Hold))
            .AddFunction(Function("Held", &Held))
            .AddFunction(Function("HeldConst", &HeldConst))
            .AddFunction(Function("Drop", &Drop))
            .AddFunction(Function("RefCount", &RefCount))
            .AddFunction(Function("Fresh", &Fresh))
            .AddFunction(Function("DropFresh", &DropFresh))
            .AddClass(DeclareIteratorClass<ko::misc::CGenericIterator<ItemList>>("ItemIteratorT"))
            .AddClass(DeclareIteratorClass<ko::misc::CConstGenericIterator<ItemList>>("ConstItemIteratorT"))
            .AddClass(DeclarePairClass<ItemPtr, ItemPtr>(""))
            .AddClass(DeclareIteratorClass<ko::misc::CGenericIterator<PairList>>("PairIteratorT"))
            .AddClass(DeclarePairClass<bool, float>("BoolFloatPair"))
            .AddNamespace(DeclareVectorClass<Item*>("SelectedItemsT"))
            .AddNamespace(DeclareVectorClass<int>("NumbersT"))
            .AddClass(Class<Shelf>("Shelf")
                          .Constructor<>()
                          .Method("Add", &Shelf::Add)
                          .Method("AddPair", &Shelf::AddPair)
                          .Method("GetItems", &Shelf::GetItems)
                          .Method("GetConstItems", &Shelf::GetConstItems)
                          .Method("GetDetached", &Shelf::GetDetached)
                          .Method("GetPairs", &Shelf::GetPairs)
                          .Method("Selected", &Shelf::Selected)
                          .Method("ConstSelected", &Shelf::ConstSelected)
                          .Method("Numbers", &Shelf::Numbers)
                          .Method("Count", &Shelf::Count))
            .AddClass(Class<Station>("Station").Method("Sum", &Station::Sum))
            .AddFunction(Function("MakeStation", &MakeStation))
            .AddFunction(Function("EndStation", &EndStation))
            .AddFunction(Function("EndStations", &EndStations))
            .AddClass(Class<Tree>("Tree").Property("id", &GetTreeId))
            .AddClass(Class<Node>("Node").Property("id", &GetNodeId))
            .AddFunction(Function("NameOf", &NameOf))
            .AddFunction(Function("Overload", static_cast<const char* (*)(const Item&)>(&Overload)))
            .AddFunction(Function("Overload", static_cast<const char* (*)(const ItemPtr&)>(&Overload)))
            .AddFunction(Function("NameOrNone", &NameOrNone))
            .AddFunction(Function("Describe", static_cast<const char* (*)(Item*)>(&Describe)))
            .AddFunction(Function("Describe", static_cast<const char* (*)(const char*)>(&Describe)))
            .AddFunction(Function("Rename", &Rename))
            .AddFunction(Function("CountOf", &CountOf))
            .AddFunction(Function("ItemsAlive", &Alive))
            .AddFunction(Function("ItemsDeleted", &Deleted)));
    lua.EndRegistration();
}

} // namespace scriptfix
