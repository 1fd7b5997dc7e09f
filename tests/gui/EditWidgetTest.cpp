// The edit field through real key, character and mouse messages, on the solid-cell font "blocks"
// (letters advance 10, PixHeight 10, lines step 12): typing and its refusals, the editing keys, the
// history, the clipboard, the mouse and the focus, loading, bad templates, and golden pixels.
#include "support/GuiHarness.h"

#include "gui/BaseWindow.h"
#include "gui/Cursor.h"
#include "gui/widgets/EditWidget.h"
#include "gui/widgets/ImageWidget.h"

namespace ko::test
{
namespace
{
using graphics::Color;
using gui::CBaseWidget;
using gui::CEditWidget;
using gui::CEditWidgetPtr;
using misc::FloatVector;
using namespace platform;
typedef std::vector<std::string> Events;

constexpr int kShift = CBaseWidget::ShiftPressed;
constexpr int kCtrl = CBaseWidget::ControlPressed;

// Collects the actions its children report, with the field's text as each action saw it.
class ActionLog : public gui::CWidget
{
public:
    ActionLog() : CWidget(StringA88("log"), LayerTop, 0) {}
    void OnChildAction(const char* action, CWidget* sender) override
    {
        actions.push_back(std::string(action) + " " + sender->GetId().c_str());
        if (auto* edit = dynamic_cast<CEditWidget*>(sender)) texts.push_back(edit->GetText());
        CWidget::OnChildAction(action, sender);
    }
    Events actions;
    std::vector<std::u16string> texts;
};

// The caret is 2 x 12; the background 120 x 24; the text area sits 4 in from the sides and 2 from the
// top and bottom, so a single line's characters start at (4 + 10 i, 6) in the field.
const char* const kTemplates =
    "<GUITemplates>"
    "<edit_template id='plain' font='blocks' cursor_image='caret' back_image='edit_back'"
    " color_text='#255 255 255 255' color_selected_text='#255 0 0 0' color_selection='#255 0 0 255'>"
    "<named_object name='insets'><insets left='4' top='2' right='4' bottom='2'/></named_object>"
    "</edit_template>"
    "<edit_template id='bare'/>"
    "<edit_template id='lost_font' font='no_such_font' cursor_image='caret' back_image='edit_back'/>"
    "</GUITemplates>";

const uint32_t kBack = 0xFF203040u, kCaret = 0xFFFFFF00u;

// A key, with the modifiers held while it goes down, or a character.
struct Step
{
    int key;
    int modifiers;
    char16_t ch;
};
Step K(int key, int modifiers = 0)
{
    return Step{key, modifiers, 0};
}
Step C(char16_t ch)
{
    return Step{0, 0, ch};
}

class Edits : public GuiAppTest
{
protected:
    void SetUp() override
    {
        GuiAppTest::SetUp();
        if (HasFatalFailure()) return;
        Texture("edit_back", 120, 24, kBack);
        Texture("caret", 2, 12, kCaret);
        Font();
        window = new gui::CBaseWindow(StringA88("main"));
        window->SetSize(1024, 768);
        log = new ActionLog();
        log->SetSize(1024, 768);
        window->AddWidget(log);
        Show(window);
        Frame();
        gui::CEditWidget::EnableClipboard(true);
    }
    void TearDown() override
    {
        gui::CEditWidget::EnableClipboard(true);
        log.reset();
        window.reset();
        GuiAppTest::TearDown();
    }

    // A field loaded from element with the templates above, at (100, 100) in the window.
    CEditWidgetPtr Make(const std::string& element)
    {
        CEditWidgetPtr e(new CEditWidget());
        e->Load(Xml(element), Xml(kTemplates));
        e->SetOffset(100, 100);
        log->AddWidget(e);
        return e;
    }
    // The same, focused by the window, with the caret at caret.
    CEditWidgetPtr Focused(const std::string& element, int caret = 0)
    {
        CEditWidgetPtr e = Make(element);
        window->SetChildFocused(e.get());
        e->SetCaretPos(caret, true);
        e->SelectText(caret, caret);
        log->actions.clear();
        log->texts.clear();
        return e;
    }

    void Hold(int modifiers, bool down)
    {
        if (modifiers & kShift) SetKeyDown(VK_SHIFT, down);
        if (modifiers & kCtrl) SetKeyDown(VK_CONTROL, down);
    }
    // Each step as window messages, one frame each, so held modifiers are read while they are down.
    void Run(const std::vector<Step>& steps)
    {
        for (const Step& s : steps)
        {
            if (s.ch)
                Char(s.ch);
            else
            {
                Hold(s.modifiers, true);
                Key(s.key);
            }
            Frame();
            Hold(s.modifiers, false);
        }
    }
    void Type(const std::u16string& text)
    {
        for (char16_t c : text) Char(c);
        Frame();
    }

    boost::intrusive_ptr<gui::CBaseWindow> window;
    boost::intrusive_ptr<ActionLog> log;
};

// ---- typing and keys -------------------------------------------------------------------------------

struct KeyCase
{
    const char* name;
    const char* element; // attributes of the edit_widget element
    int caret;
    std::vector<Step> steps;
    std::u16string text;
    int caretAfter, selectionStart, selectionEnd;
};

class EditKeys : public Edits, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P(EditKeys, EditTheText)
{
    const KeyCase& c = GetParam();
    CEditWidgetPtr e =
        Focused(std::string("<edit_widget id='e' edit_template='plain' ") + c.element + "/>", c.caret);
    Run(c.steps);
    EXPECT_EQ(e->GetText(), c.text);
    EXPECT_EQ(e->GetCaretPos(), c.caretAfter);
    EXPECT_EQ(e->GetSelectionStart(), c.selectionStart);
    EXPECT_EQ(e->GetSelectionEnd(), c.selectionEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditKeys,
    ::testing::Values(
        KeyCase{"TypingInserts", "text='ad'", 1, {C(u'b'), C(u'c')}, u"abcd", 3, 3, 3},
        KeyCase{
            "LimitRefusesTheNextCharacter", "text='abcde' max_chars='5'", 5, {C(u'f')}, u"abcde", 5, 5, 5},
        KeyCase{"PunctuationAndHyphenRefusedSpaceAccepted",
                "text='ab'",
                2,
                {C(u'.'), C(u'-'), C(u'!'), C(u'\t'), C(u' '), C(u'c')},
                u"ab c",
                4,
                4,
                4},
        KeyCase{"NewlineTypedDirectly", "text='ab' multiline='true'", 2, {C(u'\n')}, u"ab\n", 3, 3, 3},
        KeyCase{"ReturnAddsANewlineWhenMultiLine",
                "text='ab' multiline='true'",
                1,
                {K(VK_RETURN)},
                u"a\nb",
                2,
                2,
                2},
        KeyCase{"TypingReplacesTheSelection", "text='abcd'", 0, {K('A', kCtrl), C(u'x')}, u"x", 1, 1, 1},
        KeyCase{"Backspace", "text='abc'", 2, {K(VK_BACK)}, u"ac", 1, 2, 2},
        KeyCase{"BackspaceAtTheStartDoesNothing", "text='abc'", 0, {K(VK_BACK)}, u"abc", 0, 0, 0},
        KeyCase{"BackspaceErasesTheSelection",
                "text='abcd'",
                4,
                {K(VK_LEFT, kShift), K(VK_LEFT, kShift), K(VK_BACK)},
                u"ab",
                2,
                2,
                2},
        KeyCase{"CtrlBackspaceTakesTheWordAndTheSpace",
                "text='one two'",
                7,
                {K(VK_BACK, kCtrl)},
                u"one",
                3,
                3,
                3},
        KeyCase{"CtrlBackspaceStopsAtPunctuation", "text='one,two'", 7, {K(VK_BACK, kCtrl)}, u"one", 3, 3, 3},
        KeyCase{"Delete", "text='abc'", 1, {K(VK_DELETE)}, u"ac", 1, 1, 1},
        KeyCase{"DeleteAtTheEndDoesNothing", "text='abc'", 3, {K(VK_DELETE)}, u"abc", 3, 3, 3},
        KeyCase{"CtrlDeleteLeavesTheSpace", "text='one two'", 0, {K(VK_DELETE, kCtrl)}, u" two", 0, 0, 0},
        KeyCase{"CtrlAThenShiftLeftShrinksFromTheEnd",
                "text='abcd'",
                1,
                {K('A', kCtrl), K(VK_LEFT, kShift)},
                u"abcd",
                3,
                0,
                3},
        KeyCase{"CtrlAOnAnEmptyText", "", 0, {K('A', kCtrl)}, u"", 0, 0, 0},
        KeyCase{"ShiftPgUpSelectsToTheStart", "text='abcdef'", 4, {K(VK_PRIOR, kShift)}, u"abcdef", 0, 0, 4},
        KeyCase{"ShiftPgDownSelectsToTheEnd", "text='abcdef'", 4, {K(VK_NEXT, kShift)}, u"abcdef", 6, 4, 6},
        KeyCase{"LeftAndRightStopAtTheEnds",
                "text='ab'",
                0,
                {K(VK_LEFT), K(VK_RIGHT), K(VK_RIGHT), K(VK_RIGHT)},
                u"ab",
                2,
                2,
                2},
        KeyCase{
            "LeftCollapsesASelection", "text='abcd'", 2, {K(VK_RIGHT, kShift), K(VK_LEFT)}, u"abcd", 2, 2, 2},
        KeyCase{"ShiftRightThenShiftLeftPastTheAnchor",
                "text='abcd'",
                2,
                {K(VK_RIGHT, kShift), K(VK_LEFT, kShift), K(VK_LEFT, kShift)},
                u"abcd",
                1,
                1,
                2},
        KeyCase{"HomeGoesToTheLineStart",
                "text='ab&#xA;cd' multiline='true'",
                5,
                {K(VK_HOME)},
                u"ab\ncd",
                3,
                3,
                3},
        KeyCase{
            "EndGoesToTheLineEnd", "text='ab&#xA;cd' multiline='true'", 0, {K(VK_END)}, u"ab\ncd", 2, 2, 2},
        KeyCase{"ShiftHomeSelectsTheLine", "text='abcd'", 3, {K(VK_HOME, kShift)}, u"abcd", 0, 0, 3},
        KeyCase{"HomeOnAnEmptyText", "", 0, {K(VK_HOME), K(VK_END)}, u"", 0, 0, 0},
        KeyCase{
            "DownKeepsTheColumn", "text='ab&#xA;cd' multiline='true'", 1, {K(VK_DOWN)}, u"ab\ncd", 4, 4, 4},
        KeyCase{"UpKeepsTheColumn", "text='ab&#xA;cd' multiline='true'", 5, {K(VK_UP)}, u"ab\ncd", 2, 2, 2},
        KeyCase{"DownOnTheLastLineGoesToTheEnd",
                "text='ab&#xA;cd' multiline='true'",
                3,
                {K(VK_DOWN)},
                u"ab\ncd",
                5,
                5,
                5},
        KeyCase{"ShiftDownSelects",
                "text='ab&#xA;cd' multiline='true'",
                1,
                {K(VK_DOWN, kShift)},
                u"ab\ncd",
                4,
                1,
                4},
        KeyCase{"UpBehindAFinalNewline", "text='ab&#xA;' multiline='true'", 3, {K(VK_UP)}, u"ab\n", 0, 0, 0},
        KeyCase{
            "DownBehindAFinalNewline", "text='ab&#xA;' multiline='true'", 3, {K(VK_DOWN)}, u"ab\n", 3, 3, 3},
        // A Backspace leaves no selection behind: Shift+End after it selects from the caret.
        KeyCase{"ShiftEndAfterBackspaceSelectsFromTheCaret",
                "text='abcd'",
                4,
                {K(VK_LEFT), K(VK_BACK), K(VK_END, kShift)},
                u"abd",
                3,
                2,
                3},
        KeyCase{"OtherKeysChangeNothing",
                "text='ab'",
                1,
                {K(VK_TAB), K(VK_ESCAPE), K('B', kCtrl), K(VK_F1)},
                u"ab",
                1,
                1,
                1}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// A letter beyond ASCII that the font holds is taken whatever locale the environment names: the
// user's, else C.UTF-8 (the process's own "C" locale knows no such letter). One the font lacks is not.
TEST_F(Edits, LettersBeyondAsciiUnderTheEnvironmentsLocale)
{
    struct Case
    {
        const char* lcAll;
        const char* lang;
    } cases[] = {
        {nullptr, nullptr}, {"C", nullptr}, {"POSIX", "C"}, {nullptr, "xx_XX.UTF-8"}, {"C.UTF-8", nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lcAll ? c.lcAll : "-");
        ScopedEnv all("LC_ALL", c.lcAll), ctype("LC_CTYPE", nullptr), lang("LANG", c.lang);
        CEditWidgetPtr e = Focused("<edit_widget edit_template='plain' text='caf'/>", 3);
        Type(u"\u00e9\u00e8\u0416");
        EXPECT_EQ(e->GetText(), u"caf\u00e9"); // the font holds neither e grave nor Zhe
        e->AddFlags(CBaseWidget::FlagDead);
    }
}

// Under the limit, a character refused after the selection was erased still commits the erase: into
// the history, and the parent is told.
TEST_F(Edits, RefusedForTheLimitAfterErasingTheSelection)
{
    CEditWidgetPtr e = Focused("<edit_widget id='e' edit_template='plain' text='abcdef' max_chars='3'/>", 1);
    Run({K(VK_RIGHT, kShift), C(u'x')});
    // Committed as every change is, cut to the limit.
    EXPECT_EQ(e->GetText(), u"acd");
    EXPECT_EQ(e->GetCaretPos(), 1);
    EXPECT_EQ(e->GetSelectionStart(), 1);
    EXPECT_EQ(e->GetSelectionEnd(), 1);
    EXPECT_EQ(log->actions, Events{"text_changed e"});
    EXPECT_EQ(e->GetHistory().GetCount(), 1u);
}

// The history: undo and redo step through it, a new change drops what could be redone, and a full
// history keeps 41 texts.
TEST_F(Edits, UndoAndRedo)
{
    CEditWidgetPtr e = Focused("<edit_widget id='e' edit_template='plain'/>");
    Type(u"abc");
    EXPECT_EQ(log->texts, (std::vector<std::u16string>{u"a", u"ab", u"abc"}));
    std::vector<std::u16string> seen;
    for (const Step& s : {K('Z', kCtrl), K('Z', kCtrl), K('Z', kCtrl), K('Y', kCtrl)})
    {
        Run({s});
        seen.push_back(e->GetText());
    }
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"ab", u"a", u"a", u"ab"}));
    Run({K(VK_END)});
    Type(u"x");
    EXPECT_EQ(e->GetText(), u"abx");
    Run({K('Z', kCtrl)});
    EXPECT_EQ(e->GetText(), u"ab");
    Run({K('Y', kCtrl), K('Y', kCtrl)});
    EXPECT_EQ(e->GetText(), u"abx"); // "abc" is gone
    EXPECT_EQ(e->GetHistory().GetCount(), 3u);

    // The text loaded with the field is not in the history: the first change cannot be undone to it.
    CEditWidgetPtr loaded = Focused("<edit_widget edit_template='plain' text='old'/>", 3);
    Type(u"s");
    Run({K('Z', kCtrl)});
    EXPECT_EQ(loaded->GetText(), u"olds");
}

TEST_F(Edits, FortyFiveChangesKeepFortyOne)
{
    CEditWidgetPtr e = Focused("<edit_widget edit_template='plain'/>");
    for (int i = 0; i < 45; ++i) Char(char16_t(u'a' + i % 26));
    Frame();
    EXPECT_EQ(e->GetHistory().GetCount(), 41u);
    // The oldest kept is the fifth text; undoing 40 times reaches it and no further.
    for (int i = 0; i < 45; ++i)
    {
        SetKeyDown(VK_CONTROL, true);
        Key('Z');
    }
    Frame();
    SetKeyDown(VK_CONTROL, false);
    EXPECT_EQ(e->GetText(), u"abcde");
}

// ---- clipboard ----------------------------------------------------------------------------------------

struct ClipboardCase
{
    const char* name;
    const char* element;
    int caret;
    std::vector<Step> steps;
    std::u16string clipboardBefore;
    std::u16string text, clipboard;
    int caretAfter;
};

class EditClipboard : public Edits, public ::testing::WithParamInterface<ClipboardCase>
{
};

TEST_P(EditClipboard, CopyCutAndPaste)
{
    const ClipboardCase& c = GetParam();
    m_Platform->SetClipboard(true, c.clipboardBefore);
    CEditWidgetPtr e =
        Focused(std::string("<edit_widget edit_template='plain' ") + c.element + "/>", c.caret);
    Run(c.steps);
    EXPECT_EQ(e->GetText(), c.text);
    EXPECT_EQ(m_Platform->GetClipboardText(), c.clipboard);
    EXPECT_EQ(e->GetCaretPos(), c.caretAfter);
    EXPECT_EQ(e->GetSelectionStart(), e->GetSelectionEnd());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditClipboard,
    ::testing::Values(
        ClipboardCase{"CopyTheSelection",
                      "text='abcd'",
                      1,
                      {K(VK_RIGHT, kShift), K(VK_RIGHT, kShift), K('C', kCtrl), K(VK_END)},
                      u"",
                      u"abcd",
                      u"bc",
                      4},
        ClipboardCase{"CopyTheWholeText", "text='abcd'", 1, {K('C', kCtrl)}, u"", u"abcd", u"abcd", 1},
        ClipboardCase{"CutTheSelection",
                      "text='abcd'",
                      3,
                      {K(VK_LEFT, kShift), K(VK_LEFT, kShift), K('X', kCtrl)},
                      u"",
                      u"ad",
                      u"bc",
                      1},
        ClipboardCase{"CutTheWholeText", "text='abcd'", 2, {K('X', kCtrl)}, u"", u"", u"abcd", 0},
        ClipboardCase{"DeleteCopiesTheSelection",
                      "text='abcd'",
                      0,
                      {K(VK_RIGHT, kShift), K(VK_DELETE)},
                      u"",
                      u"bcd",
                      u"a",
                      0},
        ClipboardCase{"PasteAtTheCaret", "text='abcd'", 2, {K('V', kCtrl)}, u"xyz", u"abxyzcd", u"xyz", 5},
        ClipboardCase{"PasteOverTheSelection",
                      "text='abcd'",
                      1,
                      {K(VK_RIGHT, kShift), K(VK_RIGHT, kShift), K('V', kCtrl)},
                      u"xyz",
                      u"axyzd",
                      u"xyz",
                      4},
        ClipboardCase{"PasteIntoAFullFieldChangesNothing",
                      "text='abcde' max_chars='5'",
                      2,
                      {K('V', kCtrl)},
                      u"xyz",
                      u"abcde",
                      u"xyz",
                      2},
        // Only what fits goes in; the field's own characters behind the caret stay.
        ClipboardCase{"PasteOverTheLimitKeepsTheTail",
                      "text='abcd' max_chars='6'",
                      2,
                      {K('V', kCtrl)},
                      u"xyz",
                      u"abxycd",
                      u"xyz",
                      4},
        ClipboardCase{"PasteOverASelectionUnderTheLimit",
                      "text='abcd' max_chars='5'",
                      1,
                      {K(VK_RIGHT, kShift), K('V', kCtrl)},
                      u"xyz",
                      u"axycd",
                      u"xyz",
                      3}),
    [](const ::testing::TestParamInfo<ClipboardCase>& info) { return std::string(info.param.name); });

// With no text on the clipboard, or one that cannot be read, a paste changes nothing but is used.
TEST_F(Edits, PasteWithoutClipboardText)
{
    CEditWidgetPtr e = Focused("<edit_widget id='e' edit_template='plain' text='ab'/>", 1);
    for (bool readable : {true, false})
    {
        m_Platform->SetClipboard(!readable, u"zz", readable);
        EXPECT_TRUE(e->OnKeyDown('V', kCtrl, 0, false));
        EXPECT_EQ(e->GetText(), u"ab");
    }
    EXPECT_EQ(log->actions, Events{});
}

// With the clipboard keys off, copy, cut and paste are not used and Delete copies nothing.
TEST_F(Edits, ClipboardKeysOff)
{
    CEditWidget::EnableClipboard(false);
    m_Platform->SetClipboard(true, u"zz");
    CEditWidgetPtr e = Focused("<edit_widget edit_template='plain' text='abcd'/>", 0);
    Run({K('A', kCtrl)});
    for (int key : {'C', 'X', 'V'}) EXPECT_FALSE(e->OnKeyDown(key, kCtrl, 0, false)) << char(key);
    EXPECT_EQ(e->GetText(), u"abcd");
    Run({K(VK_DELETE)});
    EXPECT_EQ(e->GetText(), u"");
    EXPECT_EQ(m_Platform->GetClipboardText(), u"zz");
    // Select-all and undo are not clipboard keys.
    EXPECT_TRUE(e->OnKeyDown('A', kCtrl, 0, false));
    EXPECT_TRUE(e->OnKeyDown('Z', kCtrl, 0, false));
}

} // namespace
} // namespace ko::test
