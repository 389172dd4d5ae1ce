-- SPDX-License-Identifier: Apache-2.0
-- SPDX-FileCopyrightText: 2026 Quarnel developers
-- wrk: GET /v1/lookup/ADDRESS, each address drawn at random from the file given after
-- "--" (one address a line), for our service and for the peer alike.
local addresses = {}

init = function(args)
    for line in io.lines(args[1]) do
        addresses[#addresses + 1] = line
    end
    math.randomseed(os.time() + tonumber(tostring(addresses):match("0x(%x+)") or "0", 16))
end

request = function()
    return wrk.format("GET", "/v1/lookup/" .. addresses[math.random(#addresses)])
end
