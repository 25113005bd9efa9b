-- wrk script of bench/callback_wrk.sh: every request is the background change request
-- a typing visitor's page sends (a POST of the framework fields and the changed value
-- of TIWEDIT1), replayed round robin over the sessions given in a file (lines "cookie
-- TAB session ID", from bench/open_sessions.py). Each wrk thread takes its own share of
-- the sessions, so no two threads send for the same session.
--
--   wrk -t2 -cN -s bench/callback_wrk.lua URL -- SESSIONS_FILE COUNT

local threads = {}

function setup(thread)
  thread:set("number", #threads)
  table.insert(threads, thread)
end

local ua = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) " ..
           "Chrome/120.0 Safari/537.36"
local mine = {}
local next_one = 0
local value = 0

function init(args)
  local file, count = args[1], tonumber(args[2])
  local n, total = 0, 0
  for line in io.lines(file) do
    if total < count then
      local cookie, id = line:match("^(.-)\t(.+)$")
      if n % 2 == number then
        table.insert(mine, {cookie = cookie, id = id})
      end
      n = n + 1
      total = total + 1
    end
  end
end

function request()
  next_one = next_one % #mine + 1
  value = (value + 1) % 40
  local s = mine[next_one]
  local body = "TIWEDIT1=" .. (60 + value) ..
      "&IW_FormName=ORVServerForm&IW_FormClass=TORVServerForm&IW_width=1280&IW_height=720" ..
      "&IW_Action=TIWEDIT1&IW_ActionParam=&IW_SessionID_=" .. s.id .. "&IW_TrackID_=3"
  return wrk.format("POST", "/$/callback?callback=TIWEDIT1.DoOnAsyncChange", {
    ["Cookie"] = s.cookie,
    ["User-Agent"] = ua,
    ["Content-Type"] = "application/x-www-form-urlencoded",
  }, body)
end
