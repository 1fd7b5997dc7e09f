// Calls every constructor, method, operator and function a table lists, and writes each writable
// property, with no arguments, with plausible arguments, and with each argument replaced in turn by
// nil, a wrong type (a table), -1, 4294967295, 1e300, 0/0 and a stale object of its class; members of
// a class with stale objects are called on one too. Then every view the table hands out (a member
// returning a reference into a value) is pushed into a second state the way native code pushes objects,
// its owner is let go in the first, and every member of the view is called in the second. Last, each
// counted or engine-owned class is pushed as a result while a finalizer frees the object at every
// allocation of the push, and every member returning a text by pointer or by reference is called while
// a finalizer changes the text and lets its object go. Every call
// must end in the dispatcher's report, a defined result or a single report of its own; a crash, a hang
// or a sanitizer line fails the run by itself.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace ko::lua
{
class CLua;
}

namespace ko::test
{

struct SweepOptions
{
    // Members left out, by name ("Stop"), by class and name ("CApplication.Stop") or by class
    // ("CXmlWriter.*").
    std::vector<std::string> deny;
    // A Lua chunk returning a table: class name -> function returning a fresh object of it (a view or a
    // new one). Classes without one use their constructor without arguments when they have it.
    std::string samples;
    // Lua chunks each returning a table of the same form whose functions give objects that outlived
    // what they stood for: a removed timer or group, an element of an emptied list, a cast of a collected
    // iterator, what a closed state left behind. Later chunks add to and replace the earlier ones' classes.
    // Every member of such a class is called on one as well, and each parameter of such a class is
    // given one in turn.
    std::vector<std::string> stale;
    // Binds what the second state of the cross pass needs beyond the framework (BindKO), so that the
    // classes of the views a table hands out are known there.
    std::function<void(lua::CLua&)> bindSecond;
};

struct SweepResult
{
    int calls = 0;
    int skipped = 0;                    // members whose object could not be had
    std::vector<std::string> unsampled; // the classes of those members
    std::vector<std::string> problems;  // calls that made more than one report
    int crossed = 0;                    // views pushed into a second state and probed there
    // Counted and engine-owned classes pushed while a finalizer freed the object at every allocation of
    // the push, and those that could not be (no sample native code could be left alone with).
    int freed = 0;
    std::vector<std::string> unfreed;
    // Members returning a text by pointer or by reference, called while a finalizer changed the text and
    // let the object go at every allocation of the push, and the classes of those that could not be.
    int texts = 0;
    std::vector<std::string> untexted;
    // The numbers sweep: the members of the class given a hostile number, and the most objects of the
    // class they were called on at once.
    int setters = 0;
    int objects = 0;
};

// The stale samples every sweep shares: removed timers and groups and their wrappers, closed states,
// casts of collected string iterators (tests/lua/api/sweep/stale.lua).
std::string CommonStaleSamples();

// Runs the sweep over the listing of table in a bound state (as ListApi lists it). KO_SWEEP_TRACE set
// in the environment writes each call to stderr before it is made, to find the call a sanitizer stops.
SweepResult SweepTable(lua::CLua& lua, const std::string& table, const SweepOptions& options);

// The numbers the numbers sweep gives: -1, 0, +-1e30, +-inf, NaN, INT_MIN, INT_MAX and 2^32.
const std::vector<double>& HostileNumbers();

// One row of the numbers sweep: a class of a table's manifest with a member that takes a number (or a
// value class built from numbers: an inset, a vector, a rectangle), or the table's free functions (cls
// empty). A member added to a manifest brings its class's row by itself.
struct NumbersRow
{
    std::string table;
    std::string cls;
};
std::vector<NumbersRow> NumbersRows();
void PrintTo(const NumbersRow& row, std::ostream* os);

// The numbers sweep over one row, as a test tool for where a stored number meets arithmetic. For each
// hostile number in turn: every member of the class that takes a number is called with it on each object
// of the class (options.samples may give "__objects", a function from the class name to a list of live
// objects, and "__adopt", which puts an object a constructor made where it works; else the sample of the
// class), in all its number places at once (and in each alone on the script's own objects and in free
// functions); a constructor taking one adds its object; then every member that only reads is called on
// each object, and frames() runs layout, update, drawing and input of what the objects belong to (the
// script's own objects, a value class's, have their updating members called instead). A crash, a hang or
// a sanitizer line fails the run by itself; problems lists calls that made more than one report.
SweepResult SweepNumbers(lua::CLua& lua, const std::string& table, const std::string& cls,
                         const SweepOptions& options, const std::function<void()>& frames);

} // namespace ko::test
