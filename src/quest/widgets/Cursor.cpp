/*
 * Keeps the carried object and the hint state, and draws them at the framework cursor's position:
 * first the pre-object image, then the drawn object scaled so its longer side fits the object
 * width, then the hint text. Instance creates one cursor on demand and holds it by a counted
 * pointer. SetCursorObject stores both the carried object and the child that stands for it, and
 * ClearCursor drops both.
 */
#include "quest/widgets/Cursor.h"

#include "quest/widgets/InventoryState.h"

#include "core/math/FloatMatrix.h"
#include "core/text/StringTable.h"
#include "graphics/render/Renderer.h"
#include "graphics/text/Font.h"
#include "graphics/text/FontManager.h"
#include "gui/Cursor.h"

#include <algorithm>
#include <cmath>

namespace qe
{

using ko::misc::FloatMatrix;

namespace
{
CCursorPtrT& Holder()
{
    static CCursorPtrT instance;
    return instance;
}
} // namespace

CCursor& CCursor::Instance()
{
    CCursorPtrT& instance = Holder();
    // Created on the first call and again after ResetForTests; the holder keeps one reference.
    if (!instance) instance = new CCursor();
    return *instance;
}

void CCursor::ResetForTests()
{
    Holder().reset();
}

CCursor::CCursor() = default;

CCursor::~CCursor() = default;

void CCursor::SetCursorObject(CBaseSceneObject* object)
{
    m_CursorObject = object;
    // GetCursorState picks a group's "__cur" child before its "__inv" child; it gives null for a
    // group without a usable child, and then nothing is drawn for the object.
    m_DrawnObject = GetCursorState(object);
}

void CCursor::ClearCursor(bool resetHints)
{
    m_CursorObject.reset();
    m_DrawnObject.reset();
    // With resetHints false only the objects are dropped, and the hint settings stay.
    if (!resetHints) return;
    m_DisableHints = false;
    m_ShowHints = true;
    m_HintText.clear();
}

void CCursor::SetHintText(const std::u16string& text, bool)
{
    m_HintText = ko::misc::CStringTable::Instance().FormatByStringsID(text);
}

void CCursor::Draw(ko::graphics::CRenderer* renderer) const
{
    if (!renderer) return;
    const ko::misc::IntVector pos = ko::gui::CCursor::Instance().GetPosition();
    // The local copy keeps the drawn object alive through its own Draw.
    if (const CBaseSceneObjectPtrT drawn = m_DrawnObject)
    {
        {
            ko::graphics::CRenderStateGuard guard(*renderer);
            renderer->ApplyMatrix(ko::misc::MatrixTranslation(float(pos.x) + m_PreObjectOffset.x,
                                                              float(pos.y) + m_PreObjectOffset.y));
            m_PreObject.Draw(*renderer);
        }
        const FloatVector size = drawn->GetSize();
        // Example: width 100 and a size of 200 by 50 give min(0.5, 2) = 0.5, so the longer side is
        // drawn 100 wide.
        const float scale = std::min(m_ObjectWidth / size.x, m_ObjectWidth / size.y);
        // A drawn size of 0 or one that is no number has no scale.
        if (std::isfinite(scale) && scale > 0)
        {
            ko::graphics::CRenderStateGuard guard(*renderer);
            const FloatVector e(float(ko::misc::detail::TruncToInt(float(pos.x) + m_ObjectOffset.x)),
                                float(ko::misc::detail::TruncToInt(float(pos.y) + m_ObjectOffset.y)));
            renderer->ApplyMatrix(ko::misc::MatrixRotation(drawn->GetAngle(), e.x, e.y));
            renderer->ApplyMatrix(ko::misc::MatrixTranslation(e.x, e.y));
            renderer->ApplyMatrix(ko::misc::MatrixScale(scale, scale));
            drawn->Draw(renderer);
        }
    }
    if (!m_ShowHints || m_DisableHints) return;
    const ko::graphics::CFont* font = ko::core::CFontManager::Instance().GetItem(m_HintFont.c_str());
    if (!font) return;
    const float width = float(font->GetStringWidth(m_HintText));
    float x = float(pos.x) + m_HintOffset.x;
    // Pushed left to stay inside the work area; the other edges are left alone.
    const float right = m_WorkAreaOffset.x + m_WorkAreaSize.x;
    // Example: a right edge of 1024, a text width of 120 and x 950 give x 904.
    if (x + width > right) x = right - width;
    const float y = float(pos.y) + m_HintOffset.y;
    renderer->RenderString(font, m_HintText, x, y, -1, -1, 1.0f, ko::graphics::Color(),
                           ko::graphics::Color(0, 0, 0, 0));
}

} // namespace qe
