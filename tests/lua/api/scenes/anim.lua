-- ko.misc.anim: clips, their objects and the views scripts keep of them.
local anim = ko.misc.anim
local V = ko.misc.FloatVector
local function collect() collectgarbage() collectgarbage() end

check_eq(anim.CClipObject.AnimationTypePingPong, 2)
check_eq(anim.CClipObject.AnimationStateStopped, 2)
check_eq(anim.CClip.FlipVertical, 2)
check_eq(anim.CImageObject.GetClassType(), 'image')
check_eq(anim.CClipViewObject.GetClassType(), 'clip')
check_eq(anim.CImageObject.AnimationDirectionBackward, 1) -- the base's constants on the class
anim.CClip.ReloadClips()

-- Load(id) resets as Load(id, true) does.
local clip = anim.CClip()
check_eq(select('#', clip.Load('scene')), 0) -- the one-argument form answers nothing
check_eq(clip.GetSize().X, 200)
clip.SetSize(V(10, 10))
check(clip.Load('scene', false))
check_eq(clip.GetSize().X, 10)
clip.Load('scene')
check_eq(clip.GetSize().X, 200)
check(not clip.Load('none', true))
check(clip.Load('scene', true))

-- An object found by a script outlives the reload that dropped it from the clip.
local spot = clip.FindObject('spot')
check_eq(spot.GetType(), 'image')
check_eq(spot.GetId().c_str(), 'spot')
check(clip.Load('scene', true))
check_eq(spot.GetId().c_str(), 'spot')
check_eq(spot.GetPos().X, 50)
check(clip.FindObject('spot') ~= nil)
check(clip.FindObject('missing') == nil)
check(clip.FindObject(nil) == nil)
-- ... and the clip itself stays while a view of its objects does.
local other = anim.CClip()
check(other.Load('scene', true))
local kept = other.FindObject('spot')
other = nil
collect()
check_eq(kept.GetId().c_str(), 'spot')
kept = nil
-- Copies clone the objects.
local copy = anim.CClip(clip)
check(copy.FindObject('spot') ~= nil)
copy.Update()
copy.SetTime(10)
copy.MoveTime(10)
copy.Pause()
copy.Play()
copy.Stop()
copy.DisableSounds(true)

-- An image object drawn through the base class's Draw runs the image's drawing.
local image = anim.CImageObject('red')
image.GetImageId()
check_eq(image.GetType(), 'image')
local base = __cast(image, 'ko.misc.anim.CClipObject')
base.Draw(renderer)
check(image.GetPath() == nil)
image.SetPath(nil)
image.SetVisible(false)
check(not image.IsVisible())
image.SetUserFlags(6)
check_eq(image.GetUserFlags(), 6)
image.SetAnimationType(anim.CClipObject.AnimationTypeLoop)
image.SetAnimationDirection(1)
check_eq(image.GetAnimationDirection(), 1)
image.AddFlipFlags(anim.CClipObject.FlipHorizontal)
check_eq(image.GetFlipFlags(), 1)
local view = anim.CClipViewObject('scene')
check_eq(view.GetClipId().c_str(), 'scene')
check_eq(view.GetType(), 'clip')

-- Members whose types have no Lua class give the binding's reports.
expect_report("can't find GenericClass", function() return image.GetState() end)
expect_report("Can't match method", function() image.Load(nil, nil) end)

-- A nil renderer is reported once per member.
expect_report('CClipObject.Draw: no renderer given', function() image.Draw(nil) end)
image.Draw(nil)
expect_report('CClip.Draw: no renderer given', function() clip.Draw(nil) end)
clip.Draw(nil)
check_eq(#take_reports(), 0)
