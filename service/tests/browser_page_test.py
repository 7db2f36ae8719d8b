#!/usr/bin/python3
"""The page at / in headless Chromium, driven over its DevTools pipe: a person types a Chinese text,
presses 开始生成, and the audio element plays the result with the audio's duration and seeks in it;
once with scripts, once without (the plain form).

    browser_page_test.py TARVINEL_SPEECHD [CHROMIUM]
"""
import fcntl
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

TEXT = "今天天气很好，我们去公园散步吧。"
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def mp3_seconds(data):
    """Seconds of whole MPEG-2 Layer III frames back to back after the ID3v2 tag (what the service
    makes), or -1."""
    at, frames, rate = 0, 0, 0
    if data[:3] == b"ID3" and len(data) >= 10:
        at = 10 + ((data[6] & 0x7F) << 21 | (data[7] & 0x7F) << 14 | (data[8] & 0x7F) << 7 | (data[9] & 0x7F))
    bitrates = [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]
    while at + 4 <= len(data):
        if data[at] != 0xFF or data[at + 1] & 0xF6 != 0xF2:
            return -1
        rate = [22050, 24000, 16000, 0][(data[at + 2] >> 2) & 3]
        kbps = bitrates[data[at + 2] >> 4] if data[at + 2] >> 4 < 15 else 0
        if not rate or not kbps:
            return -1
        at += 72 * kbps * 1000 // rate + ((data[at + 2] >> 1) & 1)
        frames += 1
    return frames * 576 / rate if at == len(data) and frames else -1


def above_four(fd):
    """The same pipe end on a number above 4, so that placing two of them at 3 and 4 in the child
    cannot overwrite one with the other."""
    high = fcntl.fcntl(fd, fcntl.F_DUPFD, 10)
    os.close(fd)
    return high


class Browser:
    """Chromium with --remote-debugging-pipe: commands on its fd 3, answers and events on its fd 4."""

    def __init__(self, binary, profile):
        to_child, self.commands = os.pipe()
        self.answers, from_child = os.pipe()
        to_child, from_child = above_four(to_child), above_four(from_child)

        def pipes():
            os.dup2(to_child, 3)
            os.dup2(from_child, 4)

        self.process = subprocess.Popen(
            [binary, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + profile, "--remote-debugging-pipe", "--autoplay-policy=no-user-gesture-required",
             "about:blank"],
            preexec_fn=pipes, pass_fds=(3, 4, to_child, from_child), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_child)
        os.close(from_child)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        page = next(t for t in self.call("Target.getTargets")["targetInfos"] if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", targetId=page["targetId"], flatten=True)["sessionId"]
        for domain in ("Page", "Runtime", "DOM"):
            self.call(domain + ".enable", session=True)

    def read(self, deadline):
        while b"\0" not in self.buffer:
            if time.time() > deadline:
                raise TimeoutError("Chromium did not answer")
            chunk = os.read(self.answers, 65536)
            if not chunk:
                raise EOFError("Chromium closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, session=False, timeout=60, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = self.session
        os.write(self.commands, json.dumps(message).encode() + b"\0")
        deadline = time.time() + timeout
        while True:
            answer = self.read(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"]))
                return answer["result"]
            self.events.append(answer)

    def wait_event(self, method, timeout=60):
        deadline = time.time() + timeout
        while True:
            for event in self.events:
                if event.get("method") == method:
                    self.events.remove(event)
                    return event
            self.events.append(self.read(deadline))

    def evaluate(self, expression, timeout=60):
        result = self.call("Runtime.evaluate", session=True, timeout=timeout, expression=expression,
                           awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError(result["exceptionDetails"])
        return result["result"].get("value")

    def open(self, url):
        self.events.clear()
        self.call("Page.navigate", session=True, url=url)
        self.wait_event("Page.loadEventFired")

    def type_into(self, selector, text):
        root = self.call("DOM.getDocument", session=True)["root"]["nodeId"]
        node = self.call("DOM.querySelector", session=True, nodeId=root, selector=selector)["nodeId"]
        self.call("DOM.focus", session=True, nodeId=node)
        self.call("Input.insertText", session=True, text=text)

    def click(self, selector):
        root = self.call("DOM.getDocument", session=True)["root"]["nodeId"]
        node = self.call("DOM.querySelector", session=True, nodeId=root, selector=selector)["nodeId"]
        quad = self.call("DOM.getBoxModel", session=True, nodeId=node)["model"]["content"]
        x, y = (quad[0] + quad[4]) / 2, (quad[1] + quad[5]) / 2
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", session=True, type=kind, x=x, y=y, button="left", clickCount=1)

    def close(self):
        self.process.kill()
        self.process.wait()
        os.close(self.commands)
        os.close(self.answers)


# Waits for the result's audio element, then for its metadata; seeks to the middle and waits.
PLAY_AND_SEEK = """(async () => {
  const until = Date.now() + 60000;
  const later = () => new Promise((resolve) => setTimeout(resolve, 50));
  let audio;
  while (!(audio = document.querySelector("#result audio"))) { if (Date.now() > until) return null; await later(); }
  while (!(audio.readyState >= 1 && isFinite(audio.duration))) { if (Date.now() > until) return null; await later(); }
  const duration = audio.duration;
  const seeked = new Promise((resolve) => audio.addEventListener("seeked", resolve, { once: true }));
  audio.currentTime = duration / 2;
  await seeked;
  return { src: audio.getAttribute("src"), duration, at: audio.currentTime,
           seekable: audio.seekable.length ? audio.seekable.end(0) : 0,
           text: document.getElementById("input").value, status: document.getElementById("status").textContent };
})()"""


def generate_and_play(browser, base, scripts):
    browser.call("Emulation.setScriptExecutionDisabled", session=True, value=not scripts)
    browser.open(base + "/")
    browser.type_into("#input", TEXT)
    browser.events.clear()
    browser.click("button")
    if not scripts:
        browser.wait_event("Page.loadEventFired")  # the form's answer is a new page
        browser.call("Emulation.setScriptExecutionDisabled", session=True, value=False)
    return browser.evaluate(PLAY_AND_SEEK, timeout=90)


def main():
    binary = sys.argv[1]
    chromium = sys.argv[2] if len(sys.argv) > 2 else "/usr/bin/chromium"
    work = tempfile.mkdtemp(prefix="speechd-browser-")
    service = subprocess.Popen([binary, "--listen", "127.0.0.1", "--port", "0", "--audio-dir", work + "/audio"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    browser = None
    try:
        base = "http://127.0.0.1:%s" % re.search(r" port (\d+),", service.stdout.readline()).group(1)
        browser = Browser(chromium, work + "/profile")
        for scripts in (True, False):
            way = "with scripts" if scripts else "without scripts (the plain form)"
            seen = generate_and_play(browser, base, scripts)
            check(seen is not None, way + ": the result has an audio element with its duration")
            if seen is None:
                continue
            check(seen["text"] == TEXT, way + ": the text box still holds the typed text")
            with urllib.request.urlopen(base + seen["src"], timeout=30) as answer:
                expected = mp3_seconds(answer.read())
            check(expected > 1.5 and abs(seen["duration"] - expected) < 0.1,
                  "%s: the player's duration %.3f s is the audio's %.3f s" % (way, seen["duration"], expected))
            check(abs(seen["at"] - seen["duration"] / 2) < 0.1,
                  "%s: seeking to the middle lands at %.3f s" % (way, seen["at"]))
            check(abs(seen["seekable"] - seen["duration"]) < 0.1, way + ": the whole audio is seekable")
            if scripts:
                check(seen["status"] == "生成完成", way + ": the page says it is done")
    finally:
        if browser:
            browser.close()
        service.terminate()
        service.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
