#!/usr/bin/env python3
"""Opens N visitor sessions of the calculator page on a running server, the way a
browser does (start page, "/$/StartCheck", the start form, the title screen, Continue),
and prints one line per session: its cookie header, a TAB, its session ID. The load
benchmarks replay requests of these sessions (bench/callback_wrk.sh).

    bench/open_sessions.py PORT COUNT [--solve] > sessions.txt

With --solve each session also presses the calculate button once (a full submit that
runs the solver and renders the page with its results).
"""
import http.client
import sys
import time

UA = ("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/120.0 Safari/537.36")


class Session:
    def __init__(self, port):
        self.port = port
        self.cookies = {}

    def request(self, path, body=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        headers = {"User-Agent": UA, "Host": "127.0.0.1:%d" % self.port}
        if self.cookies:
            headers["Cookie"] = "; ".join("%s=%s" % kv for kv in self.cookies.items())
        if body is not None:
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        conn.request("GET" if body is None else "POST", "/" + path, body=body, headers=headers)
        r = conn.getresponse()
        text = r.read().decode("utf-8", "replace")
        for value in r.headers.get_all("Set-Cookie") or []:
            name, _, rest = value.split(";")[0].partition("=")
            self.cookies[name] = rest
        conn.close()
        if r.status != 200:
            raise RuntimeError("%s: status %d\n%s" % (path, r.status, text[:400]))
        return text

    def open(self):
        self.request("")
        self.request("$/StartCheck?IW_AjaxID=%d&IW_width=1280&IW_height=720" % int(time.time() * 1000))
        self.id = list(self.cookies.values())[0].split("_")[0]
        self.request("", "IW_width=1280&IW_height=720&IW_SessionID_=%s&IW_TrackID_=1" % self.id)
        if "IWCONTINUEB" not in self.request("$/"):
            raise RuntimeError("no title screen")
        page = self.request("$/", "IW_FormName=ORVServerForm&IW_FormClass=TORVServerForm&IW_width=1280"
                            "&IW_height=720&IW_Action=IWCONTINUEB&IW_ActionParam=&IW_SessionID_=%s"
                            "&IW_TrackID_=2" % self.id)
        if "TIWEDIT1" not in page:
            raise RuntimeError("no calculator after Continue")

    def solve(self):
        page = self.request("$/", "IW_FormName=ORVServerForm&IW_FormClass=TORVServerForm&IW_width=1280"
                            "&IW_height=720&IW_Action=SOLVEBUTTON&IW_ActionParam=&IW_SessionID_=%s"
                            "&IW_TrackID_=3" % self.id)
        if "TIWEDIT1" not in page:
            raise RuntimeError("no calculator after the solve")


def main():
    port, count = int(sys.argv[1]), int(sys.argv[2])
    for _ in range(count):
        s = Session(port)
        s.open()
        if "--solve" in sys.argv[3:]:
            s.solve()
        cookie = "; ".join("%s=%s" % kv for kv in s.cookies.items())
        print("%s\t%s" % (cookie, s.id))


if __name__ == "__main__":
    main()
