// Texts given to widgets by their setters are held to the length a text from XML has: a script's text of
// millions of units keeps its first 65,535, and the cut is said once per setter.
#include "support/GuiHarness.h"

#include "core/log/Log.h"
#include "gui/WidgetText.h"
#include "gui/widgets/EditWidget.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/TreeWidget.h"

#include <functional>

namespace ko::test
{
namespace
{

TEST(WidgetTextTest, SettersKeepTheFirst65535UnitsAndSayTheCutOnce)
{
    std::vector<std::string> lines;
    CLog::Instance().ResetForTests();
    CLog::Instance().SetCaptureForTests([&](const std::string& line) { lines.push_back(line); });

    boost::intrusive_ptr<gui::CLabelWidget> label(new gui::CLabelWidget);
    boost::intrusive_ptr<gui::CEditWidget> edit(new gui::CEditWidget);
    boost::intrusive_ptr<gui::CTreeWidget::CNode> node(
        new gui::CTreeWidget::CNode(graphics::CImage(), u"", 0, 0));
    struct Case
    {
        const char* setter;
        std::function<void(const std::u16string&)> set;
        std::function<std::u16string()> get;
    };
    const Case cases[] = {
        {"CLabelWidget.SetText", [&](const std::u16string& t) { label->SetText(t); },
         [&] { return label->GetText(); }},
        {"CEditWidget.SetText", [&](const std::u16string& t) { edit->SetText(t); },
         [&] { return edit->GetText(); }},
        {"CNode.SetText", [&](const std::u16string& t) { node->SetText(t); },
         [&] { return node->GetText(); }},
    };
    // 16 × 1024 × 1024 = 16,777,216 units, the count the expected log line names, far beyond the
    // limit.
    std::u16string text(16u * 1024 * 1024, u'a');
    // Index kMaxWidgetText − 1 is the last unit kept, so a kept text ending in 'z' shows that
    // exactly the first units survive.
    text[gui::kMaxWidgetText - 1] = u'z';
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.setter);
        // Cleared for each case, so the single expected line belongs to this setter alone.
        lines.clear();
        // A short text passes through unchanged first.
        c.set(u"short");
        EXPECT_EQ(c.get(), u"short");
        c.set(text);
        // Setting the same long text twice must still log only once.
        c.set(text);
        const std::u16string kept = c.get();
        EXPECT_EQ(kept.size(), gui::kMaxWidgetText);
        EXPECT_EQ(kept.back(), u'z');
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], std::string("[gui][2]: ") + c.setter +
                                ": a text of 16777216 units is cut to its first 65535");
    }
    // The capture lambda holds `lines` by reference; it is removed before `lines` goes out of
    // scope, so later logging cannot write into it.
    CLog::Instance().SetCaptureForTests(nullptr);
    CLog::Instance().ResetForTests();
}

} // namespace
} // namespace ko::test
