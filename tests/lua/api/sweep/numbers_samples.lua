local samples
local function walk(widget, out, owners, owner)
    out[#out + 1] = widget
    owners[#owners + 1] = owner
    local children = widget.GetWidgets()
    while not children.IsEnd() do
        walk(children.Get().get(), out, owners, owner)
        children.Next()
    end
end

local function main_window()
    local held = ko.core.g_Application.GetMainWindow()
    return held and held.get()
end

local function scene_objects(object, out, owners)
    out[#out + 1] = object
    owners[#owners + 1] = 0
    local group = __cast(object, 'qe.CSceneGroup')
    if group then
        local children = group.GetChilds()
        while not children.IsEnd() do
            scene_objects(children.Get().get(), out, owners)
            children.Next()
        end
    end
    local area = __cast(object, 'qe.CArea')
    if area then
        local points = area.GetPoints()
        while not points.IsEnd() do
            out[#out + 1] = points.Get().get()
            owners[#owners + 1] = 0
            points.Next()
        end
    end
end

-- Every live object, and the window each is in.
local function pool()
    local out, owners = {}, {}
    local w = main_window()
    while w do
        walk(w, out, owners, 0)
        local child = w.GetChildWindow()
        w = child and child.get()
    end
    for i, extra in ipairs(NumbersWindows or {}) do walk(extra, out, owners, i) end
    if qe and quest and quest.level then
        out[#out + 1] = quest.level
        owners[#owners + 1] = 0
        local scenes = quest.level.GetScenes()
        while not scenes.IsEnd() do
            local scene = scenes.Get().get()
            out[#out + 1] = scene
            owners[#owners + 1] = 0
            for _, list in ipairs({ scene.GetObjects(), scene.GetAreas() }) do
                while not list.IsEnd() do
                    scene_objects(list.Get().get(), out, owners)
                    list.Next()
                end
            end
            scenes.Next()
        end
        if quest.box then
            out[#out + 1] = quest.box
            owners[#owners + 1] = 0
        end
    end
    return out, owners
end

local function find(path)
    for _, o in ipairs((pool())) do
        local cast = __cast(o, path)
        if cast ~= nil then return cast end
    end
    return nil
end

-- What the last number's constructors made leaves its window.
local adopted = {}
local function drop_adopted()
    for _, a in ipairs(adopted) do pcall(a) end
    adopted = {}
end

local function texture() return ko.core.g_Application.GetTextureManager().GetItem('font_default') end

local function string_iterators(s)
    for _, kind in ipairs({ 'iterator', 'const_iterator', 'reverse_iterator', 'const_reverse_iterator' }) do
        samples[s .. '.' .. kind] = function()
            local text = std[s]('abc')
            if string.find(kind, 'const') then text = __const(text) end
            return string.find(kind, 'reverse') and text.rbegin() or text.begin()
        end
    end
end

samples = {
    CApplication = function() return ko.core.g_Application end,
    CTextureManager = function() return ko.core.g_Application.GetTextureManager() end,
    CFontManager = function() return ko.core.g_Application.GetFontManager() end,
    CAudioManager = function() return ko.core.g_Application.GetAudioManager() end,
    CTimeManager = function() return ko.core.g_Application.GetTimeManager() end,
    CRenderer = function() return ko.core.g_Application.GetRenderer() end,
    CFont = function() return ko.core.g_Application.GetFontManager().GetItem('default') end,
    CTexture = texture,
    UVRect = function() return texture().GetSurfaceRect() end,
    Resolution = function() return ko.graphics.CRenderer.ResolutionsT(1).front() end,
    CTimer = function() return ko.core.g_Application.GetTimeManager().AttachTimer(nil) end,
    CGroupTimer = function()
        return ko.core.g_Application.GetTimeManager().AttachGroupTimer('numbers', nil)
    end,
    CParticleSystem = function()
        local p = ko.graphics.CParticleSystem(nil)
        p.LoadById(ko.StringA88('attic_dust'))
        p.Update()
        return p
    end,
    CImage = function() return ko.graphics.CImage(ko.StringA88('font_default')) end,
    CVideoPlayer = function()
        local video = ko.graphics.CVideoPlayer(nil)
        video.LoadFromFile('video/intro.ogv')
        return video
    end,
    CClip = function()
        local clip = ko.misc.anim.CClip()
        clip.Load(ko.StringA88('attic_drift'))
        clip.Play()
        return clip
    end,
    CClipObject = function()
        local clip = ko.misc.anim.CClip()
        clip.Load(ko.StringA88('loading_bar'))
        NumbersClips = NumbersClips or {}
        NumbersClips[#NumbersClips + 1] = clip
        return clip.FindObject('bar')
    end,
    CProfileManager = function() return game.g_ProfileManager.Instance() end,
    CProfile = function() return game.g_ProfileManager.Instance().GetCurrentProfile() end,
    CGameOptions = function() return game.g_GameOptions.Instance() end,
    CRecordTable = function() return game.g_RecordTable.Instance() end,
    RecordInfo = function() return game.g_RecordTable.Instance().GetRecords().Get() end,
    CTrackManager = function() return game.g_TrackManager.Instance() end,
    CBackgroundSounds = function() return game.g_BackgroundSounds.Instance() end,
    CProfileAchievementsStats = function()
        return game.g_ProfileManager.Instance().GetCurrentProfile().GetAchievementsStats()
    end,
    CStringTable = function() return ko.misc.g_StringTable.Instance() end,
    CSettingsGroup = function() return ko.core.CSettingsGroup('numbers') end,
    ['CTreeWidget.CNode'] = function()
        return find('ko.gui.CTreeWidget').AddNode(ko.graphics.CImage(texture()), 'node', 0, 0)
    end,
    ['CTimeLineWidget.CAnimationBarWidget'] = function()
        return find('ko.gui.CTimeLineWidget').AddAnimationBar('bar', 1)
    end,
    ['CTimeLineWidget.CKeyPointWidget'] = function()
        return find('ko.gui.CTimeLineWidget').AddAnimationBar('keys', 2).InsertKeyPoint(1, false, 0)
    end,
    CBaseSceneObject = function() return find('qe.CBaseSceneObject') end,
    ['ko.gui.CCursor'] = function() return ko.gui.g_Cursor.Instance() end,
    ['qe.CCursor'] = function() return qe.g_Cursor.Instance() end,
}
for _, kind in ipairs({ 'iterator', 'const_iterator', 'reverse_iterator', 'const_reverse_iterator' }) do
    samples['CTreeWidget.SelectedNodesT.' .. kind] = function()
        local nodes = ko.gui.CTreeWidget.SelectedNodesT(2, nil)
        if string.find(kind, 'const') then nodes = __const(nodes) end
        return string.find(kind, 'reverse') and nodes.rbegin() or nodes.begin()
    end
end
string_iterators('string')
string_iterators('wstring')

local everywhere = {}
for _, name in ipairs({ 'ko.graphics.CFont', 'ko.core.CFontManager', 'ko.graphics.CRenderer', 'ko.core.CTextureManager',
                        'ko.graphics.CTexture', 'ko.core.CTimeManager', 'ko.core.CTimer', 'ko.core.CGroupTimer',
                        'ko.gui.CCursor', 'ko.core.CApplication', 'ko.gui.CWidgetManager' }) do
    everywhere[name] = true
end

samples.__objects = function(path, make)
    drop_adopted()
    local out, in_use = {}, {}
    local objects, owners = pool()
    for i, o in ipairs(objects) do
        local cast = __cast(o, path)
        if cast ~= nil then
            out[#out + 1] = cast
            in_use[owners[i]] = true
        end
    end
    NumbersInUse = {}
    for owner in pairs(in_use) do NumbersInUse[#NumbersInUse + 1] = owner end
    if #out > 0 then return out end
    -- Objects in no window: what every window draws with (a font, the renderer, the clock) reaches them
    -- all; anything else the game window at most.
    NumbersInUse = everywhere[path] and {} or { 0 }
    NumbersMade = NumbersMade or {}
    if NumbersMade[path] == nil then
        local made = make()
        local widget = made ~= nil and __cast(made, 'ko.gui.CWidget')
        if widget then
            main_window().AddWidget(ko.gui.CWidgetPtrT(widget))
            widget.SetOffset(100, 100)
            widget.SetSize(200, 120)
            NumbersInUse = { 0 }
        end
        NumbersMade[path] = made or false
    end
    if NumbersMade[path] then out[1] = NumbersMade[path] end
    return out
end

-- A widget a constructor made goes into the game window, an effect onto a widget of the sweep's own there.
samples.__adopt = function(made)
    local widget = __cast(made, 'ko.gui.CWidget')
    local main = main_window()
    if widget and main then
        main.AddWidget(ko.gui.CWidgetPtrT(widget))
        adopted[#adopted + 1] = function() main.RemoveWidget(widget) end
        return
    end
    local effect = __cast(made, 'ko.gui.CEffect')
    if effect and main then
        local target = ko.gui.CWidget(ko.StringA88('numbers_effects'), 0, 0)
        target.SetSize(100, 100)
        main.AddWidget(ko.gui.CWidgetPtrT(target))
        target.AddEffect(ko.gui.CEffectPtrT(effect))
        adopted[#adopted + 1] = function() main.RemoveWidget(target) end
        return
    end
    local quest_effect = qe and __cast(made, 'qe.CBaseEffect')
    if quest_effect then qe.g_EffectsList.Instance().AddEffect(qe.CBaseEffectPtrT(quest_effect)) end
end

return samples
