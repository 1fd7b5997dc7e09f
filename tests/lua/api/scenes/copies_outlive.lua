-- What a script took from graphics objects stays whole after the objects are collected: copies,
-- views of an image's rectangle, colour and matrix, source rectangles, a script-made texture.
local g, misc = ko.graphics, ko.misc
local R = misc.FloatRect
local function collect() collectgarbage() collectgarbage() end

-- Values taken from an image that is then collected.
local image = g.CImage('red')
image.SetRect(R(1, 2, 3, 4))
image.SetColor(g.Color(10, 20, 30, 40))
image.SetSourceRect(misc.IntRect(2, 3, 5, 6))
image.SetTransformationMatrix(misc.MatrixTranslation(7, 8))
local rect, color, source = image.GetRect(), image.GetColor(), image.GetSourceRect()
local matrix = image.GetTransformationMatrix()
local colorCopy = g.Color(image.GetColor())
local rectCopy = R(image.GetRect())
image = nil
collect()
-- allocations that would reuse the image's memory
local others = {}
for i = 1, 16 do
    others[i] = g.CImage('red')
    others[i].SetRect(R(100 + i, 100, 1, 1))
    others[i].SetColor(g.Color(255, 255, 255, 255))
    others[i].SetSourceRect(misc.IntRect(0, 0, 1, 1))
end
check_eq(rect.X, 1)
check_eq(rect.Height, 4)
check_eq(color.Red, 10)
check_eq(color.Alpha, 40)
check_eq(colorCopy.Blue, 30)
check_eq(rectCopy.Width, 3)
check_eq(source.Width, 5)
check_eq(source.Y, 3)
check(matrix ~= nil)
check_eq((misc.FloatVector(0, 0) * matrix).X, 7)

-- Source rectangles of two images are two copies, not one buffer.
local a, b = g.CImage('red'), g.CImage('red')
a.SetSourceRect(misc.IntRect(1, 1, 2, 2))
b.SetSourceRect(misc.IntRect(3, 3, 4, 4))
local sa, sb = a.GetSourceRect(), b.GetSourceRect()
check_eq(sa.X, 1)
check_eq(sb.X, 3)
a, b = nil, nil
collect()
check_eq(sa.Width, 2)

-- Colour copies outlive their originals; arithmetic makes new values.
local base = g.Color(100, 100, 100, 100)
local copy = g.Color(base)
local sum = base + g.Color(1, 2, 3, 4)
base = nil
collect()
check_eq(copy.Green, 100)
check_eq(sum.Blue, 103)

-- A texture made by a script stays while an image draws it, after its holder was collected.
local texture = g.CTexture()
local user = g.CImage(texture)
texture = nil
collect()
user.Draw(renderer)
check(user.GetTexture() ~= nil)
user.GetTextureSize()
check_eq(#take_reports(), 0)
