/*
 * Keeps a vector of label widgets, one per text line, stacked inside a background image widget,
 * with an optional vertical scroll bar child at the right. Adding lines, removing lines or
 * resizing runs UpdateScroll, which shows or hides the bar by how many lines fit and resizes the
 * background. It then runs ArrangeLines, which sizes each label to the background's width and
 * offsets it by the bar's value times the line height. Mouse moves set the hovered index and
 * clicks select the line under the pointer and tell the parent; UpdateLineColors then recolours
 * every label from those two indices. Load rebuilds the font, bar, lines and background from a
 * settings element and its template.
 */
#include "gui/widgets/ListWidget.h"

#include "core/memory/Snapshot.h"
#include "core/settings/SettingsGroup.h"
#include "core/text/String.h"
#include "graphics/images/Image.h"
#include "graphics/render/Renderer.h"
#include "graphics/text/Font.h"
#include "graphics/text/FontManager.h"
#include "gui/SelfHold.h"
#include "gui/WidgetLoading.h"
#include "gui/WidgetSound.h"
#include "gui/WidgetWarning.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/ScrollWidget.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ko::gui
{

using graphics::Color;
using misc::FloatVector;
using misc::IntVector;

namespace
{
// Kind name passed with the widget id to the warnings and checked reads in this file.
const char* const kKind = "list_widget";
// The list always hears broadcast moves (to drop the hover colour when the pointer leaves) and mouse-ups.
const int kListMask = CWidget::BroadcastOnMouseMove | CWidget::BroadcastOnMouseUp;
// The background fills the whole widget and follows every edge when the list is resized.
const int kAllAnchors =
    CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop | CWidget::AnchorBottom;
// Hides the bar and also stops it taking input; UpdateScroll adds or removes both flags together.
const int kClosed = CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled;
} // namespace

// Without a font, AddLine drops every line and UpdateScroll and ArrangeLines return at once, so
// this list shows only its background until Load gives it a font.
CListWidget::CListWidget()
    : CListWidget(graphics::CImage(), CScrollWidgetPtr(), nullptr, StringA88(), LayerTop, 0)
{
}

CListWidget::CListWidget(const graphics::CImage& background, const CScrollWidgetPtr& scroll,
                         const graphics::CFont* font, const StringA88& id, uint32_t layer, int broadcastMask)
    : CWidget(id, layer, broadcastMask | kListMask), m_Scroll(scroll), m_Font(font)
{
    // The background must exist before SetSize, since UpdateScroll and ArrangeLines read its size.
    MakeBackground(background);
    const FloatVector picture = m_Background->GetSize();
    const FloatVector bar = m_Scroll ? m_Scroll->GetSize() : FloatVector(0, 0);
    // For example, a 200x100 picture and a 16x80 bar give a 216x100 list.
    CListWidget::SetSize(picture.x + bar.x, std::max(picture.y, bar.y));
    AttachBackground(picture.x);
    // The bar is attached after the size is set, so its offset and height come from the final
    // size.
    if (m_Scroll) AttachScroll();
}

CListWidget::~CListWidget() = default;

void CListWidget::MakeBackground(const graphics::CImage& image)
{
    // Only the pointer is replaced; Load removes the previous picture from the children before
    // calling this.
    m_Background = new CImageWidget(image, StringA88(), LayerTop, 0);
}

void CListWidget::AttachBackground(float width)
{
    graphics::CImage& picture = m_Background->GetImage();
    picture.SetFlags(picture.GetFlags() | graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest);
    m_Background->SetAnchors(kAllAnchors);
    m_Background->SetSize(width, m_Size.y);
    AddWidget(m_Background);
}

void CListWidget::AttachScroll()
{
    m_Scroll->AddFlags(kClosed);
    m_Scroll->SetValue(0);
    m_Scroll->SetAnchors(AnchorRight | AnchorTop | AnchorBottom);
    // The offset uses the bar's own width before SetSize, so a 16-wide bar on a 216-wide list sits
    // at x 200.
    m_Scroll->SetOffset(m_Size.x - m_Scroll->GetSize().x, 0);
    // A vertical bar keeps its width.
    m_Scroll->SetSize(0, m_Size.y);
    AddWidget(m_Scroll);
}

// ---- lines -----------------------------------------------------------------------------------------

void CListWidget::AddLine(const std::u16string& text)
{
    if (!m_Font) return;
    CLabelWidgetPtr line(new CLabelWidget(m_Font, text, StringA88(), LayerTop, 0));
    line->SetJustifications(m_JustificationH, m_JustificationV);
    m_Lines.push_back(line);
    // UpdateScroll may show the bar once the new line no longer fits, which also narrows the
    // background.
    UpdateScroll();
    // Placing the lines is the scroll update's last step, which a list without a bar never reaches: the
    // new line would stay at the top, zero-sized, until the list is resized.
    if (!m_Scroll) ArrangeLines();
}

void CListWidget::RemoveLine(unsigned index)
{
    if (index >= m_Lines.size()) return;
    // Held because SelectLine below notifies the parent, whose scripts may release this list.
    const CSelfHold hold(this);
    const int removed = int(index);
    // The hover index is corrected before the erase, while ClearOver can still recolour the
    // hovered label.
    if (m_OverLine == removed)
        ClearOver();
    else if (m_OverLine > removed)
        --m_OverLine; // the hovered line moves up with the others
    m_Lines.erase(m_Lines.begin() + removed);
    const int count = int(m_Lines.size());
    if (m_SelectedLine == removed)
        SelectLine(-1, true);
    else if (m_SelectedLine > removed)
        SelectLine(m_SelectedLine - 1, true);
    else if (m_SelectedLine >= count)
        SelectLine(count - 1, true);
    // UpdateScroll places the lines only when it gets past its early return; this call places them
    // when the list has no bar.
    UpdateScroll();
    ArrangeLines();
}

void CListWidget::ClearLines()
{
    // With no lines, UpdateScroll resets the bar's value, maximum and the scroll offset to 0.
    ClearOver();
    m_Lines.clear();
    UpdateScroll();
}

std::u16string CListWidget::GetLine(unsigned index) const
{
    return index < m_Lines.size() ? m_Lines[index]->GetText() : std::u16string();
}

void CListWidget::SetLine(unsigned index, const std::u16string& text)
{
    // Only the label's text changes; the list's size and bar are not updated.
    if (index < m_Lines.size()) m_Lines[index]->SetText(text);
}

unsigned CListWidget::FindLine(const std::u16string& text) const
{
    for (size_t i = 0; i < m_Lines.size(); ++i)
        if (m_Lines[i]->GetText() == text) return unsigned(i);
    return ~0u;
}

CLabelWidget* CListWidget::GetLineLabel(unsigned index) const
{
    return index < m_Lines.size() ? m_Lines[index].get() : nullptr;
}

void CListWidget::SelectLine(int index, bool notify)
{
    if (index < -1)
    {
        WarnWidget(kKind, GetId().c_str(), "SelectLine", "index %d is below -1; ignored", index);
        return;
    }
    // Compared as 64-bit so a large size cannot wrap; an index past the last line is dropped
    // without a warning, and -1 always passes, even on an empty list.
    if (int64_t(index) >= int64_t(m_Lines.size())) return;
    const CSelfHold hold(this);
    m_SelectedLine = index;
    // Recolouring runs before the parent hears of the change, so a handler sees the new colours.
    UpdateLineColors();
    if (notify) OnLineSelected();
}

void CListWidget::OnLineSelected()
{
    // The action reaches scripts, which may drop the list from its parent.
    const CSelfHold hold(this);
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("line_selected", this);
}

void CListWidget::SetLineJustifications(int horizontal, int vertical)
{
    m_JustificationH = horizontal;
    m_JustificationV = vertical;
    // Stored first so lines added later get the same justification.
    for (const CLabelWidgetPtr& line : m_Lines) line->SetJustifications(horizontal, vertical);
}

Color CListWidget::GetListColor(int slot) const
{
    const auto it = m_Colors.find(slot);
    return it == m_Colors.end() ? Color(255, 255, 255, 255) : it->second;
}

void CListWidget::UpdateLineColors()
{
    for (size_t i = 0; i < m_Lines.size(); ++i)
    {
        const int line = int(i);
        // Hover wins over selection: a selected line under the pointer takes ListColorTextOver.
        const int slot = line == m_OverLine       ? ListColorTextOver
                         : line == m_SelectedLine ? ListColorTextSelected
                                                  : ListColorTextNormal;
        m_Lines[i]->SetColor(GetListColor(slot));
    }
}

void CListWidget::ClearOver()
{
    if (m_OverLine == -1) return;
    // The index may name no line after the lines changed, so the label is recoloured only if it
    // still exists.
    if (InLines(m_OverLine)) m_Lines[size_t(m_OverLine)]->SetColor(GetListColor(ListColorTextNormal));
    m_OverLine = -1;
}

// ---- geometry --------------------------------------------------------------------------------------

float CListWidget::GetLineHeight() const
{
    if (!m_Font) return 0;
    // For example, a 16-pixel font with label insets of 2 above and 2 below gives 20-pixel lines.
    return float(m_Font->GetPixHeight()) + m_LabelInsets.top + m_LabelInsets.bottom;
}

float CListWidget::CalcHeightToFitLines(unsigned count) const
{
    if (!m_Font) return 0;
    const FloatInsets& in = GetInsets();
    // For example, 5 lines of 20 with insets of 5 top and bottom need 110.
    return in.top + in.bottom + float(count) * GetLineHeight();
}

float CListWidget::GetScrollWidth() const
{
    return m_Scroll ? m_Scroll->GetSize().x : 0.0f;
}

void CListWidget::SetScrollPosition(int position)
{
    // A disabled bar, which is also hidden while all lines fit, ignores position requests, and
    // GetScrollPosition reports 0 for it.
    if (m_Scroll && !(m_Scroll->GetFlags() & FlagDisabled)) m_Scroll->SetValue(float(position));
}

int CListWidget::GetScrollPosition() const
{
    if (!m_Scroll || (m_Scroll->GetFlags() & FlagDisabled)) return 0;
    return misc::detail::TruncToInt(m_Scroll->GetValue());
}

bool CListWidget::HasVisibleScroll() const
{
    return m_Scroll && !(m_Scroll->GetFlags() & FlagHidden);
}

void CListWidget::SetSize(float width, float height)
{
    CBaseWidget::SetSize(width, height);
    // Lines are placed at once for the new height; UpdateScroll then narrows or widens the
    // background and places them again.
    ArrangeLines();
    UpdateScroll();
}

FloatVector CListWidget::GetPreferredSize() const
{
    float width = 0;
    // Width is the widest line, plus the bar's width whether or not it is shown, plus the left and
    // right insets, but never narrower than the background texture.
    for (const CLabelWidgetPtr& line : m_Lines) width = std::max(width, line->GetPreferredSize().x);
    if (m_Scroll) width += m_Scroll->GetPreferredSize().x;
    const FloatInsets& in = GetInsets();
    width += in.left + in.right;
    const IntVector texture = m_Background->GetImage().GetTextureSize();
    width = std::max(width, float(texture.x));
    float height = std::max(m_Scroll ? m_Scroll->GetPreferredSize().y : 0.0f, float(texture.y));
    // Height fits m_ListHeight lines however many the list holds: 5 lines of 20 with insets of 5
    // and 5 give at least 110.
    if (m_Font) height = std::max(height, in.top + float(m_ListHeight) * GetLineHeight() + in.bottom);
    return FloatVector(width, height);
}

void CListWidget::UpdateScroll()
{
    if (!m_Scroll || !m_Font) return;
    const FloatInsets& in = GetInsets();
    const float lineHeight = GetLineHeight();
    // Lines that take no room all fit; the division would make a NaN page of a list without room.
    const float visible = lineHeight != 0 ? (m_Size.y - in.top - in.bottom) / lineHeight
                                          : std::numeric_limits<float>::infinity();
    const size_t count = m_Lines.size();
    // An empty list resets the bar's value, maximum and offset, then falls through to the check
    // below, which hides the bar whenever any room is left.
    if (count == 0)
    {
        m_ScrollOffset = 0;
        m_Scroll->SetValue(0);
        m_Scroll->SetMaxValue(0);
    }
    const float pictureHeight = m_Background->GetSize().y;
    // The bar shows only when no more lines fit than there are: at 110 high with insets of 5 and 5
    // and 20-pixel lines, 5 fit, so 4 lines hide the bar and 5 lines show it, since 5 > 5 is
    // false.
    if (visible > float(count))
    {
        m_Scroll->AddFlags(kClosed);
        m_Background->SetSize(m_Size.x, pictureHeight);
    }
    else
    {
        // The background gives up the bar's width so lines are not laid under it; its height is
        // kept.
        m_Background->SetSize(m_Size.x - m_Scroll->GetSize().x, pictureHeight);
        m_Scroll->RemFlags(kClosed);
        // The maximum is the line count and the page is the whole lines that fit, so 5.5 visible
        // gives a page of 5.
        m_Scroll->SetMaxValue(float(count));
        m_Scroll->SetPageSize(std::trunc(visible));
    }
    ArrangeLines();
}

void CListWidget::ArrangeLines()
{
    if (!m_Font) return;
    const FloatInsets& in = GetInsets();
    FloatInsets lineInsets = m_LabelInsets;
    lineInsets.left += in.left;
    lineInsets.right += in.right;
    const float lineHeight = GetLineHeight(), width = m_Background->GetSize().x;
    // Sizing a line lays out what a script may have put in it, which may change the lines.
    const auto lines = misc::SnapshotOf(m_Lines);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        CLabelWidget& line = *lines[i];
        line.SetInsets(lineInsets);
        line.SetSize(width, lineHeight);
        line.SetOffset(0, in.top + float(i) * lineHeight - m_ScrollOffset);
    }
}

int CListWidget::LineAt(const IntVector& pos) const
{
    // The lines already lie inside the insets: the point is tested against each line where it is drawn.
    // A pixel's centre is tested, so the top row of a line, on the edge it shares with the line above, is
    // that line's.
    const FloatVector toCentre(-0.5f, -0.5f);
    for (size_t i = 0; i < m_Lines.size(); ++i)
        if (IsInsideQuad(m_Lines[i]->GetPoly() + toCentre, pos)) return int(i);
    // The point is below the last line or outside every line.
    return -1;
}

// ---- input -----------------------------------------------------------------------------------------

void CListWidget::OnChildAction(const char* action, CWidget* sender)
{
    const CSelfHold hold(this);
    CWidget::OnChildAction(action, sender);
    // Only changes to the bar's value move the lines; every other action gets only the base
    // handling.
    if (!action || strcasecmp(action, "value_changed") != 0) return;
    if (!sender || sender != m_Scroll.get() || !m_Font) return;
    // Bar values count whole lines: value 2 with 20-pixel lines scrolls by 40 pixels; a negative
    // value is held at 0.
    m_ScrollOffset = std::max(0.0f, m_Scroll->GetValue() * GetLineHeight());
    ArrangeLines();
}

bool CListWidget::OnMouseMove(const IntVector& pos, int modifiers, bool broadcast)
{
    const CSelfHold hold(this);
    // Routed first so children see the move; the hover index is then taken on every move,
    // broadcast or not, and becomes -1 when the pointer leaves the lines.
    const bool routed = CWidget::OnMouseMove(pos, modifiers, broadcast);
    m_OverLine = LineAt(pos);
    UpdateLineColors();
    // A direct move is always taken; a broadcast one is taken only if a child took it.
    return !broadcast || routed;
}

bool CListWidget::OnMouseDown(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    const CSelfHold hold(this);
    // A child that takes the click, the bar included, stops the list from selecting.
    if (CWidget::OnMouseDown(pos, button, modifiers, broadcast)) return true;
    // The bar's column belongs to the bar, also where the bar takes nothing.
    if (HasVisibleScroll() && float(pos.x) >= m_Background->GetSize().x) return false;
    const int line = LineAt(pos);
    // A click between or below lines selects nothing but is still taken.
    if (line >= 0)
    {
        // The sound plays before SelectLine, so it sounds even when the line was already selected.
        PlayWidgetSound(m_SoundOnSelect);
        SelectLine(line, true);
    }
    UpdateLineColors();
    return true;
}

bool CListWidget::OnMouseWheel(const IntVector& pos, int steps, int modifiers, bool broadcast)
{
    const CSelfHold hold(this);
    if (CWidget::OnMouseWheel(pos, steps, modifiers, broadcast)) return true;
    if (!m_Scroll) return false;
    // The local copy keeps the bar alive through its handler, even if the list's pointer to it is
    // replaced.
    const CScrollWidgetPtr scroll = m_Scroll;
    // The wheel goes to the bar wherever the pointer is over the list, and is taken even when the
    // bar does nothing with it.
    scroll->OnMouseWheel(scroll->AdaptPos(pos), steps, modifiers, broadcast);
    return true;
}

// ---- drawing ---------------------------------------------------------------------------------------

void CListWidget::DoDraw(graphics::CRenderer* renderer)
{
    CWidget::DoDraw(renderer);
    const FloatInsets& in = GetInsets();
    // The clip leaves out the insets and, while the bar is shown, the bar's preferred width, so
    // lines scrolled out of view are cut at the inner edge.
    float right = m_Size.x - in.right;
    if (HasVisibleScroll()) right -= m_Scroll->GetPreferredSize().x;
    const float bottom = m_Size.y - in.bottom;
    misc::Poly4 clip;
    clip.points[0] = FloatVector(in.left, in.top);
    clip.points[1] = FloatVector(right, in.top);
    clip.points[2] = FloatVector(right, bottom);
    clip.points[3] = FloatVector(in.left, bottom);
    renderer->SetClipPoly(clip);
    // A selection kept through ClearLines may name no line any more.
    if (InLines(m_SelectedLine))
        renderer->RenderFilledPoly4(m_Lines[size_t(m_SelectedLine)]->GetPoly() + FloatVector(in.left, 0),
                                    GetListColor(ListColorSelection));
    // Lines are drawn after the selection bar so the text sits on top; the snapshot lets drawing
    // change the line list.
    for (const CLabelWidgetPtr& line : misc::SnapshotOf(m_Lines)) line->Draw(renderer);
}

// ---- loading ---------------------------------------------------------------------------------------

void CListWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    const std::string id = LoadingId(*this, element);

    // Of the keys read here, the template supplies all appearance; the element supplies only
    // list_height, strings and the selected line.
    const core::HeldGroupPtrT held = FindTemplate(element, templates, "list_template");
    const core::CSettingsGroup& t = *held;
    m_SoundOnSelect = StringA88(t.GetValue(StringA88("sound_on_select")).c_str());
    FloatInsets insets;
    ReadNamedInsets(t, "insets", insets);
    SetInsets(insets);
    // Reset before reading so a reload without label_insets does not keep the old ones.
    m_LabelInsets = FloatInsets();
    ReadNamedInsets(t, "label_insets", m_LabelInsets);
    static const char* const colorKeys[4] = {"color_text_normal", "color_text_selected", "color_text_over",
                                             "color_selection"};
    // The key order matches the ListColors values 0 to 3.
    for (int slot = ListColorTextNormal; slot <= ListColorSelection; ++slot)
        SetListColors(slot, t.GetColor(StringA88(colorKeys[slot])));
    const std::string& fontName = t.GetValue(StringA88("font"));
    // Without a font name the list has no font, so the strings below add no lines.
    m_Font = fontName.empty() ? nullptr : core::CFontManager::Instance().GetItem(fontName.c_str());
    if (!fontName.empty() && !m_Font) WarnOnce(t, "font", fontName, "names no font");
    SetListHeight(ReadIntClamped(element, "list_height", 0, kKind, id));

    // The bar is rebuilt before the strings are added, so AddLine's UpdateScroll works against the
    // new bar.
    if (!t.GetValue(StringA88("scroll_template")).empty())
    {
        // A list loaded again keeps one bar.
        if (m_Scroll) RemoveWidget(m_Scroll.get());
        PurgeDeadWidgets();
        m_Scroll = new CScrollWidget(graphics::CImage(), graphics::CImage(), graphics::CImage(),
                                     graphics::CImage(), true, StringA88(), LayerTop, 0);
        m_Scroll->Load(t, templates);
        m_Scroll->AddFlags(kClosed);
        // The wheel and the buttons move by one, matching the whole-line values OnChildAction
        // turns into pixels.
        m_Scroll->SetWheelStep(1);
        if (m_Font) m_Scroll->SetButtonValue(1);
    }

    // Only children with the id string are read, each giving one line from its text key.
    if (const core::CSettingsGroup* strings = element.GetNamedChildRef(StringA88("strings")))
        for (const core::SettingsGroupPtrT& child : strings->GetChildren())
            if (child->GetId() == StringA88("string"))
                AddLine(AnsiToWide(child->GetValue(StringA88("text"))));

    StringA88 backgroundName;
    t.ReadFixedString(StringA88("background"), backgroundName);
    const graphics::CImage picture(backgroundName);
    if (!backgroundName.empty() && !picture.GetTexture())
        WarnOnce(t, "image", backgroundName.c_str(), "names no texture");
    // The background is replaced on every load; the old one is removed from the children first so
    // only one picture remains.
    RemoveWidget(m_Background.get());
    PurgeDeadWidgets();
    MakeBackground(picture);

    const FloatVector preferred = GetPreferredSize();
    // The size is fixed from the new picture, lines, bar and list height before the background is
    // attached with the bar's width taken off.
    SetSize(preferred.x, preferred.y);
    AttachBackground(m_Size.x - GetScrollWidth());
    if (m_Scroll)
    {
        m_Scroll->SetValue(0);
        m_Scroll->SetAnchors(AnchorRight | AnchorTop | AnchorBottom);
        // The bar sits just right of the background, at x 200 in a 216-wide list with a 16-wide
        // bar.
        m_Scroll->SetOffset(m_Background->GetSize().x, 0);
        m_Scroll->SetSize(0, m_Size.y);
        AddWidget(m_Scroll);
    }

    const std::string& justification = t.GetValue(StringA88("justification"));
    // Words are found as substrings, and center sets an axis only when that axis has no other
    // word: "top center" gives centred horizontally and top vertically. An axis with no matching
    // word keeps its value.
    auto has = [&justification](const char* word) { return justification.find(word) != std::string::npos; };
    if (has("left"))
        m_JustificationH = JustifyLeft;
    else if (has("right"))
        m_JustificationH = JustifyRight;
    else if (has("center"))
        m_JustificationH = JustifyCenterH;
    if (has("top"))
        m_JustificationV = JustifyTop;
    else if (has("bottom"))
        m_JustificationV = JustifyBottom;
    else if (has("center"))
        m_JustificationV = JustifyCenterV;

    int selected = 0;
    // Made after the lines exist, since SelectLine drops an index past the last line.
    if (ReadSelectedLine(element, kKind, id, selected)) SelectLine(selected, true);

    // Base loading runs last, after the size and children are set.
    CWidget::Load(element, templates);
}

} // namespace ko::gui
