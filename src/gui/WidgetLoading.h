// Shared pieces of loading widgets from XML: the template look-up every templated widget kind uses,
// named insets, the chain of elements being loaded (so a template that holds itself cannot load
// forever) and the once-per-name warnings about names that find nothing.
#pragma once

#include "core/settings/SettingsGroup.h"
#include "gui/Insets.h"

#include <string>

namespace ko::gui
{

// The look-ups a load uses hand out held groups (Ownership.h, native callers): the load reads them
// across the scripts it runs.
//
// The template a widget element names in its attribute templateKey ("label_template", ...): the direct
// child of templates with that element name whose "id" equals the attribute. No attribute, or one that
// finds nothing (warned once per name, with the file of the element and that of the templates), gives the
// empty group, so every template key reads as missing.
core::HeldGroupPtrT FindTemplate(const core::CSettingsGroup& element, const core::CSettingsGroup& templates,
                                 const char* templateKey);
// The named child `name` of group; the empty group when it has none.
core::HeldGroupPtrT FindNamedChild(const core::CSettingsGroup& group, const char* name);

// Reads the named child `name` of group as insets ("left", "top", "right", "bottom"; missing ones 0).
// False, and insets untouched, when the group has no such child.
bool ReadNamedInsets(const core::CSettingsGroup& group, const char* name, FloatInsets& insets);

// One Warning on channel "gui" per distinct (file, what, name): "<file>: <what> \"<name>\" <tail>", file
// being the one source (the group that holds the name) was read from; without a file, the line starts at
// <what>.
void WarnOnce(const core::CSettingsGroup& source, const char* what, const std::string& name,
              const char* tail);
// The same with the file given (empty for a name that comes from no file).
void WarnOnce(const std::string& file, const char* what, const std::string& name, const char* tail);
// Tests only: forgets which names were warned about.
void ResetGuiWarningsForTests();

// The int under key, read as a number and clamped into the int range before it is converted, so a
// huge value ("1e30") stops at the range's end instead of overflowing; a clamped value is warned about
// (WarnWidget, operation "Load") naming kind and widgetId. value when the key is absent or holds no
// number.
int ReadIntClamped(const core::CSettingsGroup& group, const char* key, int value, const char* kind,
                   const std::string& widgetId);

// The "selected" line of a list or combo box element into line: 0 when absent, -1 for none. A value
// below -1 is warned about and false returned, so the widget keeps its selection.
bool ReadSelectedLine(const core::CSettingsGroup& element, const char* kind, const std::string& widgetId,
                      int& line);

// Marks an element as being loaded for the guard's lifetime. An element that is already being loaded
// further up (a template whose elements use the same template) is refused with an Error line; the
// guard then reports Entered() false and the caller loads nothing from it.
class CLoadChainGuard
{
public:
    explicit CLoadChainGuard(const core::CSettingsGroup& element);
    ~CLoadChainGuard();
    CLoadChainGuard(const CLoadChainGuard&) = delete;
    CLoadChainGuard& operator=(const CLoadChainGuard&) = delete;

    bool Entered() const { return m_Entered; }

private:
    bool m_Entered;
};

} // namespace ko::gui
