-- The demo's scripts, run in the state "main".

-- How often the loading window's button was pressed.
presses = 0

-- Child actions of the loading window: its button's "pressed" changes the caption; the name field's
-- "got_focus", "text_changed" and "lost_focus" pass by.
function OnLoadingAction(window, action, sender)
    if action ~= 'pressed' then return end
    presses = presses + 1
    local caption = __cast(window.GetWidget('caption'), 'ko.gui.CLabelWidget')
    if caption then caption.SetText('The attic door creaks open...') end
end
