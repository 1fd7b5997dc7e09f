/*
 * An editable text field: it keeps UTF-16 text, a caret index, a selection range, an undo history
 * and up to two optional scroll bars, and draws the text with a font clipped to its insets. Keys
 * and typed characters come in through OnKeyDown and OnChar, which change m_Text directly. They
 * then call SetText, which cuts the text to the limit, records it in the history, re-places the
 * caret, tells the parent "text_changed" and resizes the bars' ranges. The caret's place comes
 * from measuring the text with MeasuringTextRender, and ScrollToShow moves the bars to keep it in
 * view. Each bar reports "value_changed" back through OnChildAction, which re-places the caret
 * without scrolling again. Load rebuilds the background, caret and bars from the "edit_template"
 * template.
 */
#include "gui/widgets/EditWidget.h"

#include "core/app/StandaloneApplicationWindows.h"
#include "core/math/Poly4.h"
#include "core/settings/SettingsGroup.h"
#include "core/text/String.h"
#include "graphics/images/Image.h"
#include "graphics/render/Renderer.h"
#include "graphics/text/Font.h"
#include "graphics/text/FontManager.h"
#include "graphics/text/TextRender.h"
#include "gui/Cursor.h"
#include "gui/KeyCodes.h"
#include "gui/SelfHold.h"
#include "gui/TextMeasuring.h"
#include "gui/WidgetLoading.h"
#include "gui/WidgetText.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/ScrollWidget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <string>
#include <strings.h>
#include <wctype.h>

namespace ko::gui
{

using graphics::Color;
using misc::FloatVector;
using misc::IntRect;
using misc::IntVector;
using misc::detail::TruncToInt;

namespace
{
// One switch for the whole process, set by EnableClipboard: it gates the Ctrl+C/V/X shortcuts in
// OnKeyDown and the copy made when Delete removes a selection.
bool g_ClipboardEnabled = true;

// The background gets all four anchors, so it stretches with the field in both directions.
const int kAllAnchors =
    CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;
// The field always hears broadcast mouse moves and mouse-ups, so a drag selection goes on outside it
// and ends anywhere.
const int kEditMask = CWidget::BroadcastOnMouseMove | CWidget::BroadcastOnMouseUp;
// Separates lines in m_Text; Return inserts it only when the field is multi-line.
constexpr char16_t kLineFeed = 10;

// ---- character classes ---------------------------------------------------------------------------

// The user's character classes: the locale the environment names (LC_ALL, LC_CTYPE, LANG), else
// C.UTF-8. The process itself runs in the "C" locale, whose classes know no letter beyond ASCII.
locale_t UserCtype()
{
    // Kept across calls. A new locale is loaded only when the name the environment asks for
    // changes, and the handle it replaces is freed at that point.
    static locale_t cached = locale_t(0);
    static std::string cachedName;
    std::string wanted;
    // The first variable that is set and not empty wins, in this order.
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
        {
            wanted = value;
            break;
        }
    // An unset environment and the plain "C"/"POSIX" names are both treated as C.UTF-8.
    if (wanted.empty() || wanted == "C" || wanted == "POSIX") wanted = "C.UTF-8";
    if (cached && wanted == cachedName) return cached;
    // Only the character-class category is built, starting from no base locale.
    locale_t loaded = newlocale(LC_CTYPE_MASK, wanted.c_str(), locale_t(0));
    // Used when the named locale is not installed.
    if (!loaded) loaded = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    // If neither locale loads, the earlier handle, which may be null, is returned. The callers
    // then fall back to the process locale's classes.
    if (!loaded) return cached;
    if (cached) freelocale(cached);
    cached = loaded;
    cachedName = wanted;
    return cached;
}

// OnChar's filter: besides space and line feed, a typed character is accepted only if the user's
// locale calls it a letter or digit.
bool IsAlnum(char16_t c)
{
    const locale_t l = UserCtype();
    return l ? iswalnum_l(wint_t(c), l) != 0 : iswalnum(wint_t(c)) != 0;
}

// Where word-wise deletion stops: punctuation or a space of any kind (a line feed too).
bool IsWordBreak(char16_t c)
{
    const locale_t l = UserCtype();
    if (l) return iswpunct_l(wint_t(c), l) != 0 || iswspace_l(wint_t(c), l) != 0;
    return iswpunct(wint_t(c)) != 0 || iswspace(wint_t(c)) != 0;
}

// Saturates instead of wrapping. For example, a mouse x near INT_MAX plus a scroll offset gives
// INT_MAX.
int ClampToInt(int64_t v)
{
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// ORs the flags into those already set, so the image keeps its other flags.
void MakeBoxImage(CImageWidget& image)
{
    graphics::CImage& picture = image.GetImage();
    picture.SetFlags(picture.GetFlags() | graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest);
}
} // namespace

// Changes the behaviour of every edit field at once, since the flag is shared.
void CEditWidget::EnableClipboard(bool enable)
{
    g_ClipboardEnabled = enable;
}

bool CEditWidget::IsClipboardEnabled()
{
    return g_ClipboardEnabled;
}

// ---- construction ----------------------------------------------------------------------------------

CEditWidget::CEditWidget()
    : CEditWidget(graphics::CImage(), graphics::CImage(), std::u16string(), nullptr, FloatInsets(),
                  StringA88(), LayerTop, 0)
{
}

// The broadcast mask passed in is always widened by kEditMask. The default colours are white text,
// dark grey selected text and a light grey selection.
CEditWidget::CEditWidget(const graphics::CImage& background, const graphics::CImage& caret,
                         const std::u16string& text, const graphics::CFont* font, const FloatInsets& insets,
                         const StringA88& id, uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask | kEditMask), m_Font(font), m_Text(WidgetText(text, "CEditWidget")),
      m_TextInsets(insets)
{
    m_Colors[EditColorText] = Color(255, 255, 255, 255);
    m_Colors[EditColorTextSelected] = Color(64, 64, 64, 255);
    m_Colors[EditColorSelection] = Color(192, 192, 192, 255);
    m_Background = new CImageWidget(background, StringA88(), LayerTop, 0);
    m_CaretImage = new CImageWidget(caret, StringA88(), LayerTop, 0);
    // Measured from the background image's own size, before that size is reset below. The field
    // ends up at least as large as the image and large enough for the text and insets.
    const FloatVector size = FitFont(m_Background->GetSize());
    MakeBoxImage(*m_Background);
    m_Background->SetSize(0, 0);
    m_Background->SetAnchors(kAllAnchors);
    AddWidget(m_Background);
    // The anchored background grows with the field.
    CBaseWidget::SetSize(size.x, size.y);
    AddWidget(m_CaretImage);
    // Places the caret at the start of the text. The caret stays hidden until SetFocused(true)
    // shows it.
    SetCaretPos(0, true);
    m_CaretImage->AddFlags(FlagHidden);
}

CEditWidget::~CEditWidget() = default;

// Only ever grows the size. For example, (50,10) with text 80 wide, 4 px side insets, a 16 px font
// and 2 px top and bottom insets gives (88,20). Without a font the size comes back unchanged.
FloatVector CEditWidget::FitFont(FloatVector size) const
{
    if (!m_Font) return size;
    const FloatInsets& in = m_TextInsets;
    size.x = std::max(size.x, float(m_Font->GetStringWidth(m_Text)) + in.left + in.right);
    size.y = std::max(size.y, float(m_Font->GetPixHeight()) + in.top + in.bottom);
    return size;
}

// ---- simple operations -----------------------------------------------------------------------------

void CEditWidget::SetText(const std::u16string& text)
{
    // Held for the call, because OnTextChanged and the bars' notices reach the parent, whose
    // handlers may drop this field.
    CSelfHold hold(this);
    std::u16string cut = WidgetText(text, "CEditWidget.SetText");
    // A limit of 0 means no limit. With a limit of 5, "abcdefg" becomes "abcde".
    if (m_MaxChars != 0 && cut.size() > m_MaxChars) cut.resize(m_MaxChars);
    m_Text = std::move(cut);
    // A selection of a longer text ends with this one.
    const int length = int(m_Text.size());
    m_SelectionStart = std::min(m_SelectionStart, length);
    m_SelectionEnd = std::min(m_SelectionEnd, length);
    // Each call records the text here. This is what Ctrl+Z and Ctrl+Y step through.
    m_History.Push(m_Text);
    // Clamps the caret to the new length and scrolls it into view.
    SetCaretPos(m_Caret, true);
    OnTextChanged();
    // Runs after the text is set, so the bars' ranges match the new text.
    UpdateScrollBars();
}

void CEditWidget::OnTextChanged()
{
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("text_changed", this);
}

// Any other value leaves the current horizontal justification as it is.
void CEditWidget::SetTextJustification(int justification)
{
    if (justification == JustifyLeft)
        m_JustifyH = TextLeft;
    else if (justification == JustifyCenterH)
        m_JustifyH = TextCenterH;
    else if (justification == JustifyRight)
        m_JustifyH = TextRight;
}

void CEditWidget::SetEditColors(int slot, const Color& color)
{
    // A slot outside the three colours is ignored.
    if (slot >= EditColorText && slot <= EditColorSelection) m_Colors[slot] = color;
}

const Color& CEditWidget::GetEditColor(int slot) const
{
    // A slot out of range reads the nearest end slot instead of running past the array.
    return m_Colors[std::clamp(slot, int(EditColorText), int(EditColorSelection))];
}

void CEditWidget::SelectText(int first, int second)
{
    // The two ends may come in any order and are clamped. For example, (7,2) on a 5-character text
    // selects 2..5, and the caret, which sits on neither edge, moves to 5.
    const int length = int(m_Text.size());
    first = std::clamp(first, 0, length);
    second = std::clamp(second, 0, length);
    m_SelectionStart = std::min(first, second);
    m_SelectionEnd = std::max(first, second);
    if (m_Caret != m_SelectionStart && m_Caret != m_SelectionEnd) SetCaretPos(m_SelectionEnd, true);
}

// ---- caret and layout ------------------------------------------------------------------------------

IntRect CEditWidget::GetTextArea() const
{
    // The origin is shifted back by the scroll values, so scrolled text starts left of or above
    // the insets. For example, a left inset of 4 and a horizontal scroll of 30 give x = -26. The
    // bars' sizes are taken out of the width and height.
    const FloatInsets& in = m_TextInsets;
    return IntRect(TruncToInt(in.left - HorizontalScroll()), TruncToInt(in.top - VerticalScroll()),
                   TruncToInt(m_Size.x - in.right - in.left - VerticalBarWidth()),
                   TruncToInt(m_Size.y - in.bottom - in.top - HorizontalBarHeight()));
}

// Picks the character whose rectangle locates the caret: the one before it, or the next one when
// that is a line feed. At the end of the text a line feed is appended to the copy, so there is
// always a character to measure. For example, "a\n" with caret 2 measures index 2 of "a\n\n",
// which is the start of the next line.
int CEditWidget::MeasuredChar(int caret, std::u16string& measured) const
{
    const int length = int(m_Text.size());
    int i = caret > 0 ? caret - 1 : 0;
    // A caret behind a line feed stands at the start of the next line.
    if (i < length && m_Text[size_t(i)] == kLineFeed) ++i;
    measured = m_Text;
    if (i >= length)
    {
        measured.push_back(kLineFeed);
        i = length;
    }
    return i;
}

// r starts at the area's origin with zero size before CalcCharPos fills it in.
IntRect CEditWidget::CharRect(const std::u16string& text, int index) const
{
    const IntRect area = GetTextArea();
    IntRect r(area.x, area.y, 0, 0);
    MeasuringTextRender().CalcCharPos(m_Font, text.c_str(), area, GetTextFlags(), int(text.size()), index, r);
    return r;
}

void CEditWidget::SetCaretPos(int index, bool scroll)
{
    CSelfHold hold(this);
    // Out-of-range indices are clamped, so callers may pass caret-1 at 0 or caret+1 at the end.
    m_Caret = std::clamp(index, 0, int(m_Text.size()));
    if (!m_Font)
    {
        m_CaretImage->SetOffset(0, 0);
        return;
    }
    const FloatVector caretSize = m_CaretImage->GetSize();
    if (m_Text.empty())
    {
        // With no text, a measured space gives the first line's position. The caret is centred on
        // that rectangle's left edge and on the line's middle.
        const IntRect r = CharRect(u" ", 0);
        m_CaretImage->SetOffset(float(r.x) - caretSize.x / 2,
                                float(r.y) + float(r.height) / 2 - caretSize.y / 2);
        return;
    }
    // Measured on a copy: the field's own text never changes for it, also not while a scroll bar's
    // "value_changed" reaches the parent and scripts.
    std::u16string measured;
    int i = MeasuredChar(m_Caret, measured);
    IntRect r = CharRect(measured, i);
    // ScrollToShow returns true whenever any bar exists, so in that case the rectangle is measured
    // again against the new scroll values.
    if (scroll && ScrollToShow(r))
    {
        // The handlers of the scroll bars' notices may have changed the text and the caret.
        if (m_Text.empty())
        {
            // Called without scrolling, so this recursion ends here.
            SetCaretPos(0, false);
            return;
        }
        i = MeasuredChar(m_Caret, measured);
        r = CharRect(measured, i);
    }
    // After a visible character the caret goes to that character's right edge. At index 0 or after
    // a line feed it goes to the left edge of the measured character.
    const bool behindChar = m_Caret >= 1 && m_Text[size_t(m_Caret - 1)] != kLineFeed;
    // Widened to 64 bits so that x plus width cannot overflow.
    const int64_t x = behindChar ? int64_t(r.x) + r.width : r.x;
    m_CaretImage->SetOffset(float(x) - caretSize.x / 2, float(r.y) + float(r.height) / 2 - caretSize.y / 2);
}

// Turns a point relative to the field into a caret index. A hit on a character's leading half
// gives that index, and a hit on its trailing half gives the next one: the right half of character
// 3 gives 4.
int CEditWidget::IndexAt(const IntVector& pos) const
{
    if (!m_Font) return 0;
    const FloatInsets& in = m_TextInsets;
    const IntVector point(ClampToInt(int64_t(pos.x) + TruncToInt(HorizontalScroll()) - TruncToInt(in.left)),
                          ClampToInt(int64_t(pos.y) + TruncToInt(VerticalScroll()) - TruncToInt(in.top)));
    int index = -1;
    bool leading = false, upper = false;
    MeasuringTextRender().HitTest(m_Font, m_Text.c_str(), GetTextArea(), GetTextFlags(), int(m_Text.size()),
                                  point, false, index, leading, upper);
    // A point that hits no character gives index 0.
    if (index < 0 || index >= int(m_Text.size())) return 0;
    if (leading) return index;
    // A point behind a line's end stays on that line.
    if (m_MultiLine && m_Text[size_t(index)] == kLineFeed) return index;
    return index + 1;
}

// Aims at the middle of the neighbouring line, at the horizontal centre of the caret's character.
void CEditWidget::MoveCaretVertically(bool up)
{
    if (!m_Font) return;
    std::u16string measured;
    const int measuredChar = MeasuredChar(m_Caret, measured);
    const IntRect r = CharRect(measured, measuredChar);
    // For example, r.y 40, pixel height 16 and spacing 4: up aims at y = 40-4-8 = 28, and down at
    // y = 40+16+4+8 = 68.
    const int64_t pixHeight = m_Font->GetPixHeight(), spacing = m_Font->GetLineSpacing();
    const int64_t x = int64_t(r.x) + r.width / 2;
    int target;
    if (up)
        target = IndexAt(IntVector(ClampToInt(x), ClampToInt(r.y - spacing - pixHeight / 2)));
    else if (CharRect(measured, int(measured.size()) - 1).y == r.y)
        target = int(m_Text.size()); // already on the last line
    else
        target = IndexAt(IntVector(ClampToInt(x), ClampToInt(r.y + pixHeight + spacing + pixHeight / 2)));
    SetCaretPos(target, true);
}

// ---- editing ---------------------------------------------------------------------------------------

void CEditWidget::ApplySelectionRule(bool extend, bool caretWasAtStart)
{
    if (!extend)
        SelectText(m_Caret, m_Caret);
    else if (caretWasAtStart)
        SelectText(m_Caret, m_SelectionEnd);
    else
        SelectText(m_SelectionStart, m_Caret);
}

// Removes the selected characters and leaves the caret and an empty selection at the former start.
// For example, "abcdef" with 1..4 selected and the caret at 4 becomes "aef" with the caret at 1.
// It does not record history or notify; its callers call SetText for that.
void CEditWidget::EraseSelection()
{
    // The caret is moved to the start first, while the text still holds the selected characters.
    if (m_Caret == m_SelectionEnd) SetCaretPos(m_SelectionStart, true);
    const int length = int(m_Text.size());
    const int start = std::min(m_SelectionStart, length), end = std::min(m_SelectionEnd, length);
    if (start < end)
    {
        m_Text.erase(size_t(start), size_t(end - start));
        if (m_Caret > start) m_Caret = std::max(start, m_Caret - (end - start));
    }
    m_Caret = std::min(m_Caret, int(m_Text.size()));
    m_SelectionStart = m_SelectionEnd = m_Caret;
}

bool CEditWidget::OnChar(char16_t ch, int modifiers, int keyData, bool broadcast)
{
    CSelfHold hold(this);
    if (!m_Font) return false;
    if (ch != u' ' && ch != kLineFeed && !IsAlnum(ch)) return false;
    // When the font has properties, a character it has no glyph for is refused.
    if (m_Font->GetProperties() && !m_Font->FindGlyph(ch)) return false;
    const bool erased = HasSelection();
    if (erased) EraseSelection();
    if (IsFull())
    {
        // The erase is a change of its own: into the history, and the parent hears of it.
        if (erased) SetText(std::u16string(m_Text));
        return false;
    }
    // Inserted at the caret. Moving the collapsed selection one place on also moves the caret past
    // the new character.
    m_Text.insert(size_t(m_Caret), 1, ch);
    SelectText(m_Caret + 1, m_Caret + 1);
    // Records the history, notifies the parent and updates the bars.
    SetText(std::u16string(m_Text));
    SetCaretPos(m_Caret, true);
    return true;
}

// Replaces a selection, or inserts at the caret, with as much of the clipboard text as the limit
// allows.
void CEditWidget::Paste()
{
    std::u16string clipboard;
    if (!core::ReadWindowsClipboardAsText(clipboard)) return;
    if (HasSelection())
    {
        if (m_Caret == m_SelectionEnd) SetCaretPos(m_SelectionStart, true);
        EraseSelection();
    }
    else if (IsFull())
        return;
    // Only what fits goes in: the field's own characters behind the caret stay.
    const std::size_t length = m_Text.size();
    // For example, with a limit of 10, 7 characters in the field and "abcdef" on the clipboard,
    // the room is 3, so "abc" goes in.
    const std::size_t room =
        m_MaxChars == 0 ? clipboard.size() : (m_MaxChars > length ? m_MaxChars - length : 0);
    const std::u16string piece = clipboard.substr(0, room);
    const int caret = m_Caret;
    m_Text.insert(size_t(caret), piece);
    // The selection is collapsed behind the pasted piece, so the clamping in SetText leaves it
    // there.
    m_SelectionStart = m_SelectionEnd = caret + int(piece.size());
    SetText(std::u16string(m_Text));
    SetCaretPos(caret + int(piece.size()), true);
}

bool CEditWidget::OnClipboardKey(int key)
{
    // Ctrl+C copies the selection, or the whole text when nothing is selected. Ctrl+X cuts the
    // same way.
    switch (key)
    {
    case 'C':
        core::WriteWindowsClipboardAsText(
            HasSelection()
                ? m_Text.substr(size_t(m_SelectionStart), size_t(m_SelectionEnd - m_SelectionStart))
                : m_Text);
        return true;
    case 'V':
        Paste();
        return true;
    case 'X':
        if (!HasSelection())
        {
            core::WriteWindowsClipboardAsText(m_Text);
            m_Text.clear();
            m_Caret = m_SelectionStart = m_SelectionEnd = 0;
        }
        else
        {
            if (m_Caret == m_SelectionEnd) SetCaretPos(m_SelectionStart, true);
            core::WriteWindowsClipboardAsText(
                m_Text.substr(size_t(m_SelectionStart), size_t(m_SelectionEnd - m_SelectionStart)));
            EraseSelection();
        }
        SetText(std::u16string(m_Text));
        return true;
    default:
        return false;
    }
}

// Navigation keys move the caret and then apply the Shift selection rule. Editing keys change
// m_Text and then call SetText. Keys not handled here go on to the Ctrl shortcuts below.
bool CEditWidget::OnKeyDown(int key, int modifiers, int keyData, bool broadcast)
{
    CSelfHold hold(this);
    const bool shift = (modifiers & ShiftPressed) != 0;
    const bool ctrl = (modifiers & ControlPressed) != 0;
    const int length = int(m_Text.size());
    // Without a selection the selection sits at the caret, so Shift extends it from there even after
    // an edit left it behind.
    if (!HasSelection()) m_SelectionStart = m_SelectionEnd = m_Caret;
    // Taken before the caret moves, so ApplySelectionRule knows which edge stays as the anchor.
    const bool caretWasAtStart = m_Caret == m_SelectionStart;
    switch (key)
    {
    case KO_LEFT:
        SetCaretPos(m_Caret - 1, true);
        ApplySelectionRule(shift, caretWasAtStart);
        return true;
    case KO_RIGHT:
        SetCaretPos(m_Caret + 1, true);
        ApplySelectionRule(shift, caretWasAtStart);
        return true;
    case KO_UP:
    case KO_DOWN:
        MoveCaretVertically(key == KO_UP);
        ApplySelectionRule(shift, caretWasAtStart);
        return true;
    // Page Up and Page Down go to the start and end of the whole text, not by pages.
    case KO_PGUP:
        SetCaretPos(0, true);
        ApplySelectionRule(shift, caretWasAtStart);
        return true;
    case KO_PGDOWN:
        SetCaretPos(length, true);
        ApplySelectionRule(shift, caretWasAtStart);
        return true;
    case KO_HOME:
    {
        if (m_Text.empty()) return false;
        // Scans back to the character after the previous line feed. For example, "ab\ncd" with the
        // caret at 5 stops at 3. From caret 0, i starts at -1 and is raised to 0.
        int i = m_Caret - 1;
        while (i > 0)
        {
            if (m_Text[size_t(i)] == kLineFeed)
            {
                ++i;
                break;
            }
            --i;
        }
        SetCaretPos(std::max(i, 0), true);
        ApplySelectionRule(shift, caretWasAtStart);
        return true;
    }
    case KO_END:
    {
        if (m_Text.empty()) return false;
        // Moves forward to the next line feed, or to the end of the text, without passing it.
        int i = m_Caret;
        while (i < length && m_Text[size_t(i)] != kLineFeed) ++i;
        SetCaretPos(i, true);
        ApplySelectionRule(shift, caretWasAtStart);
        return true;
    }
    case KO_BACK:
        if (HasSelection())
        {
            EraseSelection();
            SetText(std::u16string(m_Text));
        }
        else if (m_Caret != 0 && !m_Text.empty())
        {
            // With Ctrl the scan stops on the break character, and that character is deleted too.
            // For example, "foo bar" with the caret at 7 erases 3..7 and leaves "foo".
            int i = m_Caret - 1;
            if (ctrl)
                while (i != 0 && !IsWordBreak(m_Text[size_t(i)])) --i;
            m_Text.erase(size_t(i), size_t(m_Caret - i));
            SetCaretPos(i, true);
            SetText(std::u16string(m_Text));
        }
        return true;
    case KO_DELETE:
        if (HasSelection())
        {
            if (m_Caret == m_SelectionEnd) SetCaretPos(m_SelectionStart, true);
            // Deleting a selection also puts it on the clipboard, when the clipboard is enabled.
            if (g_ClipboardEnabled)
                core::WriteWindowsClipboardAsText(
                    m_Text.substr(size_t(m_SelectionStart), size_t(m_SelectionEnd - m_SelectionStart)));
            EraseSelection();
            SetText(std::u16string(m_Text));
        }
        else if (m_Caret < length)
        {
            // With Ctrl the deletion runs up to the next break character but keeps it. For
            // example, "foo bar" with the caret at 0 leaves " bar", and the caret stays where it
            // was.
            int j = m_Caret + 1;
            if (ctrl)
                while (j < length && !IsWordBreak(m_Text[size_t(j)])) ++j;
            m_Text.erase(size_t(m_Caret), size_t(j - m_Caret));
            SetText(std::u16string(m_Text));
        }
        return true;
    case KO_RETURN:
        // A multi-line field inserts a line feed. A single-line field asks its parent to clear the
        // focus.
        if (m_MultiLine)
            OnChar(kLineFeed, modifiers, keyData, false);
        else if (CBaseWidget* parent = GetParentWidget())
            parent->SetChildFocused(nullptr);
        return true;
    default:
        break;
    }
    // Letter shortcuts need Ctrl. Without it the key is left unhandled.
    if (!ctrl) return false;
    switch (key)
    {
    case 'A':
        if (!m_Text.empty())
        {
            m_SelectionStart = 0;
            m_SelectionEnd = length;
            SetCaretPos(length, true);
        }
        return true;
    case 'Z':
        // Undo and redo go through SetText, so they notify the parent like any other edit.
        if (m_History.CanStepBack()) SetText(std::u16string(m_History.StepBack()));
        return true;
    case 'Y':
        if (m_History.CanStepForward()) SetText(std::u16string(m_History.StepForward()));
        return true;
    default:
        return g_ClipboardEnabled && OnClipboardKey(key);
    }
}

// ---- mouse and focus -------------------------------------------------------------------------------

bool CEditWidget::OnMouseDown(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    // The base class gets the press first. If it handles it, the field neither takes focus nor
    // moves the caret.
    if (CWidget::OnMouseDown(pos, button, modifiers, broadcast)) return true;
    if (!IsFocused())
        if (CBaseWidget* parent = GetParentWidget()) parent->SetChildFocused(this);
    // The drag ends in OnMouseUp, which kEditMask lets arrive even outside the field, or when the
    // focus is lost.
    m_Dragging = true;
    if (!HasSelection()) m_SelectionStart = m_SelectionEnd = m_Caret;
    const bool caretWasAtStart = m_Caret == m_SelectionStart;
    SetCaretPos(IndexAt(pos), true);
    // Shift-click extends the selection from its current anchor instead of collapsing it.
    ApplySelectionRule((modifiers & ShiftPressed) != 0, caretWasAtStart);
    return true;
}

bool CEditWidget::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    CSelfHold hold(this);
    if (CWidget::OnMouseMove(pos, modifiers, broadcast)) return true;
    // The text cursor is set only for moves that reach the field directly, not for broadcast ones.
    if (!broadcast) CCursor::Instance().SetCursor(CCursor::CursorText);
    if (m_Dragging)
    {
        // While dragging, the selection keeps its anchor and follows the pointer.
        const bool caretWasAtStart = m_Caret == m_SelectionStart;
        SetCaretPos(IndexAt(pos), true);
        ApplySelectionRule(true, caretWasAtStart);
    }
    return false;
}

bool CEditWidget::OnMouseUp(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    if (CWidget::OnMouseUp(pos, button, modifiers, broadcast)) return true;
    // Ends a drag that OnMouseDown started.
    m_Dragging = false;
    return false;
}

void CEditWidget::SetFocused(bool focused)
{
    CSelfHold hold(this);
    CWidget::SetFocused(focused);
    // The caret shows only while focused. Losing focus also ends a drag and collapses the
    // selection at the caret.
    if (focused)
        m_CaretImage->RemFlags(FlagHidden);
    else
    {
        m_CaretImage->AddFlags(FlagHidden);
        m_Dragging = false;
        SelectText(m_Caret, m_Caret);
    }
    if (CBaseWidget* parent = GetParentWidget())
        parent->OnChildAction(focused ? "got_focus" : "lost_focus", this);
}

void CEditWidget::OnChildAction(const char* action, CWidget* sender)
{
    CSelfHold hold(this);
    CWidget::OnChildAction(action, sender);
    // A bar's move re-places the caret without scrolling. Scrolling here would set the bars again
    // and report "value_changed" once more.
    if (action && sender && strcasecmp(action, "value_changed") == 0 && IsOwnScrollBar(sender))
        SetCaretPos(m_Caret, false);
}

// ---- drawing ---------------------------------------------------------------------------------------

void CEditWidget::DoDraw(graphics::CRenderer* renderer)
{
    // Without a font nothing is drawn, not even the background or the bars.
    if (!m_Font) return;
    // The children are clipped to the whole field, and the text only to the insets minus the bars.
    renderer->SetClipPoly(misc::Poly4FromRect(misc::FloatRect(0, 0, m_Size.x, m_Size.y)));
    CWidget::DoDraw(renderer);
    const FloatInsets& in = m_TextInsets;
    const float width = std::max(0.0f, m_Size.x - in.left - in.right - VerticalBarWidth());
    const float height = std::max(0.0f, m_Size.y - in.top - in.bottom - HorizontalBarHeight());
    renderer->SetClipPoly(misc::Poly4FromRect(misc::FloatRect(in.left, in.top, width, height)));
    const Color none(0, 0, 0, 0);
    // The selection is highlighted only while focused. Its last index is inclusive, so a selection
    // of 2..5 colours characters 2, 3 and 4.
    if (IsFocused() && HasSelection())
        renderer->RenderText(m_Font, m_Text, GetTextArea(), GetTextFlags(), 0, m_Colors[EditColorText], none,
                             m_Colors[EditColorTextSelected], m_Colors[EditColorSelection], m_SelectionStart,
                             m_SelectionEnd - 1);
    else
        renderer->RenderText(m_Font, m_Text, GetTextArea(), GetTextFlags(), 0, m_Colors[EditColorText], none,
                             none, none, -1, -1);
}

// ---- loading ---------------------------------------------------------------------------------------

void CEditWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    CWidget::Load(element, templates);

    // Font, justification, colours, insets and image names come from the template. The text, limit
    // and multi-line flag come from the element itself.
    const core::HeldGroupPtrT held = FindTemplate(element, templates, "edit_template");
    const core::CSettingsGroup& t = *held;
    const std::string& fontName = t.GetValue(StringA88("font"));
    // An empty name leaves the field without a font. A name that finds no font also leaves it
    // without one, with a warning.
    m_Font = fontName.empty() ? nullptr : core::CFontManager::Instance().GetItem(fontName.c_str());
    if (!fontName.empty() && !m_Font) WarnOnce(t, "font", fontName, "names no font");
    const std::string& justification = t.GetValue(StringA88("justification"));
    // Any other justification value keeps the current one.
    if (justification == "left")
        m_JustifyH = TextLeft;
    else if (justification == "right")
        m_JustifyH = TextRight;
    else if (justification == "center")
        m_JustifyH = TextCenterH;
    m_Colors[EditColorText] = t.GetColor(StringA88("color_text"));
    m_Colors[EditColorTextSelected] = t.GetColor(StringA88("color_selected_text"));
    m_Colors[EditColorSelection] = t.GetColor(StringA88("color_selection"));
    if (const core::CSettingsGroup* insets = t.GetNamedChildRef(StringA88("insets")))
    {
        insets->ReadFloat(StringA88("left"), m_TextInsets.left);
        insets->ReadFloat(StringA88("top"), m_TextInsets.top);
        insets->ReadFloat(StringA88("right"), m_TextInsets.right);
        insets->ReadFloat(StringA88("bottom"), m_TextInsets.bottom);
    }
    StringA88 caretName, backName;
    t.ReadFixedString(StringA88("cursor_image"), caretName);
    t.ReadFixedString(StringA88("back_image"), backName);

    // Cut to the general widget limit. max_chars, read just after, limits later edits.
    std::u16string text = AnsiToWide(element.GetValue(StringA88("text")));
    if (text.size() > kMaxWidgetText) text.resize(kMaxWidgetText);
    m_Text = text;
    m_SelectionStart = std::min(m_SelectionStart, int(m_Text.size()));
    m_SelectionEnd = std::min(m_SelectionEnd, int(m_Text.size()));
    element.ReadUInt(StringA88("max_chars"), m_MaxChars);
    element.ReadBool(StringA88("multiline"), m_MultiLine);
    // Multi-line text starts at the top, while a single line is centred vertically.
    m_JustifyV = m_MultiLine ? TextTop : TextCenterV;

    const graphics::CImage caret(caretName), background(backName);
    if (!caretName.empty() && !caret.GetTexture())
        WarnOnce(t, "image", caretName.c_str(), "names no texture");
    if (!backName.empty() && !background.GetTexture())
        WarnOnce(t, "image", backName.c_str(), "names no texture");
    m_CaretImage = new CImageWidget(caret, StringA88(), LayerTop, 0);
    m_Background = new CImageWidget(background, StringA88(), LayerTop, 0);

    // At least the current size and the background image's size, then grown to fit the font.
    FloatVector size(std::max(m_Background->GetSize().x, m_Size.x),
                     std::max(m_Background->GetSize().y, m_Size.y));
    size = FitFont(size);
    SetSize(size.x, size.y);
    MakeBoxImage(*m_Background);
    m_Background->SetSize(size.x, size.y);
    m_Background->SetAnchors(kAllAnchors);
    AddWidget(m_Background);
    AddWidget(m_CaretImage);

    // The bars come after the size is fixed, since their offsets and lengths come from it.
    LoadScrollBars(element, templates, t, size);

    // The caret starts at 0 and hidden, as in the constructor.
    SetCaretPos(0, true);
    m_CaretImage->AddFlags(FlagHidden);
}

// ---- scroll bars -----------------------------------------------------------------------------------

bool CEditWidget::ScrollToShow(const IntRect& r)
{
    // Without bars it returns false, so SetCaretPos keeps its first measurement.
    if (!m_HorizontalBar && !m_VerticalBar) return false;
    const IntRect area = GetTextArea();
    // Held: each SetValue tells the parent, whose handlers may drop a bar.
    if (const CScrollWidgetPtr bar = m_HorizontalBar)
    {
        const float value = bar->GetValue();
        // Caret 0 scrolls back to the start. A rectangle left of the area scrolls left by its
        // overhang: r.x = -12 at value 30 gives 18. One past the right edge scrolls right by its
        // overhang: width 100 with r.x 95 and width 8 gives value + 3.
        if (m_Caret == 0)
            bar->SetValue(0);
        else if (r.x < 0)
            bar->SetValue(value + float(r.x));
        else if (int64_t(area.width) < int64_t(r.x) + r.width)
            bar->SetValue(value + float(int64_t(r.x) + r.width - area.width));
    }
    if (const CScrollWidgetPtr bar = m_VerticalBar)
    {
        const float value = bar->GetValue();
        if (m_Caret == 0)
            bar->SetValue(0);
        else if (r.y < 0)
            bar->SetValue(value + float(r.y));
        else if (int64_t(area.height) < int64_t(r.y) + r.height)
            bar->SetValue(value + float(int64_t(r.y) + r.height - area.height));
    }
    return true;
}

bool CEditWidget::IsOwnScrollBar(const CWidget* widget) const
{
    return widget == m_HorizontalBar.get() || widget == m_VerticalBar.get();
}

void CEditWidget::LoadScrollBars(const core::CSettingsGroup& element, const core::CSettingsGroup& templates,
                                 const core::CSettingsGroup& editTemplate, const FloatVector& size)
{
    auto make =
        [&](const char* key, const char* templateName, bool vertical, int anchors, CScrollWidgetPtr& bar)
    {
        // A bar is made only when the element's key reads exactly "true".
        if (element.GetValue(StringA88(key)) != "true") return;
        // A field loaded again keeps no bar of the earlier load.
        if (bar) RemoveWidget(bar.get());
        bar = new CScrollWidget(graphics::CImage(), graphics::CImage(), graphics::CImage(),
                                graphics::CImage(), vertical, StringA88(), LayerTop, 0);
        // The bar's look comes from the named child of the edit template.
        bar->Load(*FindNamedChild(editTemplate, templateName), templates);
        bar->SetValue(0);
        bar->SetButtonValue(20);
        bar->SetAnchors(anchors);
    };
    make("horz_scroll", "horizontal_scroll", false, AnchorLeft | AnchorRight | AnchorBottom, m_HorizontalBar);
    make("vert_scroll", "vertical_scroll", true, AnchorRight | AnchorTop | AnchorBottom, m_VerticalBar);
    PurgeDeadWidgets();
    if (m_HorizontalBar)
    {
        // Placed along the bottom edge and shortened by the vertical bar's width, so the two bars
        // do not overlap in the corner.
        m_HorizontalBar->SetOffset(0, m_Size.y - HorizontalBarHeight());
        m_HorizontalBar->SetSize(size.x - VerticalBarWidth(), HorizontalBarHeight());
        AddWidget(m_HorizontalBar);
    }
    if (m_VerticalBar)
    {
        // Placed along the right edge and shortened by the horizontal bar's height.
        m_VerticalBar->SetOffset(m_Size.x - VerticalBarWidth(), 0);
        m_VerticalBar->SetSize(VerticalBarWidth(), size.y - HorizontalBarHeight());
        AddWidget(m_VerticalBar);
    }
}

void CEditWidget::UpdateScrollBars()
{
    // The bars' ranges are the measured size of the whole text, and their page sizes are the
    // visible text area.
    if (!m_HorizontalBar && !m_VerticalBar) return;
    const IntRect area = GetTextArea();
    IntVector size(0, 0);
    if (m_Font) MeasuringTextRender().CalcTextSize(m_Font, m_Text.c_str(), area, GetTextFlags(), 0, size);
    if (const CScrollWidgetPtr bar = m_HorizontalBar)
    {
        bar->SetMaxValue(float(size.x));
        bar->SetPageSize(float(area.width));
        // Sets the current value again so the bar applies it against the new range.
        bar->SetValue(bar->GetValue());
    }
    if (const CScrollWidgetPtr bar = m_VerticalBar)
    {
        bar->SetMaxValue(float(size.y));
        bar->SetPageSize(float(area.height));
        bar->SetValue(bar->GetValue());
    }
}

float CEditWidget::HorizontalScroll() const
{
    // Without a bar the scroll is 0, and the layout in GetTextArea works as if unscrolled.
    return m_HorizontalBar ? m_HorizontalBar->GetValue() : 0.0f;
}

float CEditWidget::VerticalScroll() const
{
    return m_VerticalBar ? m_VerticalBar->GetValue() : 0.0f;
}

float CEditWidget::VerticalBarWidth() const
{
    // Without a bar its width is 0, so no room is taken from the text area.
    return m_VerticalBar ? m_VerticalBar->GetSize().x : 0.0f;
}

float CEditWidget::HorizontalBarHeight() const
{
    return m_HorizontalBar ? m_HorizontalBar->GetSize().y : 0.0f;
}

} // namespace ko::gui
