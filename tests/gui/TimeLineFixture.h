// The time line bench: a window holding an action log that holds a time line loaded from XML with the
// six declared widgets (fps 10, step 5, 6 seconds = 60 frames), fed real window messages.
//
// Geometry on the screen: the time line at (100, 100), 500 x 200; the label column 80 wide; panel_main
// from x 180, 404 x 184, between the vertical scroll bar (16 wide, at x 584) and the horizontal one (16
// high, at y 284); the scale bar 30 high at the top of panel_main, so frame f lies at x = 200 + 5 f
// while nothing is scrolled; bars 20 high from y 130. Key points are 10 x 12 pictures centred on their
// frame; animations are 8 high.
#pragma once

#include "support/GuiHarness.h"
#include "support/LogCapture.h"

#include "graphics/ImageWriters.h"
#include "gui/BaseWindow.h"
#include "gui/widgets/TimeLineBars.h"
#include "gui/widgets/TimeLineScale.h"
#include "gui/widgets/TimeLineWidget.h"

#include <functional>
#include <string>
#include <vector>

namespace ko::test
{

typedef gui::CTimeLineWidget TL;
typedef std::vector<std::string> Actions;

const char* const kDeclared[] = {"button_close", "panel_labels",     "panel_main",
                                 "panel_scale",  "panel_animations", "panel_animation_bar"};

// The time line element; attributes go before the standard ones, and the declared widget named by
// leaveOut is left out.
inline std::string TimeLineXml(const std::string& attributes = "", const std::string& leaveOut = "",
                               const std::string& extraChildren = "")
{
    auto child = [&leaveOut](const std::string& id, const std::string& element)
    { return id == leaveOut ? std::string() : element; };
    // The first of two equal attribute names is the one read, so the test's come first.
    return "<time_line_widget " + attributes +
           " id='tl' x='100' y='100' width='500' height='200' length='6'"
           " frames_per_second='10' step_line='5' keypoint_image='kp' anim_image_normal='anim'"
           " anim_image_assigned='anim_as' anim_bar_image='bar' back_image='back' scale_bar_image='scale'"
           " thumb_image='thumb'>" +
           "<named_object name='vertical_scroll'><scroll scroll_template='v'/></named_object>"
           "<named_object name='horizontal_scroll'><scroll scroll_template='h'/></named_object>" +
           child("button_close",
                 "<button_widget id='button_close' abs_pos='true' button_template='close'/>") +
           child("panel_labels", "<label_widget id='panel_labels' abs_pos='true'/>") + "<label_widget id='" +
           (leaveOut == "panel_main" ? "other_main" : "panel_main") + "' abs_pos='true' x='80'>" +
           child("panel_scale", "<label_widget id='panel_scale' abs_pos='true' height='30'/>") +
           child("panel_animations", "<label_widget id='panel_animations' abs_pos='true'/>") +
           "</label_widget>" +
           child("panel_animation_bar",
                 "<label_widget id='panel_animation_bar' abs_pos='true' height='20'/>") +
           extraChildren + "</time_line_widget>";
}

const char* const kTimeLineTemplates =
    "<GUITemplates><button_template id='close' image='close'/>"
    "<scroll_template id='v' thumb_image='sthumb' back_image='strack' top_image='sarrow' "
    "bottom_image='sarrow'/>"
    "<scroll_template id='h' vertical='false' thumb_image='sthumb' back_image='strack' top_image='sarrow'"
    " bottom_image='sarrow'/></GUITemplates>";

class TimeLineTest : public LoggedWindowTest<>
{
protected:
    void SetUp() override
    {
        LoggedWindowTest::SetUp();
        if (HasFatalFailure()) return;
        Texture("kp", 40, 12, 0xFFFFC000u);
        Texture("anim", 32, 8, 0xFF3060FFu);
        Texture("anim_as", 32, 8, 0xFF30FF60u);
        Texture("bar", 8, 8, 0xFF303030u);
        Texture("back", 8, 8, 0xFF101010u);
        Texture("scale", 8, 8, 0xFF202040u);
        Texture("thumb", 6, 30, 0xFFFF0000u);
        Texture("close", 40, 10, 0xFF808080u);
        Texture("sthumb", 64, 16, 0xFF606060u);
        Texture("strack", 16, 16, 0xFF404040u);
        Texture("sarrow", 64, 16, 0xFF505050u);
        OpenWindow();
    }
    void TearDown() override
    {
        timeLine.reset();
        LoggedWindowTest::TearDown();
    }

    // Loads a time line from XML into the log; timeLine holds the last one.
    gui::CTimeLineWidgetPtr MakeTimeLine(const std::string& xml = TimeLineXml())
    {
        gui::CWidgetPtr made = gui::WidgetFactory::Instance().Create(StringA88("time_line_widget"));
        timeLine = dynamic_cast<TL*>(made.get());
        EXPECT_TRUE(timeLine);
        if (!timeLine) return timeLine;
        timeLine->Load(Xml(xml), Xml(kTimeLineTemplates));
        log->AddWidget(timeLine);
        return timeLine;
    }

    // A bar with key points at the frames; two frames let key points and animations settle.
    TL::CAnimationBarWidget* Bar(const std::u16string& name, std::vector<int> frames, int userData = 0)
    {
        TL::CAnimationBarWidget* bar = timeLine->AddAnimationBar(name, userData);
        EXPECT_TRUE(bar);
        if (!bar) return bar;
        for (int f : frames) bar->InsertKeyPoint(f, false, 0);
        Frame();
        Frame();
        return bar;
    }

    static std::vector<int> KeyFrames(const TL::CAnimationBarWidget& bar)
    {
        std::vector<int> frames;
        for (const auto& k : bar.GetKeyPoints()) frames.push_back(k->GetFrame());
        return frames;
    }

    // Animation i runs from key point i to key point i + 1, one per neighbouring pair.
    static void ExpectChained(const TL::CAnimationBarWidget& bar)
    {
        const auto& k = bar.GetKeyPoints();
        const auto& a = bar.GetAnimations();
        ASSERT_EQ(a.size(), k.size() < 2 ? 0 : k.size() - 1);
        for (size_t i = 0; i < a.size(); ++i)
        {
            EXPECT_EQ(a[i]->GetLeft(), k[i].get()) << "animation " << i;
            EXPECT_EQ(a[i]->GetRight(), k[i + 1].get()) << "animation " << i;
        }
    }

    // Screen points: frame f on the scale or on bar i (inside the frame's column, on the key point).
    static int FrameX(int f) { return 200 + 5 * f; }
    static int BarY(int i) { return 136 + 20 * i; }
    // Key-point presses land left of the frame's centre, inside its key point and clear of the next
    // one's; moves land inside the frame's column.
    static int KeyX(int f) { return FrameX(f) - 2; }
    static int MoveX(int f) { return FrameX(f) + 2; }

    // A press, moves and a release through the window messages, one frame each.
    void DragTo(int x0, int y0, const std::vector<std::pair<int, int>>& path)
    {
        Press(x0, y0);
        Frame();
        for (const auto& p : path)
        {
            Move(p.first, p.second, platform::MK_LBUTTON);
            Frame();
        }
        const auto& last = path.empty() ? std::make_pair(x0, y0) : path.back();
        Release(last.first, last.second);
        Frame();
    }

    // The font "digits": '0'-'9' and ':' advance 6 on green cells 4 wide and 8 high, so "00:00" is 30
    // pixels wide.
    const graphics::CFont* DigitsFont()
    {
        if (const graphics::CFont* loaded = core::CFontManager::Instance().GetItem("digits")) return loaded;
        using namespace graphics::testing;
        const std::u16string codes = u"0123456789:";
        PngImage atlas;
        atlas.width = 8 * uint32_t(codes.size());
        atlas.height = 8;
        for (uint32_t y = 0; y < atlas.height; ++y)
            for (uint32_t x = 0; x < atlas.width; ++x)
            {
                const bool cell = x % 8 < 4;
                atlas.samples.insert(atlas.samples.end(), {uint16_t(0), uint16_t(cell ? 255 : 0), uint16_t(0),
                                                           uint16_t(cell ? 255 : 0)});
            }
        std::string xml = "<?xml version=\"1.0\"?>\n<Font Padding=\"0 0 0 0\" PixHeight=\"8\" Baseline=\"6\" "
                          "Space=\"3\" SymbolGap=\"0\" LineGap=\"0\">\n";
        for (size_t i = 0; i < codes.size(); ++i)
            xml += "<Char Rect=\"" + std::to_string(8 * i) + " 0 " + std::to_string(8 * i + 4) +
                   " 7\" Width=\"6\" Code=\"" + std::string(1, char(codes[i])) + "\"/>\n";
        xml += "</Font>\n";
        return LoadFont("timeline_font", "digits", EncodePNG(atlas), TextBytes(xml));
    }

    gui::CTimeLineWidgetPtr timeLine;
};

} // namespace ko::test
