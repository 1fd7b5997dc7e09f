-- Run first, in the state "main": the demo keeps profiles, options and records.
function ShoudDisableSaves()
    return false
end
