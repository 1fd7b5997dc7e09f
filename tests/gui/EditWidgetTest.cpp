// The edit field through real key, character and mouse messages, on the solid-cell font "blocks"
// (letters advance 10, PixHeight 10, lines step 12): typing and its refusals, the editing keys, the
// history, the clipboard, the mouse and the focus, loading, bad templates, and golden pixels.
#include "support/GuiHarness.h"

#include "gui/BaseWindow.h"
#include "gui/Cursor.h"
#include "gui/widgets/EditWidget.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/ScrollWidget.h"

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

// Collects the actions its children report, with the field's text as each action saw it, and passes
// them on.
class EditLog : public ActionLog
{
public:
    void OnChildAction(const char* action, CWidget* sender) override
    {
        ActionLog::OnChildAction(action, sender);
        if (auto* edit = dynamic_cast<CEditWidget*>(sender)) texts.push_back(edit->GetText());
        CWidget::OnChildAction(action, sender);
    }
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
    "<edit_template id='scrolling' font='blocks' cursor_image='caret' back_image='edit_back'"
    " color_text='#255 255 255 255'>"
    "<named_object name='insets'><insets left='6' top='6' right='6' bottom='6'/></named_object>"
    "<named_object name='vertical_scroll'><scroll scroll_template='bar'/></named_object>"
    "<named_object name='horizontal_scroll'><scroll scroll_template='bar'/></named_object>"
    "</edit_template>"
    "<scroll_template id='bar' back_image='bar_track' thumb_image='bar_thumb' top_image='bar_arrow'"
    " bottom_image='bar_arrow'/>"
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

class Edits : public LoggedWindowTest<EditLog>
{
protected:
    void SetUp() override
    {
        LoggedWindowTest::SetUp();
        if (HasFatalFailure()) return;
        Texture("edit_back", 120, 24, kBack);
        Texture("caret", 2, 12, kCaret);
        // Scroll bars 10 thick: a grey track, a light thumb, green arrows (four frames each).
        Texture("bar_track", 10, 10, 0xFF505050u);
        Texture("bar_thumb", 40, 10, 0xFFC0C0C0u);
        Texture("bar_arrow", 40, 10, 0xFF00A000u);
        Font();
        OpenWindow();
        gui::CEditWidget::EnableClipboard(true);
    }
    void TearDown() override
    {
        gui::CEditWidget::EnableClipboard(true);
        LoggedWindowTest::TearDown();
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

// ---- mouse and focus ------------------------------------------------------------------------------

// Where a single-line field at (100, 100) shows character i: its left half is at x + 2.
int CharX(int i)
{
    return 100 + 4 + 10 * i + 2;
}

// A click asks for the focus ("got_focus", the caret shows) and puts the caret where it was made;
// Return in a single-line field gives the focus up ("lost_focus", the caret hides).
TEST_F(Edits, ClickFocusesAndReturnLetsGo)
{
    CEditWidgetPtr e = Make("<edit_widget id='e' edit_template='plain' text='abcd'/>");
    Move(CharX(2), 110);
    Frame();
    EXPECT_EQ(m_Shell->GetCursorType(), gui::CCursor::CursorText);
    Click(CharX(2), 110);
    Frame();
    EXPECT_TRUE(e->IsFocused());
    EXPECT_EQ(window->GetFocusedWidget(), e.get());
    EXPECT_EQ(log->actions, Events{"got_focus e"});
    EXPECT_EQ(e->GetCaretPos(), 2);
    EXPECT_FALSE(e->GetCaretImage()->GetFlags() & CBaseWidget::FlagHidden);
    // The caret image stands centred on the gap after "ab", on the middle of the line.
    EXPECT_EQ(e->GetCaretImage()->GetOffset(), FloatVector(4 + 20 - 1, 6 + 5 - 6));
    // Behind the text's end, and left of it, the caret goes to the nearer end.
    Click(215, 110);
    Frame();
    EXPECT_EQ(e->GetCaretPos(), 4);
    Click(101, 110);
    Frame();
    EXPECT_EQ(e->GetCaretPos(), 0);
    EXPECT_EQ(log->actions, Events{"got_focus e"});
    Run({K(VK_RETURN)});
    EXPECT_FALSE(e->IsFocused());
    EXPECT_EQ(window->GetFocusedWidget(), nullptr);
    EXPECT_TRUE(e->GetCaretImage()->GetFlags() & CBaseWidget::FlagHidden);
    EXPECT_EQ(log->actions, (Events{"got_focus e", "lost_focus e"}));
    EXPECT_EQ(e->GetText(), u"abcd");
    // Typing now reaches nobody.
    Type(u"x");
    EXPECT_EQ(e->GetText(), u"abcd");
}

// A drag selects; it goes on outside the field and ends wherever the button is released. Shift and a
// click extend the selection from its anchor. Losing the focus collapses it.
TEST_F(Edits, DragAndShiftClickSelect)
{
    CEditWidgetPtr e = Make("<edit_widget id='e' edit_template='plain' text='abcd'/>");
    Press(CharX(1), 110);
    Move(600, 112, MK_LBUTTON);
    Frame();
    EXPECT_EQ(e->GetSelectionStart(), 1);
    EXPECT_EQ(e->GetSelectionEnd(), 4);
    Move(20, 108, MK_LBUTTON);
    Frame();
    EXPECT_EQ(e->GetSelectionStart(), 0);
    EXPECT_EQ(e->GetSelectionEnd(), 1);
    Release(20, 108);
    Move(600, 112);
    Frame();
    EXPECT_EQ(e->GetCaretPos(), 0);
    EXPECT_EQ(e->GetSelectionStart(), 0);
    EXPECT_EQ(e->GetSelectionEnd(), 1);

    SetKeyDown(VK_SHIFT, true);
    Click(CharX(3), 110);
    Frame();
    SetKeyDown(VK_SHIFT, false);
    EXPECT_EQ(e->GetSelectionStart(), 1);
    EXPECT_EQ(e->GetSelectionEnd(), 3);
    EXPECT_EQ(e->GetCaretPos(), 3);

    window->SetChildFocused(nullptr);
    EXPECT_EQ(e->GetSelectionStart(), 3);
    EXPECT_EQ(e->GetSelectionEnd(), 3);
}

// A parent that drops the field while it is told of a change: the field finishes its work on itself.
TEST_F(Edits, ParentDropsTheFieldWhileTold)
{
    class Dropper : public gui::CWidget
    {
    public:
        Dropper() : CWidget(StringA88("dropper"), LayerTop, 0) {}
        void OnChildAction(const char* action, CWidget* sender) override
        {
            if (std::string(action) == "text_changed") RemoveAllWidgets();
        }
    };
    boost::intrusive_ptr<Dropper> dropper(new Dropper());
    dropper->SetSize(1024, 768);
    log->AddWidget(dropper);
    {
        CEditWidgetPtr e(new CEditWidget());
        e->Load(Xml("<edit_widget edit_template='plain' text='ab'/>"), Xml(kTemplates));
        dropper->AddWidget(e);
        window->SetChildFocused(e.get());
    }
    Type(u"c");
    Run({K(VK_BACK)});
    EXPECT_TRUE(dropper->GetWidgets().empty());
}

// ---- construction and loading ---------------------------------------------------------------------

TEST_F(Edits, ConstructedFields)
{
    // The factory's field: nothing to draw with, no size, the defaults of every setting.
    CEditWidgetPtr bare(new CEditWidget());
    EXPECT_EQ(bare->GetSize(), FloatVector(0, 0));
    EXPECT_EQ(bare->GetBroadcastMask(), 0x48);
    EXPECT_EQ(bare->GetFont(), nullptr);
    EXPECT_EQ(bare->GetTextFlags(), 0x220u);
    EXPECT_EQ(bare->GetEditColor(CEditWidget::EditColorText), Color(255, 255, 255, 255));
    EXPECT_EQ(bare->GetEditColor(CEditWidget::EditColorTextSelected), Color(64, 64, 64, 255));
    EXPECT_EQ(bare->GetEditColor(CEditWidget::EditColorSelection), Color(192, 192, 192, 255));
    EXPECT_TRUE(bare->GetCaretImage()->GetFlags() & CBaseWidget::FlagHidden);

    // A field is at least as large as its background, and as its text and a line with the insets.
    struct Case
    {
        std::u16string text;
        FloatVector size;
    } cases[] = {{u"ab", {120, 24}}, {u"abcdefghijklmn", {148, 24}}};
    for (const Case& c : cases)
    {
        CEditWidgetPtr e(new CEditWidget(graphics::CImage(StringA88("edit_back")),
                                         graphics::CImage(StringA88("caret")), c.text, Font(),
                                         gui::FloatInsets(4, 4, 2, 2), StringA88("e"), 3, 0x100));
        EXPECT_EQ(e->GetSize(), c.size);
        EXPECT_EQ(e->GetBackgroundImage()->GetSize(), c.size);
        EXPECT_EQ(e->GetBackgroundImage()->GetAnchors(), 15);
        EXPECT_EQ(e->GetBackgroundImage()->GetImage().GetFlags() & 3u, 3u);
        EXPECT_EQ(e->GetBroadcastMask(), 0x148);
        EXPECT_EQ(e->GetLayer(), 3u);
        EXPECT_EQ(e->GetText(), c.text);
        EXPECT_EQ(e->GetHistory().GetCount(), 0u);
    }
    CEditWidgetPtr tall(new CEditWidget(graphics::CImage(StringA88("edit_back")), graphics::CImage(), u"",
                                        Font(), gui::FloatInsets(0, 0, 10, 10), StringA88(), 0, 0));
    EXPECT_EQ(tall->GetSize(), FloatVector(120, 30));
}

TEST_F(Edits, Operations)
{
    CEditWidgetPtr e = Make("<edit_widget id='e' edit_template='plain' text='abcd'/>");
    log->actions.clear();
    e->SelectText(3, 2); // the caret at neither end goes to the end
    EXPECT_EQ(e->GetCaretPos(), 3);
    e->SelectText(9, -3);
    EXPECT_EQ(e->GetSelectionStart(), 0);
    EXPECT_EQ(e->GetSelectionEnd(), 4);
    EXPECT_EQ(e->GetCaretPos(), 4);
    e->SelectText(4, 1); // a caret at an end stays
    EXPECT_EQ(e->GetCaretPos(), 4);

    e->SetMaxChars(3);
    EXPECT_EQ(e->GetText(), u"abcd"); // not cut by the limit alone
    e->SetText(u"abcdefgh");
    EXPECT_EQ(e->GetText(), u"abc");
    EXPECT_EQ(log->actions, Events{"text_changed e"});
    EXPECT_EQ(e->GetHistory().GetCount(), 1u);

    struct Justify
    {
        int value;
        uint32_t flags;
    } justify[] = {
        {gui::JustifyRight, 0x280}, {5, 0x280}, {gui::JustifyCenterH, 0x240}, {gui::JustifyLeft, 0x220}};
    for (const Justify& j : justify)
    {
        e->SetTextJustification(j.value);
        EXPECT_EQ(e->GetTextFlags(), j.flags) << j.value;
    }
    e->SetEditColors(CEditWidget::EditColorSelection, Color(1, 2, 3, 4));
    e->SetEditColors(7, Color(9, 9, 9, 9));
    EXPECT_EQ(e->GetEditColor(CEditWidget::EditColorSelection), Color(1, 2, 3, 4));
}

TEST_F(Edits, LoadsFromItsTemplateAndElement)
{
    CEditWidgetPtr e = Make(
        "<edit_widget id='e' edit_template='plain' text='h\xC3\xA9llo' max_chars='8' multiline='true'/>");
    EXPECT_EQ(e->GetFont(), Font());
    EXPECT_EQ(e->GetText(), u"h\u00e9llo");
    EXPECT_EQ(e->GetHistory().GetCount(), 0u);
    EXPECT_EQ(log->actions, Events{});
    EXPECT_EQ(e->GetMaxChars(), 8u);
    EXPECT_TRUE(e->IsMultiLine());
    EXPECT_EQ(e->GetTextFlags(), 0x120u);
    EXPECT_EQ(e->GetTextInsets(), gui::FloatInsets(4, 4, 2, 2));
    EXPECT_EQ(e->GetEditColor(CEditWidget::EditColorTextSelected), Color(0, 0, 0, 255));
    EXPECT_EQ(e->GetEditColor(CEditWidget::EditColorSelection), Color(0, 0, 255, 255));
    EXPECT_EQ(e->GetSize(), FloatVector(120, 24));
    EXPECT_EQ(e->GetBackgroundImage()->GetSize(), FloatVector(120, 24));
    EXPECT_EQ(e->GetCaretImage()->GetSize(), FloatVector(2, 12));
    EXPECT_EQ(e->GetCaretPos(), 0);
    EXPECT_TRUE(e->GetCaretImage()->GetFlags() & CBaseWidget::FlagHidden);
    // A multi-line field's text starts at the top of its area.
    EXPECT_EQ(e->GetCaretImage()->GetOffset(), FloatVector(4 - 1, 2 + 5 - 6));

    // The layout's size when larger; the justification word of the template.
    const std::string templates = "<GUITemplates>"
                                  "<edit_template id='r' font='blocks' justification='right'/>"
                                  "<edit_template id='c' font='blocks' justification='center'/>"
                                  "<edit_template id='odd' font='blocks' justification='Left'/>"
                                  "</GUITemplates>";
    struct Case
    {
        const char* name;
        uint32_t flags;
    } cases[] = {{"r", 0x280}, {"c", 0x240}, {"odd", 0x220}};
    for (const Case& c : cases)
    {
        CEditWidgetPtr j(new CEditWidget());
        j->Load(Xml(std::string("<edit_widget edit_template='") + c.name + "' width='200' height='40'/>"),
                Xml(templates));
        EXPECT_EQ(j->GetTextFlags(), c.flags) << c.name;
        EXPECT_EQ(j->GetSize(), FloatVector(200, 40));
        // Colours the template leaves out are transparent.
        EXPECT_EQ(j->GetEditColor(CEditWidget::EditColorText), Color(0, 0, 0, 0));
    }
}

// Bad templates: no template, one that is not there, one without a font, one whose font is not there.
// The field takes its defaults, logs one line at most, draws nothing and takes no typing.
TEST_F(Edits, BadTemplates)
{
    struct Case
    {
        const char* element;
        const char* logLine;
    } cases[] = {
        {"<edit_widget id='e' text='ab'/>", nullptr},
        {"<edit_widget id='e' edit_template='none' text='ab'/>", "edit_template \"none\" names no template"},
        {"<edit_widget id='e' edit_template='bare' text='ab'/>", nullptr},
        {"<edit_widget id='e' edit_template='lost_font' text='ab'/>", "font \"no_such_font\" names no font"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        m_Log.clear();
        CEditWidgetPtr e = Make(c.element);
        EXPECT_EQ(e->GetFont(), nullptr);
        EXPECT_EQ(int(m_Log.size()), c.logLine ? 1 : 0);
        if (c.logLine)
        {
            EXPECT_EQ(CountLog(c.logLine), 1);
        }
        Click(CharX(1), 110);
        Frame();
        Type(u"xy");
        Run({K(VK_LEFT), K(VK_UP), K(VK_DOWN), K('A', kCtrl), K(VK_RETURN)});
        EXPECT_EQ(e->GetText(), u"ab");
        EXPECT_EQ(e->GetCaretImage()->GetOffset(), FloatVector(0, 0));
        // Nothing drawn, not even the background.
        EXPECT_EQ(LitBox(kBack, 90, 90, 240, 140).width, 0);
        EXPECT_EQ(Px(110, 110), 0xFF000000u);
        e->AddFlags(CBaseWidget::FlagDead);
        Frame();
    }
}

// ---- scroll bars -------------------------------------------------------------------------------------

// A multi-line field of 120 x 60 at (100, 100) with both bars: the vertical one along the right (10
// wide), the horizontal one along the bottom (10 high); the text area is 98 x 38 inside insets of 6.
const char* const kScrolling =
    "<edit_widget id='e' edit_template='scrolling' multiline='true' vert_scroll='true'"
    " horz_scroll='true' width='120' height='60'/>";

TEST_F(Edits, ScrollBarsLoadAlongTheEdges)
{
    CEditWidgetPtr e = Make(kScrolling);
    gui::CScrollWidget* v = e->GetVerticalScroll();
    gui::CScrollWidget* h = e->GetHorizontalScroll();
    ASSERT_NE(v, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(v->IsVertical());
    EXPECT_FALSE(h->IsVertical());
    EXPECT_EQ(v->GetOffset(), FloatVector(110, 0));
    EXPECT_EQ(v->GetSize(), FloatVector(10, 50));
    EXPECT_EQ(v->GetAnchors(), 14);
    EXPECT_EQ(h->GetOffset(), FloatVector(0, 50));
    EXPECT_EQ(h->GetSize(), FloatVector(110, 10));
    EXPECT_EQ(h->GetAnchors(), 11);
    EXPECT_EQ(v->GetButtonValue(), 20.0f);
    EXPECT_EQ(v->GetValue(), 0.0f);
    EXPECT_EQ(e->GetTextArea(), misc::IntRect(6, 6, 98, 38));
    // Without the element's words there are no bars, whatever the template holds.
    CEditWidgetPtr plain = Make("<edit_widget edit_template='scrolling' multiline='true'/>");
    EXPECT_EQ(plain->GetVerticalScroll(), nullptr);
    EXPECT_EQ(plain->GetHorizontalScroll(), nullptr);
}

// Typing past the area's bottom and right scrolls to the caret; the bars' ranges follow the text; the
// caret's picture follows a bar moved by hand; PgUp scrolls back to the start.
TEST_F(Edits, ScrollingFollowsTheCaret)
{
    CEditWidgetPtr e = Focused(kScrolling);
    gui::CScrollWidget* v = e->GetVerticalScroll();
    gui::CScrollWidget* h = e->GetHorizontalScroll();
    Type(u"ab\ncd\nef\ngh\nij");
    // Five lines are 4 x 12 + 16 = 64 high; the caret's line (at 48, 10 high) ends 64 - 38 = 26 below.
    EXPECT_EQ(v->GetMaxValue(), 64.0f);
    EXPECT_EQ(v->GetPageSize(), 38.0f);
    EXPECT_EQ(v->GetValue(), 26.0f);
    EXPECT_EQ(e->GetCaretImage()->GetOffset(), FloatVector(6 + 20 - 1, 6 - 26 + 48 + 5 - 6));
    EXPECT_EQ(h->GetValue(), 0.0f);
    Type(u"klmnopqrstuv");
    // The line is 140 wide; the bar stops at 140 - 98.
    EXPECT_EQ(h->GetMaxValue(), 140.0f);
    EXPECT_EQ(h->GetValue(), 42.0f);

    v->SetValue(10);
    EXPECT_EQ(e->GetCaretImage()->GetOffset().y, float(6 - 10 + 48 + 5 - 6));
    Run({K(VK_PRIOR)});
    EXPECT_EQ(e->GetCaretPos(), 0);
    EXPECT_EQ(v->GetValue(), 0.0f);
    EXPECT_EQ(h->GetValue(), 0.0f);
    EXPECT_EQ(e->GetCaretImage()->GetOffset(), FloatVector(6 - 1, 6 + 5 - 6));
    // A shorter text shrinks the ranges and takes the values with them.
    Run({K(VK_NEXT)});
    e->SetText(u"ab");
    EXPECT_EQ(v->GetMaxValue(), 16.0f);
    EXPECT_EQ(v->GetValue(), 0.0f);
    EXPECT_EQ(h->GetValue(), 0.0f);
}

// While the caret scrolls the field, the bars' "value_changed" reaches the parent: a handler reading the
// text never sees a line feed the field does not hold, and one setting the text loses nothing.
TEST_F(Edits, ParentSeesNoStrayNewlineWhileTheCaretScrolls)
{
    class Reader : public gui::CWidget
    {
    public:
        Reader() : CWidget(StringA88("reader"), LayerTop, 0) {}
        void OnChildAction(const char* action, CWidget* sender) override
        {
            if (std::string(action) != "value_changed" || !edit || busy) return;
            seen.push_back(edit->GetText());
            busy = true;
            edit->SetText(edit->GetText());
            busy = false;
        }
        CEditWidget* edit = nullptr;
        bool busy = false;
        std::vector<std::u16string> seen;
    };
    boost::intrusive_ptr<Reader> reader(new Reader());
    reader->SetSize(1024, 768);
    log->AddWidget(reader);
    CEditWidgetPtr e(new CEditWidget());
    e->Load(Xml(kScrolling), Xml(kTemplates));
    e->SetOffset(100, 100);
    reader->AddWidget(e);
    reader->edit = e.get();
    window->SetChildFocused(e.get());

    // Each Return at the bottom scrolls down with the caret behind the final line feed.
    const std::u16string typed = u"ab\ncd\nef\ngh\nij\nkl\n";
    for (char16_t c : typed)
        if (c == u'\n')
            Run({K(VK_RETURN)});
        else
            Type(std::u16string(1, c));
    EXPECT_EQ(e->GetText(), typed);
    EXPECT_GT(e->GetVerticalScroll()->GetValue(), 0.0f);
    ASSERT_FALSE(reader->seen.empty());
    for (const std::u16string& text : reader->seen) EXPECT_EQ(typed.compare(0, text.size(), text), 0);
    // Up and Down behind the final line feed measure as much and change nothing either.
    Run({K(VK_UP), K(VK_DOWN)});
    EXPECT_EQ(e->GetText(), typed);
}

// The scrolled multi-line field: the text is cut at the insets; the bars and the caret lie above the
// background.
TEST_F(Edits, GoldenScrolledMultiLineFieldClippedToItsInsets)
{
    CEditWidgetPtr e = Focused(kScrolling);
    Type(u"abcd\nbcde\ncdef\ndefg\nijklmnopqrst");
    ASSERT_GT(e->GetVerticalScroll()->GetValue(), 0.0f);
    ASSERT_GT(e->GetHorizontalScroll()->GetValue(), 0.0f);
    Frame();
    // Nothing but the background (and the caret, which is no text) in the insets' margins around the
    // text area.
    auto text = [this](int x0, int y0, int x1, int y1)
    { return (x1 - x0) * (y1 - y0) - CountPx(kBack, x0, y0, x1, y1) - CountPx(kCaret, x0, y0, x1, y1); };
    EXPECT_EQ(text(100, 100, 210, 106), 0);
    EXPECT_EQ(text(100, 144, 210, 150), 0);
    EXPECT_EQ(text(100, 100, 106, 150), 0);
    EXPECT_EQ(text(204, 100, 210, 150), 0);
    // Text shows inside, from the first row and column of the area.
    EXPECT_GT(text(106, 106, 204, 144), 500);
    EXPECT_GT(text(106, 106, 204, 107), 0);
    EXPECT_GT(text(106, 106, 107, 144), 0);
    ExpectGolden("edit_scrolled_multiline", 96, 96, 128, 68);
}

// ---- drawing ---------------------------------------------------------------------------------------

// The focused field: the background, the caret behind "abcd", the selected "cd" in black on blue.
TEST_F(Edits, GoldenTextWithSelectionAndCaret)
{
    CEditWidgetPtr e = Focused("<edit_widget edit_template='plain' text='abcd'/>", 2);
    Run({K(VK_RIGHT, kShift), K(VK_RIGHT, kShift)});
    Frame();
    // The selection box runs from the left of 'c' (x 124) to the right of 'd' (x 144), one line high
    // (16); the cells of 'c' and 'd' (x 123 to 130 and 133 to 140) lie over it.
    EXPECT_EQ(LitBox(0xFF0000FFu, 96, 96, 240, 130), misc::IntRect(131, 106, 13, 16));
    EXPECT_EQ(Px(132, 110), 0xFF0000FFu);
    EXPECT_EQ(Px(144, 110), kCaret); // the caret's right half shows beside the selection
    EXPECT_EQ(Px(110, 103), kBack);
    EXPECT_EQ(Px(123, 110), 0xFF000000u); // 'c' selected: black
    ExpectGolden("edit_selection_caret", 96, 96, 128, 32);

    // Unfocused: no selection and no caret.
    window->SetChildFocused(nullptr);
    Frame();
    EXPECT_EQ(LitBox(0xFF0000FFu, 96, 96, 240, 130).width, 0);
    EXPECT_EQ(LitBox(kCaret, 96, 96, 240, 130).width, 0);
}

} // namespace
} // namespace ko::test
