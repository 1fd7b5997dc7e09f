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

class FormControlTest : public LoggedWindowTest<>
{
protected:
    static constexpr uint32_t kBox = 0xFF0000FFu, kMark = 0xFFFFFFFFu, kGreyBox = 0xFF808080u,
                              kGreyMark = 0xFF404040u;

    void SetUp() override
    {
        LoggedWindowTest::SetUp();
        if (HasFatalFailure()) return;
        DeclareSounds({"tick", "on", "off"});
        Texture("box", 20, 20, kBox);
        Texture("mark", 12, 12, kMark);
        Texture("grey_box", 20, 20, kGreyBox);
        Texture("grey_mark", 12, 12, kGreyMark);
        Font();
        OpenWindow();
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
};

} // namespace ko::test
