// The bench of the check box, radio group and image box tests: a main window on the real message path
// whose full-screen child records the actions reported to it, generated box, mark and frame textures,
// the block font and three declared sounds.
#pragma once

#include "support/GuiHarness.h"

#include "gui/BaseWindow.h"

#include <string>
#include <vector>

namespace ko::test
{

typedef std::vector<std::string> Events;

// Records "<action> <sender id>" for every action its children report.
class ActionLog : public gui::CWidget
{
public:
    ActionLog() : CWidget(StringA88("log"), LayerTop, 0) {}
    void OnChildAction(const char* action, CWidget* sender) override
    {
        actions.push_back(std::string(action) + " " + sender->GetId().c_str());
    }
    Events actions;
};

class FormControlTest : public GuiAppTest
{
protected:
    static constexpr uint32_t kBox = 0xFF0000FFu, kMark = 0xFFFFFFFFu, kGreyBox = 0xFF808080u,
                              kGreyMark = 0xFF404040u;

    void SetUp() override
    {
        GuiAppTest::SetUp();
        if (HasFatalFailure()) return;
        DeclareSounds({"tick", "on", "off"});
        Texture("box", 20, 20, kBox);
        Texture("mark", 12, 12, kMark);
        Texture("grey_box", 20, 20, kGreyBox);
        Texture("grey_mark", 12, 12, kGreyMark);
        Font();
        window = new gui::CBaseWindow(StringA88("main"));
        window->SetSize(1024, 768);
        log = new ActionLog();
        log->SetSize(1024, 768);
        window->AddWidget(log);
        Show(window);
        Frame();
    }
    void TearDown() override
    {
        log.reset();
        window.reset();
        GuiAppTest::TearDown();
    }

    // A widget of the element's kind through the factory, loaded with the templates, put at (x, y)
    // under the recording widget.
    template <class W>
    boost::intrusive_ptr<W> Make(const std::string& element, const std::string& templates, float x = 0,
                                 float y = 0)
    {
        const core::CSettingsGroup& e = Xml(element);
        gui::CWidgetPtr made = gui::WidgetFactory::Instance().Create(e.GetId());
        boost::intrusive_ptr<W> w(dynamic_cast<W*>(made.get()));
        EXPECT_TRUE(w) << element;
        if (!w) return w;
        w->Load(e, Xml(templates));
        w->SetOffset(x, y);
        log->AddWidget(w);
        return w;
    }

    int Warnings() const { return CountLog("[gui][2]"); }

    boost::intrusive_ptr<gui::CBaseWindow> window;
    boost::intrusive_ptr<ActionLog> log;
};

} // namespace ko::test
