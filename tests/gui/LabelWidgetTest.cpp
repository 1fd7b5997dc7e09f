// The label widget on the solid-cell font "blocks" ('#' is a white cell 8 wide and 16 high, drawn one
// pixel left of the pen; letters advance 10; lines step 12): scale clamps, justification, preferred
// sizes, fitting, loading, and golden pixels of every way a label draws.
#include "gui/widgets/LabelWidget.h"
#include "support/GuiHarness.h"

#include <climits>
#include <cmath>
#include <functional>

namespace ko::test
{
namespace
{

using graphics::Color;
using gui::CBaseWidget;
using gui::CLabelWidget;
using misc::FloatVector;
using misc::IntRect;
typedef boost::intrusive_ptr<CLabelWidget> LabelPtr;

const uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kBlue = 0xFF0000FFu, kRed = 0xFFFF0000u;

class Labels : public GuiTest
{
protected:
    LabelPtr Label(const std::u16string& text, float x, float y, float w, float h,
                   CBaseWidget* parent = nullptr)
    {
        LabelPtr l(new CLabelWidget(Font(), text, StringA88("label"), gui::CWidget::LayerTop, 0));
        l->SetOffset(x, y);
        l->SetSize(w, h);
        (parent ? parent : m_Root.get())->AddWidget(l);
        return l;
    }
    std::vector<uint32_t> Grab(const IntRect& r) const
    {
        std::vector<uint32_t> p;
        for (int y = r.y; y < r.Bottom(); ++y)
            for (int x = r.x; x < r.Right(); ++x) p.push_back(Px(x, y));
        return p;
    }
};

TEST_F(Labels, ScaleAndJustificationSetters)
{
    LabelPtr l(new CLabelWidget);
    EXPECT_EQ(l->GetFontScale(), 1.0f);
    l->SetFontScale(0.05f);
    EXPECT_EQ(l->GetFontScale(), 0.1f);
    l->SetFontScale(250);
    EXPECT_EQ(l->GetFontScale(), 100.0f);

    struct Case
    {
        int h, v, flags;
    };
    for (const Case& c : {Case{-1, -1, 0x120}, Case{0, 0, 0x240}, Case{1, 1, 0x480}, Case{5, 0, 0x200},
                          Case{-1, 7, 0x20}, Case{9, 9, 0}})
    {
        l->SetJustifications(c.h, c.v);
        EXPECT_EQ(l->GetTextFlags(), c.flags) << c.h << "," << c.v;
    }
}

TEST_F(Labels, JustificationTextsAreSearchedForWords)
{
    struct Case
    {
        const char* text;
        int flags;
    };
    const Case cases[] = {
        {"center", 0x240},        {"right top", 0x180},  {"top right", 0x180}, {"left bottom", 0x420},
        {"bottom center", 0x440}, {"leftcenter", 0x220}, {"centre", 0},        {"", 0}};
    for (const Case& c : cases)
    {
        auto l = boost::static_pointer_cast<CLabelWidget>(
            Load(std::string("<label_widget justification='") + c.text + "'/>"));
        EXPECT_EQ(l->GetTextFlags(), c.flags) << c.text;
    }
    auto absent = boost::static_pointer_cast<CLabelWidget>(Load("<label_widget/>"));
    EXPECT_EQ(absent->GetTextFlags(), 0);
}

TEST_F(Labels, PreferredSizes)
{
    LabelPtr l = Label(u"##", 0, 0, 200, 40);
    EXPECT_EQ(l->GetPreferredSize(), FloatVector(20, 16));
    l->SetInsets(gui::FloatInsets(3, 5, 2, 4));
    EXPECT_EQ(l->GetPreferredSize(), FloatVector(28, 22));
    EXPECT_EQ(l->GetTextRect(), IntRect(3, 2, 192, 34));

    // Wrapped: the text rectangle's width, and the bottom of the last character.
    l->SetInsets(gui::FloatInsets());
    l->SetWordBreak(true);
    l->SetSize(50, 40);
    l->SetText(u"## ## ##"); // "## ##" fits 50, the last word wraps to y 12; characters are 10 high
    EXPECT_EQ(l->GetPreferredSize(), FloatVector(50, 22));
    l->SetText(u"");
    EXPECT_EQ(l->GetPreferredSize(), FloatVector(50, 0));
    l->SetInsets(gui::FloatInsets(3, 5, 2, 4));
    EXPECT_EQ(l->GetPreferredSize(), FloatVector(50, 8)); // a zero rectangle at the area's origin, y 2
    l->SetWordBreak(false);
    EXPECT_EQ(l->GetPreferredSize(), FloatVector(8, 6));

    // Without a font: nothing to measure, nothing drawn.
    l->SetFont(nullptr);
    l->SetText(u"##");
    EXPECT_EQ(l->GetPreferredSize(), FloatVector(0, 0));
    Frame();
    EXPECT_EQ(LitBox(kWhite).width, 0);
}

// A wrapped label's preferred size when what it adds up is as large as a script can make it: the font's
// line spacing or pixel height at INT_MAX (held to what a glyph can be, 32767), or insets of 1e30 (held to
// a screen position's reach). The rows are summed wider and the size stays a number; a fit to it stays
// within a screen position's reach.
TEST_F(Labels, PreferredSizesStayNumbersWhateverTheFontAndTheInsetsAdd)
{
    Font();
    graphics::CFont& font = *core::CFontManager::Instance().GetItem("blocks");
    const int32_t spacing = font.GetLineSpacing(), height = font.GetPixHeight();
    struct Case
    {
        const char* name;
        std::function<void(CLabelWidget&)> set;
        float preferredHeight; // 0: any number
    };
    const Case cases[] = {
        // Two rows: the second at 10 + 32767, itself 10 high.
        {"line spacing", [&](CLabelWidget&) { font.SetLineSpacing(INT_MAX); }, 10 + 32767 + 10},
        // Rows 32767 high, 2 apart.
        {"pixel height", [&](CLabelWidget&) { font.SetPixHeight(INT_MAX); }, 32769 + 32767},
        {"insets", [](CLabelWidget& l) { l.SetInsets(gui::FloatInsets(1e30f, 1e30f, 1e30f, 1e30f)); }, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LabelPtr l = Label(u"##\n##", 0, 0, 100, 40);
        l->SetWordBreak(true);
        c.set(*l);
        const FloatVector preferred = l->GetPreferredSize();
        font.SetLineSpacing(spacing);
        font.SetPixHeight(height);
        EXPECT_TRUE(std::isfinite(preferred.x) && std::isfinite(preferred.y));
        EXPECT_LE(std::fabs(preferred.y), 4 * 32767.0f);
        if (c.preferredHeight > 0)
        {
            EXPECT_EQ(preferred.y, c.preferredHeight);
        }
        l->ResizeToFitText(true);
        EXPECT_LE(std::fabs(l->GetSize().x), 32767.0f);
        EXPECT_LE(std::fabs(l->GetSize().y), 32767.0f);
        Frame();
    }
}

TEST_F(Labels, ResizeToFitTextGrowsOrFitsExactly)
{
    LabelPtr l = Label(u"############", 0, 0, 300, 50);
    l->SetInsets(gui::FloatInsets(0, 0, 2, 2));
    EXPECT_EQ(l->GetPreferredSize(), FloatVector(120, 20));
    l->ResizeToFitText(false);
    EXPECT_EQ(l->GetSize(), FloatVector(300, 50));
    l->ResizeToFitText(true);
    EXPECT_EQ(l->GetSize(), FloatVector(120, 20));
    l->SetSize(100, 30);
    l->ResizeToFitText(false);
    EXPECT_EQ(l->GetSize(), FloatVector(120, 30));
}

TEST_F(Labels, TheRotationIsAlwaysTheFontScale)
{
    LabelPtr l = Label(u"##", 0, 0, 100, 20);
    l->SetFontScale(2);
    l->SetRotation(misc::MatrixRotation(1.0f));
    Tick();
    EXPECT_EQ(l->GetRotation(), misc::MatrixScale(2, 2));
    l->SetRotation(misc::MatrixRotation(1.0f));
    l->AddFlags(CBaseWidget::FlagDisabled); // its update is skipped, so the rotation stays
    Tick();
    EXPECT_EQ(l->GetRotation(), misc::MatrixRotation(1.0f));
}

TEST_F(Labels, LoadTakesFontAndUnderlineFromTheTemplate)
{
    Font();
    const std::string templates = "<GUITemplates>"
                                  "<label_template id='caption' font='blocks' label_underline='true'/>"
                                  "<label_template id='lost' font='no_such_font'/>"
                                  "</GUITemplates>";
    auto l = boost::static_pointer_cast<CLabelWidget>(
        Load("<label_widget label_template='caption' text='## \xC3\xA9' justification='center' width='100' "
             "height='30' label_font_scale='2' multi_string_flag='true'/>",
             templates));
    EXPECT_EQ(l->GetFont(), Font());
    EXPECT_EQ(l->GetText(), u"## \u00E9");
    EXPECT_EQ(l->GetTextFlags(), 0x240);
    EXPECT_EQ(l->GetFontScale(), 2.0f);
    EXPECT_EQ(l->GetSize(), FloatVector(100, 30)); // the layout's size; the text needs less

    auto small = boost::static_pointer_cast<CLabelWidget>(
        Load("<label_widget label_template='caption' text='####' width='10' label_font_scale='0.0005'/>",
             templates));
    EXPECT_EQ(small->GetSize(), FloatVector(40, 16)); // grown to the text
    EXPECT_EQ(small->GetFontScale(), 1.0f);

    for (int i = 0; i < 2; ++i)
    {
        auto lost = boost::static_pointer_cast<CLabelWidget>(
            Load("<label_widget label_template='lost' text='##'/>", templates));
        EXPECT_EQ(lost->GetFont(), nullptr);
        EXPECT_EQ(lost->GetSize(), FloatVector(0, 0));
        auto bare = boost::static_pointer_cast<CLabelWidget>(
            Load("<label_widget label_template='none'/>", templates));
        EXPECT_EQ(bare->GetFont(), nullptr);
    }
    EXPECT_EQ(CountLog("[gui][2]: font \"no_such_font\" names no font"), 1);
    EXPECT_EQ(CountLog("[gui][2]: label_template \"none\" names no template"), 1);
    Frame();
}

TEST_F(Labels, GoldenPixels)
{
    Label(u"##", 100, 100, 200, 40)->SetJustifications(gui::JustifyCenterH, gui::JustifyCenterV);
    Label(u"##", 400, 100, 200, 40)->SetJustifications(gui::JustifyRight, gui::JustifyBottom);
    LabelPtr wrapped = Label(u"## ## ##", 100, 200, 50, 40);
    wrapped->SetWordBreak(true);
    LabelPtr underlined = Label(u"##", 300, 200, 50, 40);
    underlined->SetUnderline(true);
    Label(u"##", 400, 200, 50, 40)->SetTextBackgroundColor(Color(0, 0, 255, 255));
    LabelPtr framed = Label(u"##", 500, 200, 50, 40);
    framed->SetDrawFrame(true);
    framed->SetInsets(gui::FloatInsets(4, 6, 3, 7));
    ProbeWidget* tinted = new ProbeWidget("tinted");
    tinted->SetOffset(600, 300);
    tinted->SetColor(Color(255, 0, 0, 255));
    m_Root->AddWidget(tinted);
    LabelPtr scaled = Label(u"##", 0, 0, 200, 40, tinted);
    scaled->SetFontScale(2);
    scaled->SetJustifications(gui::JustifyCenterH, gui::JustifyCenterV);
    Frame();

    // Centred: the 20-wide text 90 in, its cells 14 down; right-bottom: ending at the right edge.
    EXPECT_EQ(LitBox(kWhite, 100, 100, 300, 140), IntRect(189, 114, 18, 16));
    EXPECT_EQ(LitBox(kWhite, 400, 100, 600, 160), IntRect(579, 128, 18, 16));
    EXPECT_EQ(Px(197, 120), kBlack); // the gap between the two cells
    // Wrapped: "## ##" on the first line, "##" 12 lower on the second.
    EXPECT_EQ(LitBox(kWhite, 100 - 2, 200, 160, 250), IntRect(99, 200, 43, 28));
    EXPECT_EQ(Px(125, 205), kWhite);
    EXPECT_EQ(Px(125, 225), kBlack);
    EXPECT_EQ(Px(102, 225), kWhite);
    // Underlined: one white row through the gap, 12 below the top.
    EXPECT_EQ(Px(307, 212), kWhite);
    EXPECT_EQ(Px(307, 211), kBlack);
    EXPECT_EQ(Px(307, 213), kBlack);
    // Background: blue behind the line, between and after the cells, not beyond the line.
    EXPECT_EQ(Px(407, 205), kBlue);
    EXPECT_EQ(Px(418, 205), kBlue);
    EXPECT_EQ(Px(421, 205), kBlack);
    EXPECT_EQ(LitBox(kBlue, 390, 190, 460, 250).height, 16);
    // Framed, inside insets (4, 6, 3, 7): the text rectangle (504, 203)-(544, 233) outlined.
    EXPECT_EQ(Px(520, 203), kWhite);
    EXPECT_EQ(Px(520, 233), kWhite);
    EXPECT_EQ(Px(504, 225), kWhite);
    EXPECT_EQ(Px(544, 225), kWhite);
    EXPECT_EQ(Px(520, 225), kBlack);
    // Scale 2 under a red parent: laid out in (0, 0, 100, 20), so the text starts 40 - 1 in and 4 down,
    // doubled to cells 16 x 32 at (678, 308) and (698, 308), and tinted. Filtering softens the edges.
    for (auto p : {misc::IntVector(680, 310), misc::IntVector(692, 337), misc::IntVector(700, 310),
                   misc::IntVector(711, 337)})
        EXPECT_EQ(Px(p.x, p.y), kRed) << p.x << "," << p.y;
    for (auto p : {misc::IntVector(676, 320), misc::IntVector(696, 320), misc::IntVector(716, 320),
                   misc::IntVector(690, 306), misc::IntVector(690, 342)})
        EXPECT_EQ(Px(p.x, p.y), kBlack) << p.x << "," << p.y;
    EXPECT_EQ(LitBox(kWhite, 600, 300, 900, 400).width, 0);
}

// A label holding a million characters draws what shows of them: the triangles and pixels of its text's
// head, which already passes the screen's edge.
TEST_F(Labels, AMillionCharactersDrawOnlyWhatShows)
{
    struct Case
    {
        const char* what;
        std::u16string unit;
        bool wrap;
        size_t head;
    };
    const Case cases[] = {
        {"one line", u"#", false, 100}, // 100 cells from x 100 reach 1100
        {"wrapped", u"## ", true, 600}, // 100 lines of "## ##" from y 100 reach 1300
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::u16string text;
        while (text.size() < 1000000) text += c.unit;
        text.resize(1000000);
        LabelPtr l = Label(text.substr(0, c.head), 100, 100, 50, 40);
        l->SetWordBreak(c.wrap);
        l->SetUnderline(true);
        l->SetTextBackgroundColor(Color(0, 0, 255, 255));
        auto draw = [&](int& primitives)
        {
            Device()->ResetCounters();
            Draw();
            primitives = Device()->GetCounters().primitives;
            return Grab(IntRect(0, 0, 1024, 768));
        };
        int headPrimitives = 0, allPrimitives = 0;
        const std::vector<uint32_t> head = draw(headPrimitives);
        l->SetText(text);
        const std::vector<uint32_t> all = draw(allPrimitives);
        EXPECT_EQ(allPrimitives, headPrimitives);
        EXPECT_TRUE(all == head);
        EXPECT_GT(CountPx(kWhite, 0, 0, 1024, 768), 1000);
        m_Root->RemoveAllWidgets();
    }
}

TEST_F(Labels, DrawsExactlyWhatTheTextRenderDrawsForItsArguments)
{
    // Insets, underline, wrap, background and frame together, against the same call made by hand.
    LabelPtr l = Label(u"## ## ## ##", 200, 100, 61, 50);
    l->SetInsets(gui::FloatInsets(2.7f, 3.2f, 1.9f, 0.5f));
    l->SetWordBreak(true);
    l->SetUnderline(true);
    l->SetJustifications(gui::JustifyRight, gui::JustifyCenterV);
    l->SetTextBackgroundColor(Color(0, 0, 255, 255));
    l->SetDrawFrame(true);
    Frame();
    const IntRect area(180, 90, 100, 80);
    const std::vector<uint32_t> drawn = Grab(area);

    m_Root->RemoveAllWidgets();
    ASSERT_TRUE(m_Renderer->BeginScene());
    m_Renderer->PushState();
    m_Renderer->ApplyMatrix(misc::MatrixTranslation(200, 100));
    const IntRect r(2, 1, 55, 47); // truncated: 61 - 3.2 - 2.7 and 50 - 0.5 - 1.9
    const Color none(0, 0, 0, 0);
    m_Renderer->RenderText(Font(), u"## ## ## ##", r, 0x80 | 0x200 | 0x8 | 0x1000, 0, Color(),
                           Color(0, 0, 255, 255), none, none, -1, -1);
    const misc::Poly4 p = misc::Poly4FromRect(misc::FloatRect(2, 1, 55, 47));
    for (int i = 0; i < 4; ++i) m_Renderer->RenderLine(p.points[i], p.points[(i + 1) % 4], Color());
    m_Renderer->PopState();
    m_Renderer->EndScene();
    EXPECT_EQ(Grab(area), drawn);
    EXPECT_GT(CountPx(kWhite, area.x, area.y, area.Right(), area.Bottom()), 100);
}

} // namespace
} // namespace ko::test
