/*
 * Helpers shared by widget loading: nested load holds, template and child look-ups, insets,
 * clamped ints and once-only warnings. CLoadHold instances form a stack through g_InnermostLoad,
 * and each restores the one it replaced when it ends, so holds must end in reverse order.
 * CLoadChainGuard keeps a similar stack of element addresses in Chain(). Warned() remembers
 * warnings until ResetGuiWarningsForTests clears it.
 */
#include "gui/WidgetLoading.h"

#include "core/log/Log.h"
#include "core/math/HeldNumbers.h"
#include "core/math/Vector.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsRange.h"
#include "gui/SelfHold.h"
#include "gui/WidgetWarning.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace ko::gui
{

using core::CSettingsGroup;

namespace
{
// Keys already warned about, as (file, newline, what) paired with the name.
std::set<std::pair<std::string, std::string>>& Warned()
{
    static std::set<std::pair<std::string, std::string>> warned;
    return warned;
}

// Widgets live on the main thread only, so one chain serves the process.
std::vector<const CSettingsGroup*>& Chain()
{
    static std::vector<const CSettingsGroup*> chain;
    return chain;
}

// The innermost live CLoadHold, or null when no load is running.
CLoadHold* g_InnermostLoad = nullptr;
} // namespace

CLoadHold::CLoadHold(CBaseWidget* self, const CSettingsGroup& element, const CSettingsGroup& templates)
    : m_Outer(g_InnermostLoad), m_Widget(self), m_ElementRead(&element), m_TemplatesRead(&templates)
{
    g_InnermostLoad = this;
    // A nested hold for the same widget, element and templates only joins the stack, because the
    // outer hold already holds them.
    if (m_Outer && m_Outer->m_Widget == self && m_Outer->m_ElementRead == &element &&
        m_Outer->m_TemplatesRead == &templates)
        return;
    // A widget nobody holds yet is left alone (CSelfHold).
    if (self->GetRefCount()) m_Self = self;
    m_Element = core::HeldGroup(element);
    m_Templates = core::HeldGroup(templates);
}

CLoadHold::~CLoadHold()
{
    g_InnermostLoad = m_Outer;
}

void WarnOnce(const CSettingsGroup& source, const char* what, const std::string& name, const char* tail)
{
    WarnOnce(core::CSettings::FileOf(source), what, name, tail);
}

void WarnOnce(const std::string& file, const char* what, const std::string& name, const char* tail)
{
    // A repeat of the same file, what and name finds its key present and prints nothing.
    if (!Warned().emplace(file + "\n" + what, name).second) return;
    if (file.empty())
        CLog::Instance().Print("gui", LogWarning, "%s \"%s\" %s", what, name.c_str(), tail);
    else
        CLog::Instance().Print("gui", LogWarning, "%s: %s \"%s\" %s", file.c_str(), what, name.c_str(), tail);
}

void ResetGuiWarningsForTests()
{
    Warned().clear();
}

int ReadIntClamped(const CSettingsGroup& group, const char* key, int value, const char* kind,
                   const std::string& widgetId)
{
    const StringA88 name(key);
    if (!group.IsValue(name)) return value;
    const std::string& text = group.GetValue(name);
    int whole = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), whole);
    // The int path needs the whole text consumed: "42" returns 42, while "1e30", "12.5" or "+5"
    // stop early or fail and fall through.
    if (error == std::errc() && end == text.data() + text.size()) return whole;
    // Fractions, exponents and whole numbers past the int range go the float way. The settings reader
    // keeps only finite numbers: NaN here means the text held none.
    float number = std::numeric_limits<float>::quiet_NaN();
    group.ReadFloat(name, number);
    if (std::isnan(number)) return value;
    const int converted = misc::detail::TruncToInt(number);
    // The check is done in doubles, which hold every int exactly: float(2147483647) rounds to
    // 2147483648, which is above the maximum and so is warned about.
    if (double(number) < double(std::numeric_limits<int>::min()) ||
        double(number) > double(std::numeric_limits<int>::max()))
        WarnWidget(kind, widgetId, "Load", "%s %s is beyond the int range; %d is used", key, text.c_str(),
                   converted);
    return converted;
}

bool ReadSelectedLine(const CSettingsGroup& element, const char* kind, const std::string& widgetId, int& line)
{
    // Absent gives 0 and -1 means no selection; -2 or lower warns and leaves line unchanged.
    const int selected = ReadIntClamped(element, "selected", 0, kind, widgetId);
    if (selected < -1)
    {
        WarnWidget(kind, widgetId, "Load", "selected %d is below -1; ignored", selected);
        return false;
    }
    line = selected;
    return true;
}

core::HeldGroupPtrT FindTemplate(const CSettingsGroup& element, const CSettingsGroup& templates,
                                 const char* templateKey)
{
    const StringA88 key(templateKey);
    const std::string& name = element.GetValue(key);
    // No attribute under templateKey means no template, and no warning.
    if (name.empty()) return core::HeldGroup(CSettingsGroup::Empty());
    if (const CSettingsGroup* found = templates.GetChildByAttributeRef(key, StringA88("id"), name, false))
        return core::HeldGroup(*found);
    // Named with the file that should hold it too: the element's own file is the one that asks.
    const std::string holder = core::CSettings::FileOf(templates);
    const std::string tail = "names no template" + (holder.empty() ? std::string() : " of " + holder);
    // The warning's what is the template key and its file is the element's, so each missing name
    // is reported once per element file.
    WarnOnce(element, templateKey, name, tail.c_str());
    return core::HeldGroup(CSettingsGroup::Empty());
}

core::HeldGroupPtrT FindNamedChild(const CSettingsGroup& group, const char* name)
{
    return core::HeldGroup(group.GetNamedChild(StringA88(name)));
}

bool ReadNamedInsets(const CSettingsGroup& group, const char* name, FloatInsets& insets)
{
    const CSettingsGroup* child = group.GetNamedChildRef(StringA88(name));
    if (!child) return false;
    // The insets are reset first, so a key the child lacks keeps the default, and each side is
    // kept within plus or minus kMaxReach.
    insets = FloatInsets();
    for (auto [key, inset] : {std::pair{"left", &insets.left}, std::pair{"top", &insets.top},
                              std::pair{"right", &insets.right}, std::pair{"bottom", &insets.bottom}})
        core::ReadFloatInRange(*child, StringA88(key), *inset, -core::kMaxReach, core::kMaxReach);
    return true;
}

CLoadChainGuard::CLoadChainGuard(const CSettingsGroup& element)
{
    std::vector<const CSettingsGroup*>& chain = Chain();
    // Elements match by address, so only the very same group object counts as already in progress.
    m_Entered = std::find(chain.begin(), chain.end(), &element) == chain.end();
    if (m_Entered)
    {
        chain.push_back(&element);
        return;
    }
    const std::string& id = element.GetValue(StringA88("id"));
    CLog::Instance().Print("gui", LogError,
                           "element \"%s\" (id \"%s\") holds itself through a template; not loaded again",
                           element.GetId().c_str(), id.c_str());
}

CLoadChainGuard::~CLoadChainGuard()
{
    // Only a guard that pushed pops, and pop_back removes the last entry, so guards must end in
    // reverse order.
    if (m_Entered) Chain().pop_back();
}

} // namespace ko::gui
