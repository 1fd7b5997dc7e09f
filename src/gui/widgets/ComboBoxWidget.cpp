/*
 * Builds a drop-down from four child widgets: a background picture and a caption label beside a
 * button, with a list under them that is either shown or closed. The line methods forward to the
 * list, and the caption shows the selected line's text. A press on the label or the button toggles
 * the list, and a press outside all the parts closes it. A line picked in the list closes it and
 * reaches the combo box as line_selected, which relabels the caption and passes line_selected on
 * to the parent. The widget's height follows the list: the button's height when closed, plus the
 * list's height when open.
 */
#include "gui/widgets/ComboBoxWidget.h"

#include "core/settings/SettingsGroup.h"
#include "core/text/String.h"
#include "graphics/images/Image.h"
#include "gui/SelfHold.h"
#include "gui/WidgetLoading.h"
#include "gui/WidgetSound.h"
#include "gui/WidgetWarning.h"
#include "gui/widgets/ButtonWidget.h"
#include "gui/widgets/ImageWidget.h"
#include "gui/widgets/LabelWidget.h"
#include "gui/widgets/ListWidget.h"
#include "gui/widgets/ScrollWidget.h"

#include <strings.h>

#include <algorithm>

namespace ko::gui
{

using misc::FloatVector;
using misc::IntVector;

namespace
{
const char* const kKind = "combobox_widget";
// The list counts as closed only while both flags are set; with just one of them, IsListShown
// still reports it shown.
const int kClosed = CBaseWidget::FlagHidden | CBaseWidget::FlagDisabled;
const int kLeftRightTop = CWidget::AnchorLeft | CWidget::AnchorRight | CWidget::AnchorTop;
} // namespace

CComboBoxWidget::CComboBoxWidget() : CComboBoxWidget(StringA88(), LayerTop, 0) {}

CComboBoxWidget::CComboBoxWidget(const StringA88& id, uint32_t layer, int broadcastMask)
    // Every press, also outside the combo box, reaches it: one outside closes the list.
    : CWidget(id, layer, broadcastMask | BroadcastOnMouseDown), m_Label(new CLabelWidget()),
      m_Button(new CButtonWidget()), m_Background(new CImageWidget()), m_List(new CListWidget())
{
}

// Releases the four parts in this order before the base destructor runs.
CComboBoxWidget::~CComboBoxWidget()
{
    m_Label.reset();
    m_Button.reset();
    m_Background.reset();
    m_List.reset();
}

// ---- lines -----------------------------------------------------------------------------------------

unsigned CComboBoxWidget::EnumLines() const
{
    return m_List->EnumLines();
}

void CComboBoxWidget::AddLine(const std::u16string& text)
{
    m_List->AddLine(text);
}

std::u16string CComboBoxWidget::GetLine(unsigned index) const
{
    return m_List->GetLine(index);
}

unsigned CComboBoxWidget::FindLine(const std::u16string& text) const
{
    return m_List->FindLine(text);
}

void CComboBoxWidget::SetLine(unsigned index, const std::u16string& text)
{
    m_List->SetLine(index, text);
}

void CComboBoxWidget::RemoveLine(unsigned index)
{
    const CSelfHold hold(this);
    // The local reference keeps the list alive through the call even if m_List is replaced
    // meanwhile, as Load does.
    const boost::intrusive_ptr<CListWidget> list = m_List;
    list->RemoveLine(index);
}

int CComboBoxWidget::GetSelectedLine() const
{
    return m_List->GetSelectedLine();
}

std::u16string CComboBoxWidget::SelectedText() const
{
    // -1 (and a selection kept through ClearLines) names no line: the empty text.
    return m_List->GetLine(unsigned(m_List->GetSelectedLine()));
}

void CComboBoxWidget::ClearLines()
{
    const CSelfHold hold(this);
    m_List->ClearLines();
    // Empties the caption through SetText, so the parent still hears line_selected.
    SetText(std::u16string());
}

void CComboBoxWidget::SelectLine(int index, bool notify)
{
    const CSelfHold hold(this);
    // Refused here rather than by the list, so the warning names the combo box.
    if (index < -1)
        WarnWidget(kKind, GetId().c_str(), "SelectLine", "index %d is below -1; ignored", index);
    else
    {
        const boost::intrusive_ptr<CListWidget> list = m_List;
        list->SelectLine(index, notify);
    }
    // With notify, closing and relabelling are left to the list's line_selected action in
    // OnChildAction. Without it they are done here, using m_Label->SetText so no line_selected is
    // sent. A refused index still closes the list and shows the current selection.
    if (notify) return;
    ShowList(false);
    m_Label->SetText(SelectedText());
}

void CComboBoxWidget::SetText(const std::u16string& text)
{
    const CSelfHold hold(this);
    m_Label->SetText(text);
    // Shows any text, even one no line holds, and tells the parent line_selected on every call.
    OnLineSelected();
}

void CComboBoxWidget::OnLineSelected()
{
    // The action reaches scripts, which may drop the combo box from its parent.
    const CSelfHold hold(this);
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("line_selected", this);
}

// ---- the list --------------------------------------------------------------------------------------

bool CComboBoxWidget::IsListShown() const
{
    return (m_List->GetFlags() & kClosed) != kClosed;
}

void CComboBoxWidget::ShowList(bool show)
{
    const CSelfHold hold(this);
    if (!show)
    {
        m_List->AddFlags(kClosed);
        // SetSize ignores the height passed and recomputes it from the list's flags, so the flags
        // must change before the call.
        SetSize(m_Size.x, m_Button->GetSize().y);
        return;
    }
    m_List->RemFlags(kClosed);
    // Example: a button 24 high and a list 120 high make the combo box 144 high, with the list
    // placed at y 24.
    SetSize(m_Size.x, m_Button->GetSize().y + m_List->GetSize().y);
    m_List->SetOffset(0, m_Button->GetSize().y);
    // list_showed is sent on every call with true, even when the list was already open.
    if (CBaseWidget* parent = GetParentWidget()) parent->OnChildAction("list_showed", this);
}

void CComboBoxWidget::SetSize(float width, float)
{
    // Only the width is taken; the height always follows the button and the list's state.
    float height = m_Button->GetSize().y;
    if (IsListShown()) height += m_List->GetSize().y;
    CBaseWidget::SetSize(width, height);
}

FloatVector CComboBoxWidget::GetPreferredSize() const
{
    // Example: a list preferring 150 with a 16 wide scroll bar gives 134. With a picture 100 wide,
    // a label 120 wide and a button 24 wide, the width is 134 + 24 = 158, and the height is the
    // button's.
    const float list = m_List->GetPreferredSize().x - m_List->GetScrollWidth();
    const float picture = float(m_Background->GetImage().GetTextureSize().x);
    const float label = m_Label->GetPreferredSize().x;
    const FloatVector button = m_Button->GetPreferredSize();
    return FloatVector(std::max(list, std::max(picture, label)) + button.x, button.y);
}

// ---- input -----------------------------------------------------------------------------------------

void CComboBoxWidget::OnChildAction(const char* action, CWidget* sender)
{
    const CSelfHold hold(this);
    // Base handling comes first; a null action or sender stops here.
    CWidget::OnChildAction(action, sender);
    if (!action || !sender) return;
    // Actions are matched without regard to case and only from the combo box's own list and
    // button.
    if (sender == m_List.get() && strcasecmp(action, "line_selected") == 0)
    {
        ShowList(false);
        // SetText also passes line_selected on to the parent.
        SetText(SelectedText());
    }
    else if (sender == m_Button.get() && strcasecmp(action, "pressed") == 0)
        ShowList(!IsListShown());
}

bool CComboBoxWidget::Holds(const CWidget& part, const IntVector& pos) const
{
    return IsInsideQuad(part.GetPoly(), pos);
}

bool CComboBoxWidget::OnMouseDown(const IntVector& pos, MouseButtons button, int modifiers, bool broadcast)
{
    const CSelfHold hold(this);
    bool answer = false;
    // The broadcast pass only closes the list: routing it to the parts again would give them every
    // press twice (a press on the list's scroll track would page twice).
    if (!broadcast)
    {
        const int listFlags = m_List->GetFlags();
        // Routes the press to the parts first. The list's flags from before the press show whether
        // this press changed them.
        answer = CWidget::OnMouseDown(pos, button, modifiers, false);
        // A press on the label toggles the list, playing the open sound only when it opens.
        if (Holds(*m_Label, pos))
        {
            if (!IsListShown())
            {
                PlayWidgetSound(m_SoundOnOpen);
                ShowList(true);
            }
            else
                ShowList(false);
            answer = true;
        }
        // The select sound plays when the routed press changed the list's flags, as a pick that
        // closes it does, and fell on the list alone.
        if (m_List->GetFlags() != listFlags && Holds(*m_List, pos) && !Holds(*m_Button, pos) &&
            !Holds(*m_Label, pos))
            PlayWidgetSound(m_SoundOnSelect);
    }
    // Runs in both passes: a press on none of the three parts closes the list, which is how a
    // broadcast press elsewhere dismisses it.
    if (!Holds(*m_Label, pos) && !Holds(*m_List, pos) && !Holds(*m_Button, pos)) ShowList(false);
    return answer;
}

// ---- loading ---------------------------------------------------------------------------------------

void CComboBoxWidget::Load(const core::CSettingsGroup& element, const core::CSettingsGroup& templates)
{
    const CLoadHold hold(this, element, templates);
    // The id names the combo box in warnings during loading.
    const std::string id = LoadingId(*this, element);

    const core::HeldGroupPtrT held = FindTemplate(element, templates, "combobox_template");

    const core::CSettingsGroup& t = *held;
    m_SoundOnOpen = StringA88(t.GetValue(StringA88("sound_on_open")).c_str());
    m_SoundOnSelect = StringA88(t.GetValue(StringA88("sound_on_select")).c_str());

    // Parts of an earlier load give way to the new ones.
    for (CWidget* part : {static_cast<CWidget*>(m_Background.get()), static_cast<CWidget*>(m_Label.get()),
                          static_cast<CWidget*>(m_Button.get()), static_cast<CWidget*>(m_List.get())})
        RemoveWidget(part);
    PurgeDeadWidgets();

    // The template is also the element the button, the label and the list load from.
    m_Button = new CButtonWidget();
    m_Button->Load(t, templates);

    m_Label = new CLabelWidget();
    m_Label->Load(t, templates);
    FloatInsets labelInsets;
    ReadNamedInsets(t, "label_insets", labelInsets);
    m_Label->SetInsets(labelInsets);

    StringA88 backName;
    t.ReadFixedString(StringA88("back_image"), backName);
    const graphics::CImage picture(backName);
    if (!backName.empty() && !picture.GetTexture()) WarnOnce("image", backName.c_str(), "names no texture");
    m_Background = new CImageWidget(picture, StringA88(), LayerTop, 0);
    graphics::CImage& image = m_Background->GetImage();
    image.SetFlags(image.GetFlags() | graphics::CImage::FlagBoxImage | graphics::CImage::FlagIntDest);

    m_List = new CListWidget(graphics::CImage(), CScrollWidgetPtr(), nullptr, StringA88(), LayerTop,
                             BroadcastOnMouseWheel);
    m_List->Load(t, templates);
    // list_height is read from the element, not from the template.
    m_List->SetListHeight(ReadIntClamped(element, "list_height", 0, kKind, id));
    // The list starts closed, so the size set below is the button's height.
    m_List->AddFlags(kClosed);

    // The caption uses the list's normal text colour.
    m_Label->SetColor(m_List->GetListColor(CListWidget::ListColorTextNormal));

    // Only children named string under strings add lines, each from its text value, in file order.
    if (const core::CSettingsGroup* strings = element.GetNamedChildRef(StringA88("strings")))
        for (const core::SettingsGroupPtrT& child : strings->GetChildren())
            if (child->GetId() == StringA88("string"))
                m_List->AddLine(AnsiToWide(child->GetValue(StringA88("text"))));

    const FloatVector preferred = GetPreferredSize();
    SetSize(preferred.x, preferred.y);
    const float w = preferred.x, h = preferred.y;
    const float buttonWidth = m_Button->GetSize().x;
    // Example: a preferred width of 158 with a button 24 wide makes the label and the background
    // 134 wide, with the button at x 134. The list gets 134 + 16 = 150, so its lines, without the
    // scroll bar, line up with the label.
    m_Label->SetSize(w - buttonWidth, h);
    m_Label->SetAnchors(kLeftRightTop);
    m_Background->SetSize(m_Label->GetSize().x, h);
    m_Background->SetAnchors(kLeftRightTop);
    m_Button->SetAnchors(AnchorRight | AnchorTop);
    m_Button->SetOffset(m_Label->GetSize().x, 0);
    m_List->SetSize(w - buttonWidth + m_List->GetScrollWidth(), m_List->GetPreferredSize().y);
    m_List->SetAnchors(kLeftRightTop);

    AddWidget(m_Background);
    AddWidget(m_Label);
    AddWidget(m_Button);
    AddWidget(m_List);

    int selected = 0;
    // A selected line from the element is selected with notify, so closing and relabelling follow
    // the list's own action, as in SelectLine.
    if (ReadSelectedLine(element, kKind, id, selected)) SelectLine(selected, true);

    // The base load runs last, after the parts are added.
    CWidget::Load(element, templates);
}

} // namespace ko::gui
