// The clip-object kind "text": localized text laid out in a box of text space mapped onto the object's
// contour, with an optional background image drawn around it.
#pragma once

#include "anim/ClipObject.h"

#include <string>

namespace ko::graphics
{
class CFont;
class CTexture;
} // namespace ko::graphics

namespace ko::misc::anim
{

class CTextObject : public CClipObject
{
public:
    // Text flags: alignment in the bounds, the edges kept when the box is rescaled, measuring as lines.
    enum TextFlags
    {
        AlignLeft = 0x1,
        AlignCenter = 0x2,
        AlignRight = 0x4,
        AlignTop = 0x8,
        AlignVCenter = 0x10,
        AlignBottom = 0x20,
        KeepLeft = 0x40,
        KeepHCenter = 0x80,
        KeepRight = 0x100,
        KeepTop = 0x200,
        KeepVCenter = 0x400,
        KeepBottom = 0x800,
        MeasureLines = 0x1000
    };
    static constexpr int kDefaultTextFlags = 5266;

    CTextObject();
    CTextObject(const CTextObject& other) = default;

    static const char* GetClassType() { return "text"; }
    // The text render's layout flags for a set of text flags.
    static uint32_t LayoutFlags(int textFlags);

    // The key is kept as given; the text shown has its string references resolved. The box then grows
    // to fit the text.
    void SetText(const std::string& key);
    void SetText(const std::u16string& text);
    const std::string& GetTextKey() const { return m_TextKey; }
    const std::u16string& GetText() const { return m_Text; }

    // An unknown id keeps the font there is.
    void SetFontById(const char* id);
    void SetFont(const graphics::CFont* font) { m_Font = font; }
    const graphics::CFont* GetFont() const { return m_Font; }
    StringA88 GetFontId() const;
    void SetBackgroundById(const char* id);
    void SetBackground(const graphics::CTexture* background) { m_Background = background; }
    const graphics::CTexture* GetBackground() const { return m_Background; }
    StringA88 GetBackgroundId() const;
    void SetBackgroundColor(const graphics::Color& color) { m_BackgroundColor = color; }
    const graphics::Color& GetBackgroundColor() const { return m_BackgroundColor; }
    void SetInsets(float left, float top, float right, float bottom);
    const float* GetInsets() const { return m_Insets; }
    void SetTextFlags(int flags) { m_TextFlags = flags; }
    int GetTextFlags() const { return m_TextFlags; }
    void AddTextFlags(int flags) { m_TextFlags |= flags; }
    void RemTextFlags(int flags) { m_TextFlags &= ~flags; }
    // With rescale, the box (and every key point's box) follows the change of the bounds' size.
    void SetBounds(const FloatRect& bounds, bool rescale);
    const FloatRect& GetBounds() const { return m_Bounds; }
    // Measures the text and widens the bounds to fit it.
    void UpdateSize();

    void Draw(graphics::CRenderer& renderer) override;
    FloatVector GetPos() const override { return m_Location.pos; }
    void SetPoly(const Poly4& poly) override { m_Location.contour = poly; }
    Poly4 GetPoly() const override { return m_Location.contour; }
    // Back to the size of the bounds.
    void ResetPoly() override;
    void SetAngle(float angle) override { m_Location.angle = angle; }
    float GetAngle() const override { return m_Location.angle; }
    void SetColor(const graphics::Color& color) override { m_Color = color; }
    graphics::Color GetColor() const override { return m_Color; }
    void SetAdditiveBlend(bool additive) override { m_Additive = additive; }
    bool IsAdditiveBlend() const override { return m_Additive; }
    int GetFlipFlags() const override { return m_FlipFlags; }
    void SetFlipFlags(int flags) override { m_FlipFlags = flags; }
    int GetCustomFlags() const override { return 0; }
    void SetCustomFlags(int) override {}
    Location GetLocation() const override { return m_Location; }
    void Load(const ClipObjectBase* record, const LoadPathHelper& paths) override;
    const char* GetType() const override { return GetClassType(); }
    CClipObject* Clone() const override { return new CTextObject(*this); }
    void SetPosDirect(const FloatVector& pos) override { m_Location.pos = pos; }

private:
    // Resizes a box by (sx, sy), keeping the edges the text flags name; the pivot keeps its place in it.
    void RescaleLocation(Location& location, float sx, float sy) const;

    Location m_Location;
    graphics::Color m_Color;
    bool m_Additive = false;
    int m_FlipFlags = 0;
    const graphics::CFont* m_Font = nullptr;
    std::string m_TextKey;
    std::u16string m_Text;
    int m_TextFlags = kDefaultTextFlags;
    FloatRect m_Bounds;
    float m_Insets[4] = {5, 5, 5, 5};
    const graphics::CTexture* m_Background = nullptr;
    graphics::Color m_BackgroundColor;
};

} // namespace ko::misc::anim
