-- SPDX-License-Identifier: Apache-2.0
-- SPDX-FileCopyrightText: 2026 Quarnel developers
-- wrk: POST /v1/lookup with bodies of args[2] addresses a line, drawn from the file
-- args[1]; a few bodies are made at the start and sent in turn.
local bodies = {}
local next = 1

init = function(args)
    local addresses = {}
    for line in io.lines(args[1]) do
        addresses[#addresses + 1] = line
    end
    local per = tonumber(args[2])
    for b = 1, 16 do
        local lines = {}
        for i = 1, per do
            lines[i] = addresses[math.random(#addresses)]
        end
        bodies[b] = table.concat(lines, "\n") .. "\n"
    end
end

request = function()
    next = next % #bodies + 1
    return wrk.format("POST", "/v1/lookup", {["Content-Type"] = "text/plain"}, bodies[next])
end
