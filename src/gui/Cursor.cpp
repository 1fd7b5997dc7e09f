/*
 * Keeps one lazily created cursor manager and decides how the current kind is shown. SetPosition
 * puts the kind back to the pointer on every mouse move, and the widgets under the mouse then pick
 * a kind. Update applies that kind to the system cursor, to the device cursor, or by choosing an
 * image for Draw to paint. Draw paints that image at the system cursor position, mapped into the
 * widget manager's active rectangle. m_Kind and m_Current are the state these calls share.
 */
#include "gui/Cursor.h"

#include "core/app/Application.h"
#include "core/app/SystemIntegration.h"
#include "graphics/device/D3DDevice.h"
#include "graphics/images/Surface.h"
#include "graphics/images/SurfaceOwner.h"
#include "graphics/images/Texture.h"
#include "graphics/render/Renderer.h"

#include <algorithm>
#include <memory>

namespace ko::gui
{

using misc::IntVector;
using misc::detail::TruncToInt;

namespace
{
// A function-local holder lets ResetForTests destroy the instance, and the next Instance then
// builds a new one.
std::unique_ptr<CCursor>& Holder()
{
    static std::unique_ptr<CCursor> cursor;
    return cursor;
}

// Both tables are indexed by kind, from pointer to hourglass, and have no entry for CursorCustom.
const char* const kDrawnNames[4] = {"gui_cursors_pointer", "gui_cursors_hand", "gui_cursors_text",
                                    "gui_cursors_hourglass"};
const char* const kDeviceNames[4] = {"gui_cursors_acc_pointer_acc", "gui_cursors_acc_hand_acc",
                                     "gui_cursors_acc_text_acc", "gui_cursors_acc_hourglass_acc"};

// The hot spot of a drawn cursor is the middle of its image.
void CentreHotSpot(graphics::CImage& image)
{
    const IntVector size = image.GetTextureSize();
    image.SetTransformationMatrix(misc::MatrixTranslation(-float(size.x) / 2.0f, -float(size.y) / 2.0f));
}

core::CSystemIntegration* Shell()
{
    core::CApplication* app = core::CApplication::Instance();
    return app ? app->GetSystemIntegration() : nullptr;
}
} // namespace

CCursor& CCursor::Instance()
{
    std::unique_ptr<CCursor>& cursor = Holder();
    if (!cursor) cursor.reset(new CCursor());
    return *cursor;
}

void CCursor::ResetForTests()
{
    Holder().reset();
}

void CCursor::SetCustomCursor(const graphics::CTexture* texture)
{
    m_Kind = CursorCustom;
    m_CustomTexture = texture;
}

void CCursor::EnableCustomCursors(bool enable)
{
    // 6 is none of the Kind values, so UpdateDeviceCursor's applied-kind check can no longer match
    // and the device image is set again.
    if (enable != m_CustomCursors) m_AppliedKind = 6;
    m_CustomCursors = enable;
    // Disabling keeps the loaded images, so enabling again only fills gaps.
    if (enable) LoadCursorImages();
}

void CCursor::LoadCursorImages()
{
    for (int kind = CursorPointer; kind <= CursorCustom; ++kind)
    {
        if (m_Images.count(kind)) continue;
        if (kind == CursorCustom)
        {
            // The custom slot starts as an empty image; Update gives it the script's texture when
            // the custom kind is shown.
            m_Images.emplace(kind, graphics::CImage());
            continue;
        }
        graphics::CImage image((StringA88(kDrawnNames[kind])));
        // An image whose texture did not load is left out. Update then finds no entry for that
        // kind, m_Current becomes null, and Draw paints nothing.
        if (!image.GetTexture()) continue;
        CentreHotSpot(image);
        m_Images.emplace(kind, image);
    }
    for (int kind = CursorPointer; kind < CursorCustom; ++kind)
    {
        if (m_DeviceImages.count(kind)) continue;
        if (const graphics::CTexture* texture = graphics::GetSurfaceOwner().GetItem(kDeviceNames[kind]))
            m_DeviceImages.emplace(kind, texture);
    }
}

void CCursor::SetPosition(const IntVector& position)
{
    // A hidden cursor keeps its kind across moves, so a kind chosen while hidden survives.
    if (!m_Hidden) m_Kind = CursorPointer;
    m_Position = position;
    if (!m_CustomCursors || !m_DeviceCursor) return;
    platform::CDirect3DDevice9* device = graphics::CD3DDevice::Instance().GetDevice();
    core::CSystemIntegration* shell = Shell();
    if (!device || !shell) return;
    IntVector p;
    // The device cursor follows the system cursor position converted to client coordinates, not
    // the position argument.
    shell->GetCursorPos(p);
    shell->ScreenToClient(p);
    device->SetCursorPosition(p.x, p.y, 1);
}

void CCursor::Update()
{
    core::CApplication* app = core::CApplication::Instance();
    core::CSystemIntegration* shell = Shell();
    if (!m_CustomCursors)
    {
        if (shell)
            shell->SetCursorType(m_Kind >= CursorPointer && m_Kind <= CursorHourglass ? m_Kind : 0, true);
        return;
    }
    if (m_DeviceCursor)
    {
        UpdateDeviceCursor();
        return;
    }
    // While the application is inactive, neither the system cursor nor m_Current changes.
    if (!app || !app->IsActive()) return;
    if (shell) shell->ShowSystemCursor(false);
    auto it = m_Images.find(m_Kind);
    // This pointer into the map stays valid when LoadCursorImages later inserts other kinds,
    // because std::map insertions do not move existing elements.
    m_Current = it == m_Images.end() ? nullptr : &it->second;
    // The texture is swapped only when it changed, and the hot spot is re-centred for the new
    // image size.
    if (m_Kind == CursorCustom && it != m_Images.end() && it->second.GetTexture() != m_CustomTexture)
    {
        it->second.SetTexture(m_CustomTexture, true);
        CentreHotSpot(it->second);
    }
}

void CCursor::UpdateDeviceCursor()
{
    platform::CDirect3DDevice9* device = graphics::CD3DDevice::Instance().GetDevice();
    if (!device) return;
    device->ShowCursor(1);
    core::CApplication* app = core::CApplication::Instance();
    const bool fullscreen = app && app->GetRenderer().IsFullscreen();
    // A switch between fullscreen and windowed forgets the applied image. CursorNone has no device
    // image, so any visible kind is set again.
    if (fullscreen != m_LastFullscreen)
    {
        m_LastFullscreen = fullscreen;
        m_AppliedKind = CursorNone;
    }
    if (m_AppliedKind == m_Kind) return;
    auto it = m_DeviceImages.find(m_Kind);
    if (it == m_DeviceImages.end()) return;
    const graphics::CSurface* surface = it->second->GetSurface();
    platform::CDirect3DTexture9* texture =
        surface ? const_cast<graphics::CSurface*>(surface)->GetD3DTexture() : nullptr;
    platform::CDirect3DSurface9* top = nullptr;
    // The level-0 surface reference taken from GetSurfaceLevel is given back once the device has
    // been handed it.
    if (!texture || texture->GetSurfaceLevel(0, &top) != platform::D3D_OK || !top) return;
    device->SetCursorProperties(0, 0, top);
    top->Release();
    // The kind is recorded as applied only after success, so a missing texture is tried again on
    // the next update.
    m_AppliedKind = m_Kind;
}

void CCursor::Draw(core::IRenderer& renderer)
{
    if (!m_CustomCursors || !m_Current || m_Hidden || IsAway()) return;
    auto* graphics = dynamic_cast<graphics::CRenderer*>(&renderer);
    core::CApplication* app = core::CApplication::Instance();
    core::CSystemIntegration* shell = Shell();
    if (!graphics || !app || !shell) return;
    // The renderer's active rectangle and scale as the widget manager keeps them: the last mapping
    // that had an area, so a minimised window is never divided by.
    const misc::FloatRect& active = app->GetWidgetManager().GetViewport();
    const misc::FloatVector& scale = app->GetWidgetManager().GetScale();
    // This guard keeps a zero or negative scale from being divided by.
    if (!(scale.x > 0) || !(scale.y > 0)) return;
    IntVector p;
    shell->GetCursorPos(p);
    shell->ScreenToClient(p);
    // For example, with an active rectangle at x 100 and width 800 and a scale of 2, a cursor at x
    // 50 clamps to 100 and gives vx 0, while x 500 gives (500 − 100) / 2 = 200.
    const float x = std::clamp(float(p.x), active.x, active.x + active.width);
    const float y = std::clamp(float(p.y), active.y, active.y + active.height);
    const float vx = float(TruncToInt((x - active.x) / scale.x));
    const float vy = float(TruncToInt((y - active.y) / scale.y));
    m_Current->Draw(*graphics, vx, vy);
}

} // namespace ko::gui
