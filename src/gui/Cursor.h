// The cursor manager: widgets choose a cursor kind while the mouse moves over them, and the manager
// shows it as the system cursor, or, with custom cursors on, as an image drawn on top of the frame at
// the mouse position (or as the graphics device's own cursor).
#pragma once

#include "core/app/AppServices.h"
#include "core/math/Vector.h"
#include "graphics/images/Image.h"

#include <map>

namespace ko::graphics
{
class CRenderer;
class CTexture;
} // namespace ko::graphics

namespace ko::gui
{

class CCursor : public core::ICursorManager
{
public:
    enum Kind
    {
        CursorPointer = 0,
        CursorHand = 1,
        CursorText = 2,
        CursorHourglass = 3,
        CursorCustom = 4,
        CursorNone = 5,
    };

    static CCursor& Instance();
    // Tests only: the next Instance starts afresh.
    static void ResetForTests();

    void SetCursor(int kind) { m_Kind = kind; }
    int GetCursor() const { return m_Kind; }
    // Kind CursorCustom with that texture.
    void SetCustomCursor(const graphics::CTexture* texture);
    // A hidden cursor is not drawn and mouse moves do not reset its kind.
    void HideCursor(bool hide) { m_Hidden = hide; }
    bool IsHidden() const { return m_Hidden; }
    void EnableCustomCursors(bool enable);
    bool IsCustomCursorsEnabled() const { return m_CustomCursors; }
    void SetHardwareCursor(bool device) { m_DeviceCursor = device; }

    // Called for every mouse move before the widgets see it: the kind goes back to the pointer, so the
    // widgets under the mouse choose again.
    void SetPosition(const misc::IntVector& position);
    const misc::IntVector& GetPosition() const { return m_Position; }
    // Where the widget manager puts the position when the pointer leaves the window: off the screen, so
    // no widget is under it. Nothing is drawn there; the system shows its own pointer outside.
    static misc::IntVector AwayPosition() { return misc::IntVector(-1, -1); }
    bool IsAway() const { return m_Position.x < 0 || m_Position.y < 0; }

    // Fills the images not loaded yet; those present stay.
    void LoadCursorImages();
    void Update() override;
    void OnSetCursor() override { Update(); }
    void Draw(core::IRenderer& renderer) override;

    // The image drawn now, null when none.
    const graphics::CImage* GetCurrentImage() const { return m_Current; }

private:
    CCursor() = default;
    void UpdateDeviceCursor();

    int m_Kind = CursorNone;
    const graphics::CImage* m_Current = nullptr;
    bool m_Hidden = false;
    bool m_CustomCursors = false;
    bool m_DeviceCursor = false;
    bool m_LastFullscreen = false;
    int m_AppliedKind = 6;
    std::map<int, graphics::CImage> m_Images;
    std::map<int, const graphics::CTexture*> m_DeviceImages;
    graphics::CTextureRef m_CustomTexture; // holds a texture a script made
    misc::IntVector m_Position;
};

} // namespace ko::gui
