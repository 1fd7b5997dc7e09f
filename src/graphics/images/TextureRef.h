// A texture pointer that holds its texture while the texture is counted (one a script made), so what
// images and the cursor show outlives the script's state.
#pragma once

namespace ko::graphics
{

class CTexture;

class CTextureRef
{
public:
    CTextureRef(const CTexture* texture = nullptr);
    CTextureRef(const CTextureRef& other);
    CTextureRef& operator=(const CTextureRef& other);
    ~CTextureRef();

    const CTexture* get() const { return m_Texture; }
    operator const CTexture*() const { return m_Texture; }
    const CTexture* operator->() const { return m_Texture; }

private:
    const CTexture* m_Texture;
    // Asked once, while the texture is surely there: a texture that is not counted belongs to someone
    // else, who may free it before this goes, so it is never touched again.
    bool m_Counted;
};

} // namespace ko::graphics
