// What the slider and tab tests share: a main window on the real message path whose one child, as big
// as the screen, records the actions its children report; widgets are loaded from XML into it.
#pragma once

#include "support/GuiHarness.h"

#include "gui/BaseWindow.h"

#include <string>
#include <vector>

namespace ko::test
{

// Collects "<action> <sender id>" for every action its children report.
class ActionRecorder : public gui::CWidget
{
public:
    ActionRecorder() : CWidget(StringA88("recorder"), LayerTop, 0) {}
    void OnChildAction(const char* action, CWidget* sender) override
    {
        actions.push_back(std::string(action) + " " + sender->GetId().c_str());
    }
    std::vector<std::string> actions;
};

class SliderTabTest : public GuiAppTest
{
protected:
    void SetUp() override
    {
        GuiAppTest::SetUp();
        if (HasFatalFailure()) return;
        window = new gui::CBaseWindow(StringA88("main"));
        window->SetSize(1024, 768);
        recorder = new ActionRecorder();
        recorder->SetSize(1024, 768);
        window->AddWidget(recorder);
        Show(window);
        Frame();
    }
    void TearDown() override
    {
        recorder.reset();
        window.reset();
        GuiAppTest::TearDown();
    }

    // A widget of the element's type made by the factory, loaded with the templates and placed at (x, y)
    // inside the recorder.
    template <class T>
    boost::intrusive_ptr<T> Make(const std::string& element, const std::string& templates, float x = 0,
                                 float y = 0)
    {
        const core::CSettingsGroup& e = Xml(element);
        gui::CWidgetPtr made = gui::WidgetFactory::Instance().Create(e.GetId());
        boost::intrusive_ptr<T> typed(dynamic_cast<T*>(made.get()));
        EXPECT_TRUE(typed) << element;
        if (!typed) return typed;
        typed->Load(e, Xml(templates));
        typed->SetOffset(x, y);
        recorder->AddWidget(typed);
        return typed;
    }

    // Warnings on channel "gui" holding the text.
    int Warnings(const std::string& text) const { return CountLog("[gui][2]: " + text); }

    boost::intrusive_ptr<gui::CBaseWindow> window;
    boost::intrusive_ptr<ActionRecorder> recorder;
};

} // namespace ko::test
