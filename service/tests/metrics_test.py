#!/usr/bin/python3
"""The service's /metrics read by Prometheus's own parser: every counter moves by what the clients
did, and no more.

    metrics_test.py TARVINEL_SPEECHD
"""
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

from prometheus_client.parser import text_string_to_metric_families

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


class Service:
    def __init__(self, binary, folder):
        self.process = subprocess.Popen(
            [binary, "--listen", "127.0.0.1", "--port", "0", "--audio-dir", folder, "--max-chars", "50",
             "--max-age-seconds", "1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.port = int(re.search(r" port (\d+),", self.process.stdout.readline()).group(1))
        self.base = "http://127.0.0.1:%d" % self.port
        self.scrapes = 0

    def ask(self, path, body=None):
        request = urllib.request.Request(self.base + path, data=body)
        try:
            with urllib.request.urlopen(request, timeout=60) as answer:
                return answer.status, answer.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def scrape(self):
        self.scrapes += 1
        status, text = self.ask("/metrics")
        assert status == 200, status
        samples = {}
        for family in text_string_to_metric_families(text.decode()):
            for sample in family.samples:
                samples[(sample.name, tuple(sorted(sample.labels.items())))] = sample.value
        return samples

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def value(samples, name, **labels):
    return samples.get((name, tuple(sorted(labels.items()))), 0)


def moved(before, after, name, **labels):
    return value(after, name, **labels) - value(before, name, **labels)


def speech_path(text):
    return "/bin/makeColorPlusGuest.jsp?sex=201&speed=0&ment=" + urllib.parse.quote(text)


def main():
    folder = tempfile.mkdtemp(prefix="speechd-metrics-")
    service = Service(sys.argv[1], folder)
    try:
        before = service.scrape()
        first = "今天天气很好。"
        second = "我们去公园散步吧！"
        status, page = service.ask(speech_path(first))
        check(status == 200, "the program's request is answered")
        address = re.search(rb"src='http://[^/]+(/audio/[0-9a-f]{32}\.mp3)'", page).group(1).decode()
        mp3_bytes = len(service.ask(address)[1])
        status, mp3 = service.ask("/v1/audio/speech", json.dumps(
            {"model": "tts-1", "voice": "alloy", "input": second}).encode())
        check(status == 200, "the OpenAI request is answered")
        mp3_bytes += len(mp3)
        check(service.ask(speech_path("")[:-5])[0] == 400, "a request without its text gets 400")
        check(service.ask("/v1/audio/speech", json.dumps(
            {"model": "tts-1", "voice": "alloy", "input": "长" * 51}).encode())[0] == 400,
            "a too long OpenAI input gets 400")
        check(service.ask("/nothing-here")[0] == 404, "an unknown path gets 404")
        check(service.ask("/" + "a" * (12 * 50 + 4097))[0] == 414, "a too long request line gets 414")
        middle = service.scrape()

        # Four 200s: the two speech answers, the audio download, and the first scrape itself.
        check(moved(before, middle, "tarvinel_requests_total", outcome="200") == 4, "requests{200} moved by 4")
        for outcome, count in (("400", 2), ("404", 1), ("414", 1), ("503", 0), ("other", 0)):
            check(moved(before, middle, "tarvinel_requests_total", outcome=outcome) == count,
                  "requests{%s} moved by %d" % (outcome, count))
        check(moved(before, middle, "tarvinel_characters_total") == len(first) + len(second),
              "characters moved by %d" % (len(first) + len(second)))
        # 48 kbit/s: the bytes tell the seconds to within a frame or two per file.
        made = moved(before, middle, "tarvinel_audio_seconds_total")
        check(abs(made - mp3_bytes * 8 / 48000) < 0.2, "audio seconds moved by %.2f (%.2f in the files)"
              % (made, mp3_bytes * 8 / 48000))
        for histogram in ("tarvinel_synthesis_seconds_per_character", "tarvinel_first_byte_seconds"):
            check(moved(before, middle, histogram + "_count") == 2, histogram + " counted two jobs")
            check(moved(before, middle, histogram + "_bucket", le="+Inf") == 2, histogram + " has both in +Inf")
            check(moved(before, middle, histogram + "_sum") > 0, histogram + " sum grew")
        check(value(middle, "tarvinel_jobs_running") == 0 and value(middle, "tarvinel_jobs_waiting") == 0,
              "no job running or waiting")

        # Each text above was one piece, made anew and kept; the first asked again is found.
        check(moved(before, middle, "tarvinel_cache_misses_total") == 2, "cache misses moved by 2")
        check(moved(before, middle, "tarvinel_cache_hits_total") == 0, "no cache hit yet")
        check(service.ask(speech_path(first))[0] == 200, "the same text again is answered")
        again = service.scrape()
        check(moved(middle, again, "tarvinel_cache_hits_total") == 1, "cache hits moved by 1")
        check(moved(middle, again, "tarvinel_cache_misses_total") == 0, "cache misses stayed")
        middle = again

        # A client that hangs up once its answer has begun, and a partial file left by a lost writer.
        with socket.create_connection(("127.0.0.1", service.port)) as client:
            client.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % speech_path("长" * 50)).encode())
            client.recv(100)
        part = os.path.join(folder, "0123456789abcdef0123456789abcdef.mp3.part")
        open(part, "wb").write(b"\xff\xfb")
        os.utime(part, (time.time() - 3600, time.time() - 3600))
        deadline = time.time() + 30
        while time.time() < deadline:
            after = service.scrape()
            if moved(middle, after, "tarvinel_client_hangups_total") >= 1 and \
                    moved(middle, after, "tarvinel_partial_files_swept_total") >= 1:
                break
            time.sleep(0.2)
        check(moved(middle, after, "tarvinel_client_hangups_total") == 1, "hang-ups moved by 1")
        check(moved(middle, after, "tarvinel_partial_files_swept_total") == 1, "partial files swept moved by 1")
        check(not os.path.exists(part), "the partial file is gone")
    finally:
        service.stop()
        shutil.rmtree(folder, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
