-- SPDX-License-Identifier: Apache-2.0
-- SPDX-FileCopyrightText: 2026 Quarnel developers
-- wrk: GET /v1/lookup/ADDRESS, each address drawn at random from the file given after
-- "--" (one address a line), for our service and for the peer alike.
-- The addresses are kept in one string of records of 16 bytes, each padded with spaces,
-- not as a table of a million strings: Lua's collector marks every live object in each
-- of its cycles, and a million of them stalled each thread of wrk for up to half a
-- second a cycle, with all its connections waiting (the mean latency of a run was some
-- forty times its median, whichever server answered).
local width = 16
local records = ""
local count = 0

init = function(args)
    local parts = {}
    for line in io.lines(args[1]) do
        count = count + 1
        parts[count] = line .. string.rep(" ", width - #line)
    end
    records = table.concat(parts)
    parts = nil
    collectgarbage()
    math.randomseed(os.time() + tonumber(tostring({}):match("0x(%x+)") or "0", 16))
end

request = function()
    local at = (math.random(count) - 1) * width
    local stop = records:find(" ", at + 1, true)
    return wrk.format("GET", "/v1/lookup/" .. records:sub(at + 1, stop - 1))
end
